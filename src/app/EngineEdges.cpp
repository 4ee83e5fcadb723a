#include "EngineEdges.h"

#include "Engine.h"
#include "FailureNotices.h"

#include <QDir>

EngineEdges::EngineEdges(const DataLocation& location, const QString& programDir, const QByteArray& databaseKey,
                         MessageBoxes& boxes)
    : store(programDir, databaseKey, boxes, location.dataDir), ini(programDir, location.dataDir), location_(location)
{
}

Services EngineEdges::For(Clock& clock, MessageBoxes& boxes, Notifier* notifier, const QDateTime& startedAt)
{
    // Plans on other outputs play at the same time, each with a player of its own.
    PulseConnection* connection = &pulse;
    return Services{clock,       boxes,     store,     player, volume, ini, commands, &readiness, notifier, &inhibitor,
                    [connection] { return std::unique_ptr<MusicPlayer>(std::make_unique<Mpg123PulsePlayer>(*connection)); },
                    startedAt};
}

void EngineEdges::Tell(Engine& engine, bool madeDatabase) const
{
    FailureNotices& notices = engine.Notices();
    if (madeDatabase)
        notices.Tell(QStringLiteral("data"),
                     QStringLiteral("数据目录中没有数据库，已新建空数据库：") + QDir::toNativeSeparators(location_.DatabaseFile()));
    // A bus that does not answer is named in the status line; the bells go on.
    QObject::connect(&bus, &BusWorker::Unresponsive, &notices,
                     [&notices](const QString& text) { notices.Warn(QStringLiteral("bus"), text); });
    QObject::connect(&bus, &BusWorker::Responsive, &notices, [&notices] { notices.Clear(QStringLiteral("bus")); });
}
