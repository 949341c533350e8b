// The question desk's waiting actions: they run once the last question closes, through
// the event loop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/operator.h"
#include "fakes/scripted_operator.h"

namespace velmaro::test {
namespace {

// One owner's action throws: the other owners' actions still run, and the first error
// reaches the event loop after the last of them.
TEST(QuestionDesk, EveryDueActionRunsAndTheFirstErrorGoesOn) {
    ScriptedOperator window;
    QuestionDesk desk(window);
    std::vector<std::function<void()>> posted;
    desk.setEventLoopPost([&](std::function<void()> action) { posted.push_back(std::move(action)); });
    std::vector<std::string> ran;
    const int owners[4] = {};
    window.whileOpen = [&] {
        desk.whenNoQuestionOpen(&owners[0], [&] { ran.push_back("a"); });
        desk.whenNoQuestionOpen(&owners[1], [&] { throw std::runtime_error("b"); });
        desk.whenNoQuestionOpen(&owners[2], [&] { throw std::logic_error("c"); });
        desk.whenNoQuestionOpen(&owners[3], [&] { ran.push_back("d"); });
    };
    desk.message("Заезд сохранён", "", Operator::Icon::Information);
    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(posted.size(), 1u);
    try {
        posted[0]();
        ADD_FAILURE() << "the error of b was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "b");
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "d"}));
    // Nothing is left waiting: the next question's close runs none of them again.
    window.whileOpen = nullptr;
    posted.clear();
    desk.message("Заезд сохранён", "", Operator::Icon::Information);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(ran.size(), 2u);
    desk.setEventLoopPost(nullptr);
}

// A desk that goes (the console closed) while its call to the waiting actions is still
// queued in the event loop: the call does nothing when it comes.
TEST(QuestionDesk, ACallPostedBeforeTheDeskWentDoesNothing) {
    ScriptedOperator window;
    auto desk = std::make_unique<QuestionDesk>(window);
    std::vector<std::function<void()>> posted;
    desk->setEventLoopPost([&](std::function<void()> action) { posted.push_back(std::move(action)); });
    int owner = 0;
    bool ran = false;
    window.whileOpen = [&] { desk->whenNoQuestionOpen(&owner, [&] { ran = true; }); };
    desk->message("Заезд сохранён", "", Operator::Icon::Information);
    ASSERT_EQ(posted.size(), 1u);
    desk.reset();
    posted[0]();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace velmaro::test
