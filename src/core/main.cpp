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
    SqliteHelper store(programDir, DatabaseKeyFromEnvironment(), boxes);
    IniHelper ini(programDir);
    CURegHelper registry;
    DetachedCommandRunner commands;

    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    PulseVolume volume(pulse);

    TfrmMain window(Services{clock, boxes, store, player, volume, ini, commands});
    SettingsStore settings(ini, registry, boxes, clock, QCoreApplication::applicationFilePath(),
                           [&window] { window.LoadPowerSettings(); });
    TfrmSetting settingsDialog(settings, &window);
    window.SetSettingsDialog(&settingsDialog);
    window.showMaximized();
    return app.exec();
}
