// The start controls in the running console: NEXT and START from the window, the start
// command at the simulated start node, the run's hits back into drag.txt, the grid and
// the result documents; then a bracket pair prepared as a final run, started by the
// remote signal, whose result moves the winner on in the bracket.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>

#include <sys/stat.h>

#include "app/root/console_root.h"
#include "app/root/console_test.h"
#include "app/root/velmaro_app.h"
#include "core/app/console.h"
#include "core/app/events.h"
#include "core/bracket/bracket_pages.h"
#include "core/bracket/final_bracket.h"
#include "core/drag/drag_file.h"
#include "core/drag/drag_grid.h"
#include "core/drag/drag_run.h"
#include "core/intake/hit_intake.h"
#include "core/platform/files.h"
#include "core/platform/program_folder.h"
#include "fakes/scripted_operator.h"
#include "fakes/sim_network.h"
#include "fakes/temp_folder.h"
#include "nodesim/node_simulator.h"
#include "root_test_app.h"
#include "test_event.h"
#include "ui/app/console_application.h"
#include "ui/app/main_form.h"
#include "ui/app/qt_operator.h"
#include "ui/app/small_dialogs.h"
#include "ui/bracket/form_final.h"

namespace velmaro::test {
namespace {

using namespace std::chrono_literals;

// The hits of one run: start signal, launches, 60 ft, speed trap and finishes, the left
// lane the faster.
void sendRunHits(nodesim::NodeSimulator& sim, std::uint64_t t) {
    sim.sendHit(1, 6, t);
    sim.sendHit(1, 0, t + 380);
    sim.sendHit(1, 2, t + 420);
    sim.sendHit(5, 0, t + 1900);
    sim.sendHit(5, 2, t + 2000);
    sim.sendHit(4, 0, t + 9900 - 512);
    sim.sendHit(4, 2, t + 10400 - 500);
    sim.sendHit(2, 0, t + 9900);
    sim.sendHit(2, 2, t + 10400);
}

// The official's dialogs as the running console shows them, with the log lines noted.
class NotingDialogs : public ui::QtOperator {
public:
    void log(const std::string& line) override { lines.push_back(line); }
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::vector<std::string> lines;
};

// The official at the dialogs the console opens: each step is given the dialog in front
// (a box, a prompt, the lane choice) once it is open, and answers it.
class AtTheDialogs {
public:
    using Step = std::function<void(QWidget& dialog)>;
    explicit AtTheDialogs(std::deque<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || steps_.empty()) return;
            const Step step = std::move(steps_.front());
            steps_.pop_front();
            step(*dialog);
        });
        timer_.start(5);
    }
    bool done() const { return steps_.empty(); }

private:
    std::deque<Step> steps_;
    QTimer timer_;
};

// A key as the official presses it in `dialog`: to the control that has the focus there.
void press(QWidget& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, key, modifiers);
}

// The text of a box or the label of a prompt.
std::string dialogText(QWidget& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) return box->text().toStdString();
    if (auto* prompt = qobject_cast<QInputDialog*>(&dialog)) return prompt->labelText().toStdString();
    return dialog.windowTitle().toStdString();
}

// A racer prompt answered: the number typed, then Enter.
AtTheDialogs::Step typeNumber(const char* number) {
    return [number](QWidget& prompt) {
        auto* field = prompt.findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, number);
        QTest::keyClick(field, Qt::Key_Return);
    };
}

class StartRootTest : public ::testing::Test {
protected:
    StartRootTest() {
        app();
        setProgramFolder(home.path());
        ::setenv("VELMARO_FAKE_LIBS_LOG", (home / "calls.log").c_str(), 1);
        port = TestSlot::port();
        ::setenv("VELMARO_NODE_PORT", std::to_string(port).c_str(), 1);
        for (const char* file : {"scoreboardcontroller.so", "wsadapter.so"})
            std::filesystem::copy_file(std::filesystem::path(VELMARO_FAKE_LIBS_DIR) / "full" / file, home / file);
        // An event in drag mode with one class of four racers and no runs yet.
        home.write("velmaro.ini", "EventName:E\nMode:0\n");
        std::filesystem::create_directories(home / "CHALLENGES/E");
        home.write("CHALLENGES/E/classes.txt", "0:Стрит\t0,0,0\n");
        home.write("CHALLENGES/E/racers.txt", "12,Иванов,ВАЗ,Москва,1:0,,,0,{A},1\n7,Петров,ГАЗ,Тула,1:0,,,0,{B},1\n"
                                              "3,Сидоров,УАЗ,Орел,1:0,,,0,{C},1\n4,Козлов,ЗИЛ,Тверь,1:0,,,0,{D},1\n");
    }
    ~StartRootTest() override {
        ::unsetenv("VELMARO_FAKE_LIBS_LOG");
        ::unsetenv("VELMARO_NODE_PORT");
        ::unsetenv("VELMARO_LINK_INTERFACES");
    }
    std::vector<std::string> calls(const std::string& prefix) const { return libraryCalls(home / "calls.log", prefix); }
    // Every cell text of the run grid, row by row.
    static std::string gridText(const DragRuns& runs) {
        std::string all;
        for (int row = 0; row < runs.dragGridRowCount(); ++row)
            for (int column = 0; column < DRAG_GRID_COLUMNS; ++column) all += runs.dragGridCellText(column, row) + "|";
        return all;
    }

