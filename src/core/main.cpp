#include "CipherKey.h"
#include "Clock.h"
#include "JiyinApplication.h"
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

    TfrmMain window(Services{clock, boxes, store});
    window.showMaximized();
    return app.exec();
}
