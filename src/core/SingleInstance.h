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
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString dataDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this copy may run on the folder.
    bool Acquire();

    static QString AlreadyRunningText(const QString& dataDir);

signals:
    // Another copy was started on the same folder.
    void ShowRequested();

private:
    QString ServerName() const;
    // True when a copy answered on the folder's socket (and was asked to show).
    bool AskFirstToShow();
    void Listen();

    QString dataDir_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
