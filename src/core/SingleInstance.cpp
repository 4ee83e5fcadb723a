#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

SingleInstance::SingleInstance(QString dataDir, QObject* parent) : QObject(parent), dataDir_(std::move(dataDir)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::AlreadyRunningText(const QString& dataDir)
{
    return QStringLiteral("霁音定时播放音乐软件已经在运行（数据目录：%1），不能再次启动。\r\r已切换到正在运行的窗口。")
        .arg(QDir::toNativeSeparators(dataDir));
}

QString SingleInstance::ServerName() const
{
    const QString canonical = QFileInfo(dataDir_).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("jiyin-") + QString::fromLatin1(hash);
}

bool SingleInstance::Acquire()
{
    QDir().mkpath(dataDir_);
    const QString lockPath = QDir(dataDir_).filePath(QStringLiteral("jiyin.lock"));
    lock_ = std::make_unique<QLockFile>(lockPath);
    lock_->setStaleLockTime(0);  // only a lock whose owner is gone is stale
    if (lock_->tryLock(0)) {
        QFile::setPermissions(lockPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QLocalServer::removeServer(ServerName());  // a socket file left by a killed copy
        Listen();
        return true;
    }
    if (lock_->error() == QLockFile::LockFailedError) {
        AskFirstToShow();
        return false;
    }
    // No lock file can be made here (a read-only folder): the local socket
    // alone guards the folder. A copy that answers on it is the first one.
    lock_.reset();
    if (AskFirstToShow()) return false;
    QLocalServer::removeServer(ServerName());  // nobody answers: left by a killed copy
    Listen();
    return true;
}

bool SingleInstance::AskFirstToShow()
{
    QLocalSocket first;
    first.connectToServer(ServerName());
    if (!first.waitForConnected(1000)) return false;
    first.write("show\n");
    first.waitForBytesWritten(1000);
    first.disconnectFromServer();
    return true;
}

void SingleInstance::Listen()
{
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* other = server_.nextPendingConnection()) {
            connect(other, &QLocalSocket::disconnected, other, &QObject::deleteLater);
            emit ShowRequested();
        }
    });
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(ServerName());
}
