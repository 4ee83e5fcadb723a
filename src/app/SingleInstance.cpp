/*
 * Keeps one running copy per Data folder. It uses a lock file in the folder and a local socket
 * named from the folder's path, over which a later copy asks the first to show itself and learns
 * its role.
 */
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

namespace {

// The words the two copies exchange on the socket; Unknown is sent as "unknown".
QByteArray RoleWord(SingleInstance::Role role)
{
    switch (role) {
    case SingleInstance::Role::Window: return "window";
    case SingleInstance::Role::Service: return "service";
    case SingleInstance::Role::Unknown: break;
    }
    return "unknown";
}

}  // namespace

SingleInstance::SingleInstance(QString dataDir, Role role, QObject* parent)
    : QObject(parent), dataDir_(std::move(dataDir)), role_(role)
{
}

SingleInstance::~SingleInstance() = default;

// The holder's role decides first. When the holder is the service, that text wins; otherwise a
// service being refused gets its own text; otherwise a window met a window and was switched to it.
QString SingleInstance::AlreadyRunningText(const QString& dataDir, Role holder, Role self)
{
    const QString folder = QDir::toNativeSeparators(dataDir);
    if (holder == Role::Service)
        return QStringLiteral("霁音后台服务 jiyind 已经在运行（数据目录：%1），铃声由它播放，不能再次启动。").arg(folder);
    if (self == Role::Service)
        return QStringLiteral("霁音定时播放音乐软件已经在运行（数据目录：%1），铃声由它播放，后台服务 jiyind 不能再次启动。")
            .arg(folder);
    return QStringLiteral("霁音定时播放音乐软件已经在运行（数据目录：%1），不能再次启动。\r\r已切换到正在运行的窗口。").arg(folder);
}

QString SingleInstance::ServerName() const
{
    // The canonical path gives the same name for different spellings of one folder, using the
    // first 16 hex digits of its SHA-1.
    const QString canonical = QFileInfo(dataDir_).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("jiyin-") + QString::fromLatin1(hash);
}

bool SingleInstance::Acquire()
{
    QDir().mkpath(dataDir_);
    const QString lockPath = QDir(dataDir_).filePath(QStringLiteral("jiyin.lock"));
    lock_ = std::make_unique<QLockFile>(lockPath);
    // A stale time of 0 means age alone never makes the lock stale.
    lock_->setStaleLockTime(0);  // only a lock whose owner is gone is stale
    if (lock_->tryLock(0)) {
        QFile::setPermissions(lockPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The old socket is removed before listening, since the lock proves that no other copy
        // owns it.
        QLocalServer::removeServer(ServerName());  // a socket file left by a killed copy
        Listen();
        return true;
    }
    // Another live copy holds the lock: it is asked to show itself and this copy gives way.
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

// Returns true whenever a copy accepted the connection within 1 s, whether or not it named its
// role. holder_ stays Unknown when no line arrives within about a second.
bool SingleInstance::AskFirstToShow()
{
    QLocalSocket first;
    first.connectToServer(ServerName());
    if (!first.waitForConnected(1000)) return false;
    first.write("show\n");
    first.waitForBytesWritten(1000);
    // The first copy says what it is; an older one says nothing.
    holder_ = Role::Unknown;
    QElapsedTimer waited;
    waited.start();
    while (!first.canReadLine() && waited.elapsed() < 1000 && first.state() == QLocalSocket::ConnectedState)
        first.waitForReadyRead(100);
    if (first.canReadLine()) {
        const QByteArray word = first.readLine().trimmed();
        if (word == RoleWord(Role::Window)) holder_ = Role::Window;
        if (word == RoleWord(Role::Service)) holder_ = Role::Service;
    }
    first.disconnectFromServer();
    return true;
}

void SingleInstance::Listen()
{
    // Each new connection is told this copy's role before ShowRequested is emitted; the socket
    // deletes itself when the other side disconnects.
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* other = server_.nextPendingConnection()) {
            connect(other, &QLocalSocket::disconnected, other, &QObject::deleteLater);
            other->write(RoleWord(role_) + '\n');
            other->flush();
            emit ShowRequested();
        }
    });
    // UserAccessOption limits the socket to the same user.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(ServerName());
}
