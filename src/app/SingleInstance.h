#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

// One running copy per Data folder: the first copy holds a lock file in the
// folder and listens on a local socket named after it; a second copy finds
// the lock taken, asks the first to show its window, and must exit without
// touching the data. A lock left by a copy that was killed is taken over.
// Where no lock file can be made (a read-only folder), the socket alone
// decides: a copy that answers on it holds the folder.
//
// The window and the service (jiyind) share the guard: whichever holds the
// folder rings its bells, and it tells a later copy which of the two it is.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { Window, Service, Unknown };

    explicit SingleInstance(QString dataDir, Role role = Role::Window, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this copy may run on the folder.
    bool Acquire();
    // After a failed Acquire: what holds the folder (Unknown when it did not say).
    Role Holder() const { return holder_; }

    // What a copy in `self`'s role says when `holder` holds the folder.
    static QString AlreadyRunningText(const QString& dataDir, Role holder = Role::Window, Role self = Role::Window);

signals:
    // Another copy was started on the same folder.
    void ShowRequested();

private:
    QString ServerName() const;
    // True when a copy answered on the folder's socket (and was asked to show).
    bool AskFirstToShow();
    void Listen();

    QString dataDir_;
    Role role_;
    Role holder_ = Role::Unknown;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