    // The runs drag.txt holds.
    std::size_t savedRuns() const {
        std::vector<std::string> lines;
        return readTextLines(home / "CHALLENGES/E/drag.txt", lines).ok() ? parseDragFile(lines).size() : 0;
    }

    // A four-racer bracket of the class page "Стрит" (12 against 7, 3 against 4), its
    // first pair selected and the page shown; `window` null when there is no such page.
    static std::shared_ptr<TFinalBracket> bracketOnClassPage(ui::TMainForm& form, TformFinal*& window,
                                                             TFinalPair*& pair) {
        window = qobject_cast<TformFinal*>(form.DragPageControl->widget(1));
        if (!window) return nullptr;
        auto bracket = std::make_shared<TFinalBracket>(4, BRACKET_SINGLE, 0, 4, "Стрит");
        TClassItem* classItem = window->classItem();
        {
            auto lock = window->pages().lockBrackets();
            bracket->classItem = classItem;
            const int numbers[4] = {12, 7, 3, 4};
            for (int i = 0; i < 2; ++i)
                for (int k = 0; k < 2; ++k) {
                    TFinalRacer* slot = bracket->upperRound(0)->pair(i)->racers[k];
                    slot->number = numbers[i * 2 + k];
                    slot->classId = 0;
                }
            pair = bracket->upperRound(0)->pair(0);
            bracket->selectedPair = pair;
        }
        window->setBracket(bracket);
        form.DragPageControl->setCurrentIndex(1);
        return bracket;
    }

    // Starts `root` on `track` and arms a run with NEXT, racers 12 and 7: Block ST down,
    // waiting for its start.
    void launchWithARunArmed(ConsoleRoot& root, SimTrack& track) {
        root.launch();
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));
        op.inputs = {"12", "7"};
        root.mainForm()->bNextDrag->click();
        ASSERT_EQ(root.dragRuns().dragRuns().size(), 1u);
    }

    // УДАЛИТЬ on the first run as a whole, the question answered `answer` (op.whileOpen runs
    // inside it).
    void deleteTheFirstRun(ConsoleRoot& root, bool answer) {
        root.dragRuns().selectGridCell(0, 0, root.dragRuns().dragRuns()[0]); // the run as a whole
        op.yesNoAnswers = {answer};
        root.mainForm()->SpeedButton1->click();
    }

    void remoteStartInsideFirstPrompt(const std::function<void(ui::TMainForm&)>& command,
                                      const std::function<void(ConsoleRoot&, nodesim::NodeSimulator&)>& then);

    // NEXT with the racers typed into the real prompts: run 1 (12 and 7) armed.
    static void nextWithRacers12And7(ConsoleRoot& root) {
        AtTheDialogs official({typeNumber("12"), typeNumber("7")});
        root.mainForm()->bNextDrag->click();
        EXPECT_TRUE(official.done());
        ASSERT_FALSE(root.dragRuns().dragRuns().empty());
        ASSERT_TRUE(root.mainForm()->bBlockSt->isChecked());
    }
    // The racer prompts of a new run, each found open with no start command given yet,
    // answered 3 and 4.
    static std::deque<AtTheDialogs::Step> newRunPrompts(nodesim::NodeSimulator& sim) {
        const auto prompt = [&sim](const char* text, const char* number) -> AtTheDialogs::Step {
            return [&sim, text, number](QWidget& dialog) {
                EXPECT_EQ(dialogText(dialog), text);
                EXPECT_FALSE(sim.waitForType(24, 1, 300)) << "started before its racers were asked";
                typeNumber(number)(dialog);
            };
        };
        return {prompt("Номер участника на левой дорожке", "3"), prompt("Номер участника на правой дорожке", "4")};
    }

    TempFolder home;
    ScriptedOperator op;
    std::uint16_t port = 0;
};

// drag.txt with three runs has a FIFO in its place as the console starts: the main window's
// red line names it, NEXT is refused with no prompt and writes nothing; once the file is
// back the retry reads it (the grid shows its runs), NEXT adds run 4 after them, and at the
// close drag.txt holds the three runs and the new one.
TEST_F(StartRootTest, AnUnreadDragTxtIsNamedRefusedAndReadAgainOnceItIsBack) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const std::string threeRuns = "DRAGITEM:12,0,7,0,1000,0,1,0,0\n"
                                  "DRAGITEM:3,0,4,0,2000,0,2,0,0\n"
                                  "DRAGITEM:12,0,3,0,3000,0,3,0,0\n";
    const std::filesystem::path file = home / "CHALLENGES/E/drag.txt";
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    {
        ConsoleRoot root(op);
        root.launch();
        ui::TMainForm& form = *root.mainForm();
        QLabel* trouble = form.lFileTrouble;
        ASSERT_TRUE(eventually([&] {
            return trouble->isVisibleTo(&form) &&
                   trouble->text().toStdString().find(file.string()) != std::string::npos;
        })) << trouble->text().toStdString();
        EXPECT_TRUE(root.dragRuns().dragRuns().empty());

        op.inputs = {"12", "7"};
        op.shown.clear();
        form.bNextDrag->click();
        EXPECT_TRUE(root.dragRuns().dragRuns().empty());
        EXPECT_EQ(op.inputs.size(), 2u); // no prompt
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_TRUE(op.shown[0].starts_with("Файл " + file.string() + " не прочитан")) << op.shown[0];
        EXPECT_FALSE(form.bBlockSt->isChecked());
        EXPECT_TRUE(std::filesystem::is_fifo(file));

        std::filesystem::remove(file);
        home.write("CHALLENGES/E/drag.txt", threeRuns);
        ASSERT_TRUE(eventually([&] { return root.dragRuns().dragRuns().size() == 3; }, 10s));
        EXPECT_TRUE(eventually([&] { return !trouble->isVisibleTo(&form); }));
        EXPECT_NE(gridText(root.dragRuns()).find("3 - Сидоров"), std::string::npos) << gridText(root.dragRuns());

        op.inputs = {"12", "7"};
        form.bNextDrag->click();
        ASSERT_EQ(root.dragRuns().dragRuns().size(), 4u);
        EXPECT_EQ(root.dragRuns().dragRuns().back().runId, 4);
        root.shutDown();
    }
    const std::string saved = home.read("CHALLENGES/E/drag.txt");
    EXPECT_TRUE(saved.starts_with(threeRuns)) << saved;
    EXPECT_EQ(savedRuns(), 4u);
}

