/*
 * Creates the concrete system objects on main's stack and hands the core ones to the main window
 * as a Services bundle. The plan and holiday writers, the editors and the settings dialog are then
 * built over the window's tables and given back to it, before the event loop runs. The readiness
 * probe and notifier are not passed, so they stay null and those features are off.
 */
#include "CURegHelper.h"
#include "CipherKey.h"
#include "CommandRunner.h"
#include "IniHelper.h"
#include "Clock.h"
#include "JiyinApplication.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"
#include "PulseVolume.h"
#include "QtMessageBoxes.h"
#include "SettingsStore.h"
#include "SqliteHelper.h"
#include "ufrmMain.h"
#include "HolidayWriter.h"
#include "PlanWriter.h"
#include "ufrmEditHoliday.h"
#include "ufrmEditKinds.h"
#include "ufrmSetting.h"

#include <QStyleFactory>

// The one place where the edges of the system are created.
int main(int argc, char** argv)
{
    JiyinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("jiyin"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    SystemClock clock;
    QtMessageBoxes boxes;
    app.SetFailureBoxes(&boxes);
    const QString programDir = QCoreApplication::applicationDirPath();
    // The database lives beside the program, keyed from the environment, and reports through the
    // same message boxes.
    SqliteHelper store(programDir, DatabaseKeyFromEnvironment(), boxes);
    IniHelper ini(programDir);
    CURegHelper registry;
    DetachedCommandRunner commands;

    // One PulseAudio connection serves both the player and the volume control. Declared before
    // them, it is destroyed after them.
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    PulseVolume volume(pulse);

    TfrmMain window(Services{clock, boxes, store, player, volume, ini, commands});
    PlanWriter planWriter(store, boxes, window.Lists());
    HolidayWriter holidayWriter(store, boxes, window.Lists());
    TfrmEditOnce editOnce(window.OnceTable(), planWriter, boxes, clock, &window);
    TfrmEditDay editDay(window.DayTable(), planWriter, boxes, clock, &window);
    TfrmEditWeek editWeek(window.WeekTable(), planWriter, boxes, clock, &window);
    TfrmEditMonth editMonth(window.MonthTable(), planWriter, boxes, clock, &window);
    TfrmEditHoliday editHoliday(holidayWriter, boxes, clock, &window);
    // The window's menus were already built in its constructor; their actions look the editors up
    // only when triggered.
    window.SetEditors({&editOnce, &editDay, &editWeek, &editMonth, &editHoliday});
    SettingsStore settings(ini, registry, boxes, clock, QCoreApplication::applicationFilePath(),
                           [&window] { window.LoadPowerSettings(); });
    TfrmSetting settingsDialog(settings, &window);
    window.SetSettingsDialog(&settingsDialog);
    window.showMaximized();
    return app.exec();
}
