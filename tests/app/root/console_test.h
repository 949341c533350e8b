#pragma once
// What the end-to-end tests of the console share: the one application object and a wait
// that runs the event loop; and for the whole-event rehearsals a simulated timing network
// in a namespace of its own, the closed libraries' log, modal dialogs answered the way an
// official answers them, the registration steps, and pictures of the windows for the
// walkthrough (VELMARO_SHOTS=<folder> saves them as PNG).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/root/console_root.h"
#include "app/root/velmaro_app.h"
#include "core/app/console.h"
#include "core/link/node_link.h"
#include "core/platform/program_folder.h"
#include "fakes/scripted_operator.h"
#include "fakes/sim_network.h"
#include "fakes/temp_folder.h"
#include "fakes/test_slot.h"
#include "nodesim/node_simulator.h"
#include "root_test_app.h"
#include "ui/app/console_application.h"
#include "ui/app/main_form.h"
#include "ui/registration/edit_class_form.h"
#include "ui/registration/edit_personal_data_form.h"
#include "ui/registration/reg_form.h"
#include "ui/results/rally_results.h"

namespace velmaro::test {

using namespace std::chrono_literals;

// The rows of one block of the results window (class, or "Абсолютный зачет"): racer
// number and time cell, in the window's order.
inline std::vector<std::pair<int, std::string>> resultsBlock(const std::string& title) {
    std::vector<std::pair<int, std::string>> rows;
    const ResultsTable& table = ui::RallyResults->table();
    bool in = false;
    for (std::size_t row = 1; row < table.cells.size(); ++row) {
        const auto& cells = table.cells[row];
        if (cells[0].empty()) {
            in = cells[2] == title;
            continue;
        }
        if (in && !cells[1].empty()) rows.emplace_back(std::atoi(cells[1].c_str()), cells[6]);
    }
    return rows;
}

inline std::vector<std::string> keysOf(const std::map<std::string, std::string>& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// Lines of the closed libraries' log (VELMARO_FAKE_LIBS_LOG) that begin with `prefix`.
inline std::vector<std::string> libraryCalls(const std::filesystem::path& log, const std::string& prefix) {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

namespace detail {

// The modal dialogs in front while a step runs, polled every 5 ms from the event loops the
// step runs: the one dialog the step expects is answered once, as it shows; a dialog the
// step does not answer (another one before it, any one after its answer, any at all when
// none is expected) that stays in front for kPatience polls fails the step and is
// rejected, so that the step goes on instead of waiting for an answer that never comes.
// A dialog answered by a whileModal of its own (inside `answer` or the step) closes long
// before that.
struct ModalWatch {
    static constexpr int kPatience = 1000;
    QWidget* expected = nullptr; // null: the step opens no dialog
    std::function<void()> answer;
    bool settled = false;     // the expected dialog answered, or given up on
    bool acting = true;       // the step still runs
    int waited = 0;           // polls before the expected dialog showed
    QWidget* front = nullptr; // a dialog in front that the step does not answer
    int frontPolls = 0;       // for how many polls it has been there
};

inline const char* dialogName(const QWidget* w) { return w ? w->metaObject()->className() : "none"; }

inline void pollModal(const std::shared_ptr<ModalWatch>& w) {
    QWidget* front = QApplication::activeModalWidget();
    if (!w->settled && front && front == w->expected && front->isVisible()) {
        w->settled = true;
        w->answer();
    } else {
        if (front != w->front) {
            w->front = front;
            w->frontPolls = 0;
        }
        if (front && ++w->frontPolls > ModalWatch::kPatience) {
            ADD_FAILURE() << "a dialog the step does not answer stayed open: " << dialogName(front);
            if (auto* d = qobject_cast<QDialog*>(front))
                d->reject();
            else
                front->close();
            w->front = nullptr;
        }
        if (!w->settled && ++w->waited > ModalWatch::kPatience) {
            ADD_FAILURE() << "expected dialog " << dialogName(w->expected)
                          << " did not open; open: " << dialogName(front);
            w->settled = true;
        }
    }
    if (w->acting || !w->settled) QTimer::singleShot(5, [w] { pollModal(w); });
}

inline void watchModal(QWidget* expected, std::function<void()> answer, const std::function<void()>& act) {
    auto w = std::make_shared<ModalWatch>();
    w->expected = expected;
    w->answer = std::move(answer);
    w->settled = expected == nullptr;
    QTimer::singleShot(0, [w] { pollModal(w); });
    act();
    w->acting = false;
}

} // namespace detail

// Runs `act`, which opens `dialog` modally; once the dialog shows, `answer` fills and
// closes it as the official would. Any other dialog that stays open meanwhile fails the
// step and is closed (detail::ModalWatch).
inline void whileModal(QWidget* dialog, std::function<void()> answer, const std::function<void()>& act) {
    detail::watchModal(dialog, std::move(answer), act);
}

// Runs `act`, which opens no modal dialog: one that stays open fails the step and is closed.
inline void withoutModal(const std::function<void()>& act) { detail::watchModal(nullptr, {}, act); }

// The window as a PNG named `name` in VELMARO_SHOTS, when that is set.
inline void shot(QWidget& window, const std::string& name) {
    const char* folder = std::getenv("VELMARO_SHOTS");
    if (!folder) return;
    QApplication::processEvents();
    std::filesystem::create_directories(folder);
    const QPixmap picture = window.grab();
    picture.save(QString::fromStdString((std::filesystem::path(folder) / (name + ".png")).string()), "PNG");
}

// A program folder with the closed-library test doubles, the node port and the simulated
// network of this test program's slot, the start unit, finish, speed trap and 60 ft nodes
// online.
class RehearsalFixture : public ::testing::Test {
protected:
    RehearsalFixture() : port_(TestSlot::port()), network_(TestSlot::network()) {
        app();
        setProgramFolder(home.path());
        // The desktop's opener: an xdg-open that notes the file and reports it opened.
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        home.write("desktop/xdg-open", "#!/bin/sh\necho \"$1\" >> \"" + (home / "opened.log").string() + "\"\n");
        std::filesystem::permissions(home / "desktop" / "xdg-open", std::filesystem::perms::owner_all);
        ::setenv("PATH", ((home / "desktop").string() + ":" + savedPath_).c_str(), 1);
        ::setenv("VELMARO_FAKE_LIBS_LOG", (home / "calls.log").c_str(), 1);
        ::setenv("VELMARO_NODE_PORT", std::to_string(port_).c_str(), 1);
        for (const char* file : {"scoreboardcontroller.so", "wsadapter.so"})
            std::filesystem::copy_file(std::filesystem::path(VELMARO_FAKE_LIBS_DIR) / "full" / file, home / file);
    }
    ~RehearsalFixture() override {
        ::setenv("PATH", savedPath_.c_str(), 1);
        ::unsetenv("VELMARO_FAKE_LIBS_LOG");
        ::unsetenv("VELMARO_NODE_PORT");
        ::unsetenv("VELMARO_LINK_INTERFACES");
    }

    // False (with the test skipped or failed) when no private namespace is at hand.
    bool startNetwork() {
        if (!std::getenv("VELMARO_NETNS")) return false;
        net = std::make_unique<SimNetwork>(network_);
        if (!net->ok()) return false;
        ::setenv("VELMARO_LINK_INTERFACES", net->consoleInterface().c_str(), 1);
        nodesim::SimOptions o;
        o.networkNamespace = net->path();
        o.bindAddress = net->simAddress();
        o.port = port_;
        o.greetingAddress = net->broadcast();
        o.onlineNodes = {1, 2, 4, 5};
        o.statusPeriodMs = 100;
        sim = std::make_unique<nodesim::NodeSimulator>(o);
        return sim->start();
    }

    // Launches `root`, waits for the simulated gateway, chooses `mode` in the menu and
    // creates the event `name` with "Новое мероприятие".
    void launchNewEvent(ConsoleRoot& root, unsigned mode, const std::string& name) {
        root.launch();
        ui::TMainForm& form = *root.mainForm();
        ASSERT_TRUE(eventually([&] { return root.nodeLink().gateway().ip == net->simIp(); }));
        form.modeItems[mode]->trigger();
        ASSERT_EQ(root.console().raceMode, mode);
        op.inputs = {name};
        form.mNewEvent->trigger();
        ASSERT_EQ(root.console().eventName, name);
        ASSERT_TRUE(std::filesystem::exists(home / "CHALLENGES" / name));
    }

    // The registration window ("Регистрация..."), with `fill` run inside it; closing it
    // reloads the event.
    static void inRegistration(ui::TMainForm& form, const std::function<void(ui::TRegForm&)>& fill) {
        whileModal(
            ui::RegForm,
            [fill] {
                fill(*ui::RegForm);
                ui::RegForm->accept();
            },
            [&] { form.mRegister->trigger(); });
    }
    // "Добавить" on the class page, the class dialog filled and confirmed.
    static void addClass(ui::TRegForm& reg, const ClassFields& fields) {
        reg.pRegPages->setCurrentIndex(0);
        whileModal(
            ui::EditClassForm,
            [fields] {
                ui::EditClassForm->setFields(fields);
                ui::EditClassForm->sButton1->click();
            },
            [&] { reg.bAdd->click(); });
    }
    // "Добавить" on the racer page, the racer dialog filled with one class ticked.
    static void addRacer(ui::TRegForm& reg, const RacerFields& fields, int classIndex) {
        reg.pRegPages->setCurrentIndex(1);
        whileModal(
            ui::EditPersonalDataForm,
            [fields, classIndex] {
                ui::TEditPersonalDataForm& d = *ui::EditPersonalDataForm;
                d.setFields(fields);
                d.lClassesList->item(classIndex)->setCheckState(Qt::Checked);
                d.Button1->click();
            },
            [&] { reg.bAdd->click(); });
    }

    std::vector<std::string> calls(const std::string& prefix) const { return libraryCalls(home / "calls.log", prefix); }

    // The names of the files the desktop was asked to open, in order.
    std::vector<std::string> openedFiles() const {
        std::vector<std::string> names;
        std::ifstream in(home / "opened.log");
        for (std::string line; std::getline(in, line);)
            names.push_back(std::filesystem::path(line).filename().string());
        return names;
    }

    // The texts of `files` in the event folder `event`, by file name.
    std::map<std::string, std::string> eventFiles(const std::string& event,
                                                  const std::vector<std::string>& files) const {
        std::map<std::string, std::string> texts;
        for (const std::string& file : files) texts[file] = home.read("CHALLENGES/" + event + "/" + file);
        return texts;
    }

    TempFolder home;
    ScriptedOperator op;
    std::unique_ptr<SimNetwork> net;
    std::unique_ptr<nodesim::NodeSimulator> sim;

private:
    std::uint16_t port_;
    int network_;
    std::string savedPath_;
};

// Trap speed over 20 m as the console cuts it: km/h to one decimal, cut, not rounded.
inline double trapSpeed(int ms) { return std::floor(20.0 * 3600.0 / ms * 10.0) / 10.0; }

// "%02d.%03d" of a time under a minute, as the grids and results show it.
inline std::string secondsText(int ms) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%03d", ms / 1000, ms % 1000);
    return text;
}

} // namespace velmaro::test