TEST_F(StartRootTest, NextStartHitsThenABracketPairFinal) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    // The console owns the node port: the simulator lives in a namespace of its own.
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    const SimNetwork& net = track.net;
    nodesim::NodeSimulator& sim = track.sim;
    std::shared_ptr<TFinalBracket> bracket;
    {
        ConsoleRoot root(op);
        root.launch();
        ui::TMainForm& form = *root.mainForm();
        ASSERT_TRUE(root.dragRuns().dragRuns().empty());
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == net.simIp(); }));

        // NEXT: the official types the two racers.
        op.inputs = {"12", "7"};
        form.bNextDrag->click();
        ASSERT_EQ(root.dragRuns().dragRuns().size(), 1u);
        EXPECT_EQ(root.dragRuns().dragRuns()[0].racer, (std::array<int32_t, 2>{12, 7}));
        EXPECT_EQ(root.dragRuns().dragRuns()[0].classId, (std::array<int32_t, 2>{0, 0}));
        EXPECT_NE(home.read("CHALLENGES/E/drag.txt").find("DRAGITEM:12,0,7,0,"), std::string::npos);
        EXPECT_TRUE(form.bBlockSt->isChecked());
        ASSERT_FALSE(calls("scoreboard showLane 1 1 12").empty()); // the racers on the scoreboard

        // START from the key: the start node gets code 24 and confirms it.
        QTest::keyClick(&form, Qt::Key_F12);
        ASSERT_TRUE(sim.waitForType(24, 1, kHangDeadlineMs));
        EXPECT_FALSE(form.bBlockSt->isChecked());
        ASSERT_TRUE(eventually([&] { return form.StartSignalLed->styleSheet().contains("#00c000"); }));

        const std::uint64_t t = 1'700'000'000'000ULL;
        sendRunHits(sim, t);
        ASSERT_TRUE(sim.waitAllAcked(kHangDeadlineMs));
        ASSERT_TRUE(eventually([&] {
            const TDragRaceItem& run = root.dragRuns().dragRuns()[0];
            return run.hits[0].size() == 4 && run.hits[1].size() == 4;
        }));
        EXPECT_EQ(root.dragRuns().dragRuns()[0].et, (std::array<int32_t, 2>{9520, 9980}));
        const std::string grid = gridText(root.dragRuns());
        EXPECT_NE(grid.find("12 - Иванов"), std::string::npos) << grid;
        EXPECT_NE(grid.find("9.520"), std::string::npos) << grid;
        ASSERT_TRUE(eventually([&] {
            const auto docs = calls("exchange sendData {\"allDragResults\"");
            return !docs.empty() && docs.back().find("\"et\":9520,\"num\":12") != std::string::npos;
        }));

        // A final: the pair 12 against 7 of a four-racer bracket on the class page.
        TformFinal* window = nullptr;
        TFinalPair* pair = nullptr;
        bracket = bracketOnClassPage(form, window, pair);
        ASSERT_NE(window, nullptr);

        // "Подготовить": the lane choice, confirmed as it opens.
        std::string leftText;
        QTimer::singleShot(50, [&] {
            leftText = ui::SelectLanesForm->lLeftLaneRacer->text().toStdString();
            ui::SelectLanesForm->bOk->click();
        });
        window->N6Click();
        EXPECT_EQ(leftText, "12 - Иванов");
        ASSERT_EQ(root.dragRuns().dragRuns().size(), 2u);
        EXPECT_EQ(root.dragRuns().dragRuns()[1].runMode, RUN_MODE_FINAL);
        EXPECT_EQ(root.dragRuns().dragRuns()[1].racer, (std::array<int32_t, 2>{12, 7}));
        EXPECT_EQ(formatDragFile(root.dragRuns().dragRuns()), home.read("CHALLENGES/E/drag.txt")); // saved at once

        // The remote start (signal 101) presses START: the armed run of the pair starts.
        sim.sendHit(1, 101, t + 60'000);
        // (The console's event loop runs while waiting: the hit reaches START through it.)
        ASSERT_TRUE(eventually([&] { return sim.waitForType(24, 2, 0); }));
        sendRunHits(sim, t + 120'000);
        ASSERT_TRUE(eventually([&] {
            const TDragRaceItem& run = root.dragRuns().dragRuns()[1];
            return run.hits[0].size() == 4 && run.hits[1].size() == 4;
        }));
        EXPECT_EQ(root.dragRuns().dragRuns()[1].winner, 0);
        // The results thread decides the pair and moves racer 12 on to the final.
        ASSERT_TRUE(eventually([&] {
            auto lock = window->pages().lockBrackets();
            const TFinalPair* final = pair->nextPair;
            return pair->winner == 0 && final && final->racers[pair->nextSlot < 0 ? 0 : pair->nextSlot] &&
                   final->racers[pair->nextSlot < 0 ? 0 : pair->nextSlot]->number == 12;
        }));
        // final_bracket.txt follows the rebuild.
        EXPECT_TRUE(eventually([&] {
            const std::string file = home.read("CHALLENGES/E/final_bracket.txt");
            return file.find("12") != std::string::npos;
        }));
        root.shutDown();
    }
    EXPECT_EQ(savedRuns(), 2u);
}

