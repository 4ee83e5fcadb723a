#include "EngineEdges.h"

#include "Engine.h"
#include "FailureNotices.h"

#include <QDir>
#include <QStandardPaths>

namespace {
// Rendered speech is kept where the user's caches are, out of the Data
// folder and its backups: it is made again when lost.
QString SpeechCache()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("jiyin/speech"));
}
}  // namespace

EngineEdges::EngineEdges(const ProgramStart& start, MessageBoxes& boxes)
    : store(start.programDir, start.databaseKey, boxes, start.location.dataDir),
      ini(start.programDir, start.location.dataDir),
      speech(SpeechCache()),
      madeDatabase_(start.madeDatabase ? start.location.DatabaseFile() : QString())
{
}

Services EngineEdges::For(Clock& clock, MessageBoxes& boxes, Notifier* notifier, const QDateTime& startedAt)
{
    // Plans on other outputs play at the same time, each with a player of its own.
    PulseConnection* connection = &pulse;
    return Services{clock,       boxes,     store,     player, volume, ini, commands, &readiness, notifier, &inhibitor,
                    [connection] { return std::unique_ptr<MusicPlayer>(std::make_unique<Mpg123PulsePlayer>(*connection)); },
                    startedAt, &speech, &timeState, &alerts};
}

void EngineEdges::Tell(Engine& engine) const
{
    FailureNotices& notices = engine.Notices();
    if (!madeDatabase_.isEmpty())
        notices.Tell(QStringLiteral("data"),
                     QStringLiteral("数据目录中没有数据库，已新建空数据库：") + QDir::toNativeSeparators(madeDatabase_));
    // A bus that does not answer is named in the status line; the bells go on.
    QObject::connect(&bus, &BusWorker::Unresponsive, &notices,
                     [&notices](const QString& text) { notices.Warn(QStringLiteral("bus"), text); });
    QObject::connect(&bus, &BusWorker::Responsive, &notices, [&notices] { notices.Clear(QStringLiteral("bus")); });
}
