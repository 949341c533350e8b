// A close of the console (a signal, File → Выход, the window's close) while START or NEXT
// has a racer prompt open: the command ends where it stands. Nothing more goes to the
// track, the run made for the prompts is taken back (drag.txt as before the command, also
// when a hit's save wrote the run meanwhile), the presses waiting in line are dropped,
// and no press runs after the close. Before, a prompt closed by the close was taken as
// "no racer" and START went on to the start command with an empty run.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/operator.h"
#include "start_fixture.h"

namespace velmaro::test {
namespace {

using Calls = std::vector<std::string>;

class CloseAskedTest : public StartTest {
protected:
    std::size_t callsAtClose = 0;
    std::vector<std::function<void()>> posted; // the event loop's queue

    void SetUp() override {
        StartTest::SetUp();
        console.autoStart = true;
        // Run 1 made by NEXT and started: drag.txt holds it, nothing is armed.
        op.inputs = {"12", "7"};
        seq.next();
        seq.start();
        ASSERT_FALSE(seq.armed());
        ASSERT_TRUE(dragFileSaved());
        ports.calls.clear();
        op.logLines.clear();
        op.shown.clear();
    }
    void TearDown() override {
        desk.setEventLoopPost(nullptr);
        StartTest::TearDown();
    }
    // The close comes inside the `which`-th question (1 the first), after `meanwhile`.
    void closeInQuestion(int which, std::function<void()> meanwhile = {}) {
        int count = 0;
        op.whileOpen = [this, which, count, meanwhile]() mutable {
            if (++count != which) return;
            if (meanwhile) meanwhile();
            callsAtClose = ports.calls.size();
            desk.noteClose();
        };
    }
    // What reached the track (the node link's commands) after the close.
    Calls trackCallsAfterClose() const {
        Calls out;
        for (std::size_t i = callsAtClose; i < ports.calls.size(); ++i) {
            const std::string& c = ports.calls[i];
            if (c.rfind("send", 0) == 0 || c.rfind("arm", 0) == 0) out.push_back(c);
        }
        return out;
    }
    void runEventLoop() {
        while (!posted.empty()) {
            const std::function<void()> action = std::move(posted.front());
            posted.erase(posted.begin());
            action();
        }
    }
};

// The command, the prompt the close comes in, and the press made inside that prompt before it.
struct PromptCase {
    const char* name;
    bool next; // NEXT, else START (no run armed: it makes a run with its prompts)
    int question;
    bool pressStartFirst; // START pressed inside the prompt, waiting behind the command
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class CloseInsideAPrompt : public CloseAskedTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(CloseInsideAPrompt, EndsTheCommandWithNothingSentAndNoRunLeft) {
    const PromptCase& c = GetParam();
    const std::string before = folder.read("drag.txt");
    op.inputs = {"3", "4"};
    closeInQuestion(c.question, [&] {
        if (c.pressStartFirst) seq.start();
        // A hit taken meanwhile saves the runs: the unfinished run reaches drag.txt.
        (void)runs.saveDragFile();
        ASSERT_NE(folder.read("drag.txt"), before);
    });
    if (c.next)
        seq.next();
    else
        seq.start();
    runEventLoop();

    EXPECT_EQ(trackCallsAfterClose(), Calls{});
    EXPECT_EQ(runs.dragRuns().size(), 1u);
    EXPECT_EQ(runs.currentRunIndex(), 0);
    EXPECT_EQ(folder.read("drag.txt"), before);
    EXPECT_FALSE(seq.armed());
    EXPECT_FALSE(seq.busy());
    EXPECT_EQ(op.shown.size(), std::size_t(c.question)); // no prompt after the close
    Calls lines{std::string(c.next ? "СЛЕД. СТАРТ" : "СТАРТ") + " прерван: программа закрывается"};
    if (c.pressStartFirst)
        lines.push_back("СТАРТ ждал закрытия вопроса «Задать номер» и не выполнен: программа закрывается");
    EXPECT_EQ(op.logLines, lines);
}

INSTANTIATE_TEST_SUITE_P(StartAndNext, CloseInsideAPrompt,
                         ::testing::Values(PromptCase{"StartLeftLane", false, 1, false},
                                           PromptCase{"StartRightLane", false, 2, false},
                                           PromptCase{"NextLeftLane", true, 1, true},
                                           PromptCase{"NextRightLane", true, 2, false}),
                         [](const ::testing::TestParamInfo<PromptCase>& info) { return info.param.name; });

// START pressed inside another question (the delete question, say) waits for its answer;
// a close before it runs drops it: inside the question, or once the question has closed
// and the press is on its way through the event loop. Nor does any press run after it.
class CloseWithAPressWaiting : public CloseAskedTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseWithAPressWaiting, DropsItAndNoPressRunsAfterTheClose) {
    const bool closeInside = GetParam();
    desk.setEventLoopPost([this](std::function<void()> action) { posted.push_back(std::move(action)); });
    op.whileOpen = [&] {
        seq.start();
        if (closeInside) desk.noteClose();
    };
    op.yesNoAnswers = {true};
    (void)desk.askYesNo("Точно удалить заезд целиком?", "");
    op.whileOpen = nullptr;
    if (!closeInside) {
        ASSERT_EQ(posted.size(), 1u);
        desk.noteClose();
    }
    runEventLoop();
    op.inputs = {"3", "4"};
    seq.start();
    seq.next();
    seq.trackSignal(SIG_REMOTE_START, false);
    EXPECT_EQ(ports.calls, Calls{});
    EXPECT_EQ(op.shown, Calls{"Точно удалить заезд целиком?"});
    EXPECT_EQ(runs.dragRuns().size(), 1u);
    EXPECT_EQ(op.logLines,
              (Calls{"СТАРТ не выполнен: программа закрывается", "СЛЕД. СТАРТ не выполнен: программа закрывается",
                     "СТАРТ не выполнен: программа закрывается"}));
}

INSTANTIATE_TEST_SUITE_P(CloseAsked, CloseWithAPressWaiting, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "InsideTheQuestion" : "BeforeThePressRuns";
                         });

} // namespace
} // namespace velmaro::test