// The start node's remote START (signal 101) sent inside the first racer prompt of
// `command` (answered 12 and 7), with the link and the event loop running inside the
// prompt as in a real dialog. Afterwards exactly one start command has reached node 1 and
// one run with racers 12 and 7 is made and saved; `then` checks the rest while the console
// still runs.
void StartRootTest::remoteStartInsideFirstPrompt(
    const std::function<void(ui::TMainForm&)>& command,
    const std::function<void(ConsoleRoot&, nodesim::NodeSimulator&)>& then) {
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    nodesim::NodeSimulator& sim = track.sim;
    {
        ConsoleRoot root(op);
        root.launch();
        ui::TMainForm& form = *root.mainForm();
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));

        bool pressed = false;
        op.whileOpen = [&] {
            if (pressed) return;
            pressed = true;
            sim.sendHit(1, 101, 1'700'000'000'000ULL);
            EXPECT_TRUE(eventually([&] { return sim.waitAllAcked(0) && root.hitIntake().hitList().size() == 1; }));
            EXPECT_FALSE(sim.waitForType(24, 1, 0));
        };
        op.inputs = {"12", "7"};
        command(form);
        op.whileOpen = nullptr;
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(eventually([&] { return sim.waitForType(24, 1, 0); }));
        EXPECT_FALSE(sim.waitForType(24, 2, 1500));
        ASSERT_EQ(root.dragRuns().dragRuns().size(), 1u);
        EXPECT_EQ(root.dragRuns().dragRuns()[0].racer, (std::array<int32_t, 2>{12, 7}));
        then(root, sim);
        root.shutDown();
    }
    EXPECT_EQ(savedRuns(), 1u);
}

// Remote START inside NEXT's left-lane prompt: it waits for both answers, then starts the
// run NEXT made.
TEST_F(StartRootTest, ARemoteStartInsideNextsPromptStartsTheRunAfterTheAnswers) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    remoteStartInsideFirstPrompt([](ui::TMainForm& form) { form.bNextDrag->click(); },
                                 [](ConsoleRoot& root, nodesim::NodeSimulator&) {
                                     EXPECT_FALSE(root.mainForm()->bBlockSt->isChecked()); // released by the start
                                 });
}

// Remote START inside START's own left-lane prompt (F12 with no run armed): that is the
// START under way, not a second one; no further prompt. Then the start unit's signal 9
// with no run armed is refused in the log.
TEST_F(StartRootTest, ARemoteStartInsideStartsOwnPromptIsThatStart) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const auto logged = [this](const std::string& line) {
        return std::find(op.logLines.begin(), op.logLines.end(), line) != op.logLines.end();
    };
    remoteStartInsideFirstPrompt(
        [](ui::TMainForm& form) { QTest::keyClick(&form, Qt::Key_F12); },
        [&](ConsoleRoot&, nodesim::NodeSimulator& sim) {
            EXPECT_EQ(op.shown, (std::vector<std::string>{"Номер участника на левой дорожке",
                                                          "Номер участника на правой дорожке"}));
            EXPECT_TRUE(logged("СТАРТ во время вопроса «Задать номер» не добавлен: СТАРТ уже выполняется"))
                << ::testing::PrintToString(op.logLines);
            sim.sendHit(1, 9, 1'700'000'010'000ULL);
            EXPECT_TRUE(eventually([&] { return logged("СТАРТ не выполнен: нет заезда, ждущего старта"); }))
                << ::testing::PrintToString(op.logLines);
            EXPECT_FALSE(sim.waitForType(24, 2, 500));
            EXPECT_EQ(op.shown.size(), 2u);
        });
}

