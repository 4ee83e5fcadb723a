#include "CipherKey.h"
#include "Clock.h"
#include "JiyinApplication.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"
#include "PulseVolume.h"
#include "QtMessageBoxes.h"
#include "SqliteHelper.h"
#include "ufrmMain.h"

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
    SqliteHelper store(QCoreApplication::applicationDirPath(), DatabaseKeyFromEnvironment(), boxes);

    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    PulseVolume volume(pulse);

    TfrmMain window(Services{clock, boxes, store, player, volume});
    window.showMaximized();
    return app.exec();
}
