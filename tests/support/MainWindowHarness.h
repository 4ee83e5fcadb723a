#pragma once

#include "FakeCommandRunner.h"
#include "FakeDesktop.h"
#include "FakeMusicPlayer.h"
#include "FakeSpeechSynth.h"
#include "IniHelper.h"
#include "ManualClock.h"
#include "TestDatabase.h"
#include "Engine.h"
#include "ufrmMain.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

class QMenu;
class RowListView;

// The real main window over a test database, with fakes of the edges only.
class MainWindowHarness : public ::testing::Test {
public:
    TestDatabase db;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59))};
    FakeMusicPlayer player;
    FakeVolume volume;
    IniHelper ini{db.ProgramDir()};
    FakeCommandRunner commands;
    FakeReadinessProbe readiness;
    FakeNotifier notifier;
    FakeInhibitor inhibitor;
    // The players the window makes for other outputs, in the order made
    // (owned by the engine); each knows the music lengths of `player`.
    std::vector<FakeMusicPlayer*> outputPlayers;
    // Speech: files of known lengths, which the players know too.
    QTemporaryDir speechFolder;
    FakeSpeechSynth speech{speechFolder.path()};
    Engine engine{Services{clock, db.boxes, db.store, player, volume, ini, commands, &readiness, &notifier, &inhibitor,
                             [this] {
                                 auto made = std::make_unique<FakeMusicPlayer>();
                                 made->lengths = player.lengths;
                                 made->lengthOf = player.lengthOf;
                                 outputPlayers.push_back(made.get());
                                 return std::unique_ptr<MusicPlayer>(std::move(made));
                             },
                             {},
                             &speech}};
    TfrmMain window{engine};
    // What the window's editors and dialogs are given: its face to the engine.
    ControlSource Control()
    {
        return [this]() -> BellControl& { return window.Control(); };
    }

    MainWindowHarness()
    {
        player.lengthOf = [this](const QString& path) { return speech.LengthOf(path); };
    }

    // Lets `simulatedMs` of simulated time pass: every couple of
    // real ms the clock moves on 100 ms and the scheduler's handlers run as
    // their timers would (the music tick just after each second, then the
    // plan check and the playing check; the clock display and the readiness
    // check once a second). It keeps going inside nested event
    // loops, as a box waiting for an answer runs one. `eachStep` runs after
    // every step.
    void Drive(qint64 simulatedMs, const std::function<void()>& eachStep = {});
    // Until the clock reads `until` (when nobody steps it meanwhile).
    void Drive(const QDateTime& until, const std::function<void()>& eachStep = {})
    {
        Drive(clock.Now().msecsTo(until), eachStep);
    }

    template <typename T>
    T* Find(const char* name)
    {
        // The window's controls, else the engine's timers.
        T* found = window.findChild<T*>(QLatin1String(name));
        if (!found) found = engine.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

// What a user does to a list with the mouse and the keyboard, sent as real
// input events to the view.
namespace UserInput {
QPoint RowCenter(RowListView* list, int row);
// A press of the button on the row (-1: the empty space below the rows).
void Press(RowListView* list, Qt::MouseButton button, int row);
// A right click: the press, then the context-menu event it brings.
void RightClick(RowListView* list, int row);
// The menu key: a keyboard context-menu event.
void MenuKey(RowListView* list);
// The open popup menu, or null.
QMenu* OpenMenu();
// Clicks the item of the open menu; false when no menu is open, the item is
// missing or greyed.
bool ChooseFromMenu(const QString& caption);
// Acts on the modal window named `name` (null: any file dialog) as soon as
// it is up: it runs its own event loop, as a person would meet it.
void WhenModal(const char* name, std::function<void(QWidget*)> act);
// Types the path into Qt's own file dialog named `name` (null: any) and presses Enter.
void TypeIntoFileDialog(const char* name, const QString& path);
}  // namespace UserInput