// The start node's START (101) given twice, a finish hit between them, while the official
// takes his time over the racer prompt the first one opened: the hits are taken and
// logged while the prompt is open, and the second START is that START, not another run.
TEST_F(StartRootTest, ARemoteStartGivenTwiceIsOneStartAndTheHitsGoOnUnderItsPrompt) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    nodesim::NodeSimulator& sim = track.sim;
    const std::uint64_t t = 1'700'000'000'000ULL;
    const auto logged = [this](const std::string& line) {
        return std::find(op.logLines.begin(), op.logLines.end(), line) != op.logLines.end();
    };
    {
        ConsoleRoot root(op);
        root.launch();
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));
        bool inside = false;
        std::size_t loggedUnderPrompt = 0;
        op.whileOpen = [&] {
            if (inside) return;
            inside = true;
            sim.sendHit(2, 0, t + 2500);
            sim.sendHit(1, 101, t + 5000);
            eventually([&] {
                loggedUnderPrompt = parseHitLog(home.read("CHALLENGES/E/hitlog.txt")).size();
                return loggedUnderPrompt == 3;
            });
        };
        op.inputs = {"12", "7"};
        sim.sendHit(1, 101, t);
        ASSERT_TRUE(eventually([&] { return sim.waitForType(24, 1, 0); }));
        op.whileOpen = nullptr;
        EXPECT_EQ(loggedUnderPrompt, 3u);
        EXPECT_FALSE(sim.waitForType(24, 2, 1500));
        EXPECT_EQ(op.shown,
                  (std::vector<std::string>{"Номер участника на левой дорожке", "Номер участника на правой дорожке"}));
        ASSERT_EQ(root.dragRuns().dragRuns().size(), 1u);
        EXPECT_EQ(root.dragRuns().dragRuns()[0].racer, (std::array<int32_t, 2>{12, 7}));
        EXPECT_TRUE(logged("СТАРТ во время вопроса «Задать номер» не добавлен: СТАРТ уже выполняется"))
            << ::testing::PrintToString(op.logLines);
        root.shutDown();
    }
    EXPECT_EQ(savedRuns(), 1u);
}

// The start unit's START (signal 9) while NEXT's racer prompt is open, no run armed as it
// comes: it starts nothing, also once NEXT has armed its run, and says so.
TEST_F(StartRootTest, TheStartUnitsStartInsideNextsPromptStartsNothing) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    nodesim::NodeSimulator& sim = track.sim;
    {
        ConsoleRoot root(op);
        root.launch();
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));
        bool inside = false;
        op.whileOpen = [&] {
            if (inside) return;
            inside = true;
            sim.sendHit(1, 9, 1'700'000'000'000ULL);
            EXPECT_TRUE(eventually([&] { return root.hitIntake().hitList().size() == 1; }));
        };
        op.inputs = {"12", "7"};
        root.mainForm()->bNextDrag->click();
        op.whileOpen = nullptr;
        ASSERT_TRUE(inside);
        EXPECT_FALSE(sim.waitForType(24, 1, 2000));
        ASSERT_EQ(root.dragRuns().dragRuns().size(), 1u);
        EXPECT_EQ(root.dragRuns().dragRuns()[0].racer, (std::array<int32_t, 2>{12, 7}));
        EXPECT_EQ(root.dragRuns().dragRuns()[0].startTime, 0u); // still waiting for its start
        EXPECT_TRUE(root.mainForm()->bBlockSt->isChecked());
        EXPECT_NE(std::find(op.logLines.begin(), op.logLines.end(), "СТАРТ не выполнен: нет заезда, ждущего старта"),
                  op.logLines.end())
            << ::testing::PrintToString(op.logLines);
        root.shutDown();
    }
}

// A file of the hit path cannot be written while a run is armed, hitlog.txt alone, or the
// journal and hitlog.txt both (as on a full disk; here their places taken): the window
// shows it, with no box, and the start unit's START starts the run at once, though its hit
// is not acknowledged while the journal fails. Once the files can be written again
// hitlog.txt holds every hit once: at the next hit, or, with the journal back, at once
// (the node's copies, acknowledged now, are repeats that start nothing more).
TEST_F(StartRootTest, TheStartUnitsStartRunsAtOnceWhileTheHitFilesFail) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    const std::filesystem::path journal = home / ConsoleRoot::kHitJournalFile;
    const std::filesystem::path hitlog = home / "CHALLENGES/E/hitlog.txt";
    std::uint64_t t = 1'700'000'000'000ULL;
    for (const bool journalFails : {false, true}) {
        SCOPED_TRACE(journalFails ? "the journal and hitlog.txt" : "hitlog.txt");
        std::filesystem::remove_all(hitlog);
        std::filesystem::remove(home / "CHALLENGES/E/drag.txt");
        std::filesystem::remove_all(journal);
        if (journalFails) std::filesystem::create_directory(journal);
        SimTrack track(TestSlot::network(), port);
        ASSERT_TRUE(track.ok());
        nodesim::NodeSimulator& sim = track.sim;
        const auto starts = [&] {
            const std::vector<TNodeMessage> got = sim.received();
            return std::count_if(got.begin(), got.end(),
                                 [](const TNodeMessage& m) { return m.type == MSG_START_TWO_LANE; });
        };
        ConsoleRoot root(op);
        ASSERT_NO_FATAL_FAILURE(launchWithARunArmed(root, track));
        std::filesystem::remove(hitlog);
        std::filesystem::create_directory(hitlog);
        t += 60'000;
        sim.sendHit(4, 0, t);
        ASSERT_TRUE(eventually([&] { return root.hitIntake().hitList().size() == 1; }));
        QLabel* trouble = root.mainForm()->lFileTrouble;
        EXPECT_TRUE(eventually([&] {
            return trouble->isVisibleTo(root.mainForm()) &&
                   trouble->text().startsWith(journalFails ? "Журнал отметок не записывается"
                                                           : "Файл отметок не записывается: ");
        }));
        const auto sent = std::chrono::steady_clock::now();
        sim.sendHit(1, 9, t + 2500);
        EXPECT_TRUE(eventually([&] { return sim.waitForType(MSG_START_TWO_LANE, 1, 0); }, 2s))
            << ::testing::PrintToString(op.logLines);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
        EXPECT_EQ(sim.waitAllAcked(0), !journalFails);
        EXPECT_TRUE(std::none_of(op.shown.begin(), op.shown.end(), [](const std::string& s) {
            return s.starts_with("Файл отметок") || s.starts_with("Журнал отметок");
        })) << ::testing::PrintToString(op.shown);
        QTest::qWait(600);
        const auto startsBefore = starts();

        std::filesystem::remove(hitlog);
        std::size_t hits = 2;
        if (journalFails) {
            std::filesystem::remove(journal);
            ASSERT_TRUE(eventually([&] { return sim.waitAllAcked(0); }));
        } else {
            sim.sendHit(2, 0, t + 9000);
            hits = 3;
        }
        ASSERT_TRUE(eventually([&] {
            return std::filesystem::is_regular_file(hitlog) &&
                   parseHitLog(home.read("CHALLENGES/E/hitlog.txt")).size() == hits;
        }));
        QTest::qWait(600);
        EXPECT_EQ(starts(), startsBefore); // no copy started anything
        EXPECT_EQ(root.dragRuns().dragRuns().size(), 1u);
        EXPECT_TRUE(eventually([&] { return !trouble->isVisibleTo(root.mainForm()); }));
        root.shutDown();
    }
}

// The keys of START (F12) and NEXT (F5, Ctrl+Enter) pressed inside the console's dialogs,
// a run armed: each waits for the answer and then runs once, as a click or the track's
// START would; Enter and Escape go on answering the dialog.
TEST_F(StartRootTest, StartAndNextKeysInsideADialogWaitForItsAnswer) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    nodesim::NodeSimulator& sim = track.sim;
    NotingDialogs dialogs;
    ConsoleRoot root(dialogs);
    root.launch();
    ui::TMainForm& form = *root.mainForm();
    ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));
    const std::vector<TDragRaceItem>& runs = root.dragRuns().dragRuns();
    {
        AtTheDialogs official({typeNumber("12"), typeNumber("7")});
        form.bNextDrag->click();
        EXPECT_TRUE(official.done());
    }
    ASSERT_EQ(runs.size(), 1u);

    // УДАЛИТЬ on the armed run: F12 inside «Точно удалить заезд целиком?», then Нет (Escape).
    root.dragRuns().selectGridCell(0, 0, runs[0]); // the run as a whole
    {
        AtTheDialogs official({[&](QWidget& box) {
            EXPECT_EQ(dialogText(box), "Точно удалить заезд целиком?");
            press(box, Qt::Key_F12);
            EXPECT_FALSE(sim.waitForType(24, 1, 300)); // not while the box is open
            EXPECT_TRUE(box.isVisible());
            press(box, Qt::Key_Escape);
        }});
        form.SpeedButton1->click();
        EXPECT_TRUE(official.done());
    }
    EXPECT_TRUE(eventually([&] { return sim.waitForType(24, 1, 0); }));
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_TRUE(dialogs.logged("СТАРТ ждал закрытия вопроса «Точно удалить заезд целиком?» и выполнен после него"))
        << ::testing::PrintToString(dialogs.lines);

    // A double click on a bracket pair: F12 inside the lane choice, then OK; the pair's new
    // run is the one started.
    TformFinal* window = nullptr;
    TFinalPair* pair = nullptr;
    const std::shared_ptr<TFinalBracket> bracket = bracketOnClassPage(form, window, pair);
    ASSERT_NE(window, nullptr);
    {
        AtTheDialogs official({[&](QWidget& lanes) {
            ASSERT_EQ(&lanes, ui::SelectLanesForm);
            press(lanes, Qt::Key_F12);
            EXPECT_FALSE(sim.waitForType(24, 2, 300));
            ui::SelectLanesForm->bOk->click();
        }});
        window->pbFinalBracketDblClick();
        EXPECT_TRUE(official.done());
    }
    EXPECT_TRUE(eventually([&] { return sim.waitForType(24, 2, 0); }));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].racer, (std::array<int32_t, 2>{12, 7}));
    EXPECT_FALSE(form.bBlockSt->isChecked()); // released by the start

    // ШТРАФ: F5 and Ctrl+Enter inside its prompt (one NEXT), then Escape; NEXT asks for
    // the racers of a new run after it.
    form.DragPageControl->setCurrentIndex(0);
    {
        AtTheDialogs official({[&](QWidget& prompt) {
                                   EXPECT_EQ(dialogText(prompt), "Штраф, с");
                                   press(prompt, Qt::Key_F5);
                                   press(prompt, Qt::Key_Return, Qt::ControlModifier);
                                   press(prompt, Qt::Key_Escape);
                               },
                               typeNumber("3"), typeNumber("4")});
        form.sbSetPenalty->click();
        EXPECT_TRUE(eventually([&] { return official.done() && runs.size() == 3; }));
    }
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2].racer, (std::array<int32_t, 2>{3, 4}));
    EXPECT_TRUE(dialogs.logged("СЛЕД. СТАРТ во время вопроса «Задать штраф» не добавлен: такое же нажатие уже ждёт"))
        << ::testing::PrintToString(dialogs.lines);
    EXPECT_FALSE(sim.waitForType(24, 3, 500)); // NEXT gave no start
    root.shutDown();
}

// NEXT arms run 1 (12 and 7); the official selects it, УДАЛИТЬ, Да (Enter): nothing is
// armed any more and Block ST is up. F12 then opens the racer prompts of a new run instead
// of giving the start at once; also when F12 was pressed inside the delete question.
TEST_F(StartRootTest, AfterTheArmedRunIsDeletedStartAsksForANewRun) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    for (const bool insideTheQuestion : {false, true}) {
        SCOPED_TRACE(insideTheQuestion ? "F12 inside the question" : "F12 after it");
        std::filesystem::remove(home / "CHALLENGES/E/drag.txt");
        SimTrack track(TestSlot::network(), port);
        ASSERT_TRUE(track.ok());
        nodesim::NodeSimulator& sim = track.sim;
        NotingDialogs dialogs;
        ConsoleRoot root(dialogs);
        root.launch();
        ui::TMainForm& form = *root.mainForm();
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));
        ASSERT_NO_FATAL_FAILURE(nextWithRacers12And7(root));
        const std::vector<TDragRaceItem>& runs = root.dragRuns().dragRuns();
        root.dragRuns().selectGridCell(0, 0, runs[0]); // the run as a whole

        std::deque<AtTheDialogs::Step> steps{[&](QWidget& box) {
            EXPECT_EQ(dialogText(box), "Точно удалить заезд целиком?");
            if (insideTheQuestion) press(box, Qt::Key_F12);
            press(box, Qt::Key_Return);
        }};
        const std::deque<AtTheDialogs::Step> prompts = newRunPrompts(sim);
        if (insideTheQuestion) steps.insert(steps.end(), prompts.begin(), prompts.end());
        {
            AtTheDialogs official(std::move(steps));
            form.SpeedButton1->click();
            EXPECT_TRUE(eventually([&] { return official.done(); }));
        }
        if (!insideTheQuestion) {
            EXPECT_TRUE(runs.empty());
            EXPECT_FALSE(form.bBlockSt->isChecked());
            AtTheDialogs official(newRunPrompts(sim));
            QTest::keyClick(&form, Qt::Key_F12);
            EXPECT_TRUE(official.done());
        }
        EXPECT_TRUE(eventually([&] { return sim.waitForType(24, 1, 0); }));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].racer, (std::array<int32_t, 2>{3, 4}));
        EXPECT_TRUE(dialogs.logged("Старт снят: заезда, ждавшего старта, больше нет"))
            << ::testing::PrintToString(dialogs.lines);
        root.shutDown();
    }
}

// NEXT arms run 1 in event E; the official opens event "other" (whose run 1 was raced long
// ago): nothing is armed, Block ST is up, and F12 asks for the racers of a new run of
// "other" before any start command.
TEST_F(StartRootTest, AfterAnotherEventIsOpenedStartAsksForANewRun) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    std::filesystem::create_directories(home / "CHALLENGES/other");
    home.write("CHALLENGES/other/classes.txt", "0:Стрит\t0,0,0\n");
    home.write("CHALLENGES/other/racers.txt", "3,Сидоров,УАЗ,Орел,1:0,,,0,{C},1\n4,Козлов,ЗИЛ,Тверь,1:0,,,0,{D},1\n");
    TDragRaceItem old;
    old.runId = 1;
    old.racer = {3, 4};
    home.write("CHALLENGES/other/drag.txt", formatDragFile({old}));
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    nodesim::NodeSimulator& sim = track.sim;
    NotingDialogs dialogs;
    ConsoleRoot root(dialogs);
    root.launch();
    ui::TMainForm& form = *root.mainForm();
    ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));
    ASSERT_NO_FATAL_FAILURE(nextWithRacers12And7(root));

    openEvent(root.console(), root, home / "CHALLENGES/other", root.questionDesk());
    ASSERT_EQ(root.console().eventName, "other");
    EXPECT_FALSE(form.bBlockSt->isChecked());
    {
        AtTheDialogs official(newRunPrompts(sim));
        QTest::keyClick(&form, Qt::Key_F12);
        EXPECT_TRUE(official.done());
    }
    EXPECT_TRUE(eventually([&] { return sim.waitForType(24, 1, 0); }));
    const std::vector<TDragRaceItem>& runs = root.dragRuns().dragRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].runId, 2);
    EXPECT_EQ(runs[1].racer, (std::array<int32_t, 2>{3, 4}));
    root.shutDown();
}

// "Автостарт" on, NEXT arms run 1 (12 and 7); the official's delete question for it is open
// when the start unit reports both lanes on their start beams, so the automatic start
// counts down (2.6 to 4.2 s). Да 0.2 s later: the run is gone and no start command reaches
// the start unit within 6 s. Нет: the countdown ends in one start command. Before, the
// countdown's start went out after the deletion all the same.
TEST_F(StartRootTest, AnAutomaticStartEndsWithTheRunDeletedInItsCountdown) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "Да" : "Нет");
        home.write("velmaro.ini", "EventName:E\nMode:0\nAutoStart:1\n");
        std::filesystem::remove(home / "CHALLENGES/E/drag.txt");
        SimTrack track(TestSlot::network(), port);
        ASSERT_TRUE(track.ok());
        nodesim::NodeSimulator& sim = track.sim;
        op.logLines.clear();
        ConsoleRoot root(op);
        ASSERT_NO_FATAL_FAILURE(launchWithARunArmed(root, track));
        ASSERT_TRUE(root.console().autoStart);
        const std::vector<TDragRaceItem>& runs = root.dragRuns().dragRuns();
        op.whileOpen = [&] {
            sim.setSensors(NODE_START, 0x05); // both lanes on their start beams, stage and pre-stage clear
            EXPECT_TRUE(eventually(
                [&] {
                    const std::vector<TSystemNode> nodes = root.nodeLink().nodes();
                    return std::any_of(nodes.begin(), nodes.end(), [](const TSystemNode& n) {
                        return n.id == NODE_START && n.sensors[0] == 1 && n.sensors[1] == 1;
                    });
                },
                60s));
            QTest::qWait(200); // the official answers inside the countdown
        };
        deleteTheFirstRun(root, deleted);
        op.whileOpen = nullptr;
        const auto logged = [&](const std::string& line) {
            return std::find(op.logLines.begin(), op.logLines.end(), line) != op.logLines.end();
        };
        if (deleted) {
            EXPECT_TRUE(runs.empty());
            EXPECT_FALSE(sim.waitForType(MSG_START_TWO_LANE, 1, 6000));
            EXPECT_TRUE(logged("Автостарт остановлен: заезда, ждавшего старта, больше нет"))
                << ::testing::PrintToString(op.logLines);
        } else {
            // The start unit confirms the start: the lamp turns green, and no second start follows.
            ASSERT_TRUE(
                eventually([&] { return root.mainForm()->StartSignalLed->styleSheet().contains("#00c000"); }, 60s));
            EXPECT_EQ(runs.size(), 1u);
            const std::vector<TNodeMessage> got = sim.received();
            EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                    [](const TNodeMessage& m) { return m.type == MSG_START_TWO_LANE; }),
                      1);
        }
        root.shutDown();
    }
}

// NEXT answered 12; the track's block (signal 102) while the second racer prompt is open
// tells the start unit to block; 7; the armed run deleted: Block ST stays down, and the
// official's next click on it releases the start unit (type 29, value 2). Before, the
// deletion showed Block ST up with the start unit still blocked, and that click blocked it
// again.
TEST_F(StartRootTest, TheTracksBlockDuringNextsPromptOutlivesTheDeletion) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    nodesim::NodeSimulator& sim = track.sim;
    ConsoleRoot root(op);
    bool blocked = false;
    op.whileOpen = [&] {
        if (blocked || op.shown.back() != "Номер участника на правой дорожке") return;
        blocked = true;
        sim.sendHit(NODE_START, SIG_REMOTE_BLOCK, 1'700'000'000'000ULL);
        EXPECT_TRUE(eventually([&] { return receivedCount(sim, MSG_START_UNIT_MODE, 0) == 1; }, 60s));
    };
    ASSERT_NO_FATAL_FAILURE(launchWithARunArmed(root, track));
    op.whileOpen = nullptr;
    ASSERT_TRUE(blocked);
    ui::TMainForm& form = *root.mainForm();
    deleteTheFirstRun(root, true);
    ASSERT_TRUE(root.dragRuns().dragRuns().empty());
    EXPECT_TRUE(form.bBlockSt->isChecked());

    form.bBlockSt->click();
    EXPECT_FALSE(form.bBlockSt->isChecked());
    EXPECT_TRUE(eventually([&] { return receivedCount(sim, MSG_START_UNIT_MODE, 2) == 1; }, 60s));
    EXPECT_EQ(receivedCount(sim, MSG_START_UNIT_MODE, 0), 1); // nothing blocked it again
    root.shutDown();
}

// The folder dialog of File → Открыть мероприятие is a question: the track's START (101)
// while it is open waits; after Escape its racer prompts open.
TEST_F(StartRootTest, TheTracksStartWaitsForTheOpenEventDialog) {
    if (!std::getenv("VELMARO_NETNS")) GTEST_SKIP() << "needs a private network namespace (VELMARO_NETNS)";
    SimTrack track(TestSlot::network(), port);
    ASSERT_TRUE(track.ok());
    nodesim::NodeSimulator& sim = track.sim;
    NotingDialogs dialogs;
    ConsoleRoot root(dialogs);
    root.launch();
    ui::TMainForm& form = *root.mainForm();
    ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == track.net.simIp(); }));

    std::deque<AtTheDialogs::Step> steps{[&](QWidget& dialog) {
        ASSERT_NE(qobject_cast<QFileDialog*>(&dialog), nullptr) << dialogText(dialog);
        // A prompt over the folder dialog is noted and closed (this step holds the official).
        bool promptOverIt = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* front = QApplication::activeModalWidget();
            if (!front || front == &dialog) return;
            promptOverIt = true;
            press(*front, Qt::Key_Escape);
        });
        watch.start(5);
        sim.sendHit(1, 101, 1'700'000'000'000ULL);
        EXPECT_TRUE(eventually([&] { return sim.waitAllAcked(0) && root.hitIntake().hitList().size() == 1; }));
        EXPECT_FALSE(promptOverIt);
        EXPECT_FALSE(sim.waitForType(24, 1, 300));
        press(dialog, Qt::Key_Escape);
    }};
    for (AtTheDialogs::Step& prompt : newRunPrompts(sim)) steps.push_back(std::move(prompt));
    {
        AtTheDialogs official(std::move(steps));
        form.mOpenEvent->trigger();
        EXPECT_TRUE(eventually([&] { return official.done(); }));
    }
    EXPECT_TRUE(eventually([&] { return sim.waitForType(24, 1, 0); }));
    EXPECT_EQ(root.console().eventName, "E");
    EXPECT_TRUE(dialogs.logged("СТАРТ ждал закрытия вопроса «Открыть мероприятие» и выполнен после него"))
        << ::testing::PrintToString(dialogs.lines);
    root.shutDown();
}

} // namespace
} // namespace velmaro::test
