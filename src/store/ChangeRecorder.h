#pragma once

#include "SqliteHelper.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <vector>

class Clock;

// Who made a change and where from: the user, and 窗口, jiyinctl,
// 网页 with the browser's address, or D-Bus.
struct ChangeActor {
    QString who;
    QString origin;

    // The user this process runs for, in the window.
    static ChangeActor Window();
    // A client of the engine on the session bus (the window of another
    // process, jiyinctl, a script): the session's user.
    static ChangeActor Bus();
    // The web page, signed in as `account` from `address`.
    static ChangeActor Web(const QString& address, const QString& account = QString());
    // The name of the user this process runs for.
    static QString LocalUser();
};

// One change: what was done, and the values before and after it (empty
// when there were none). Never a secret: a new password is recorded as
// changed, not as its value or hash.
struct Change {
    QString what;
    QString before;
    QString after;
};

// A change as recorded, for the lists that show it.
struct ChangeRow {
    qint64 id = 0;
    QString time;  // yyyy-MM-dd HH:mm:ss
    QString who, origin, what, before, after;
};

// The record of changes (tb_Change): every change of plans, holidays,
// make-up days, settings and the web password, and every mute, manual
// ring, stop and broadcast, with when, who and where from. A change of
// rows is recorded in the same transaction as the rows; an event that
// changes no row is written off the caller's thread.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    ChangeRecorder(SqliteHelper& store, const Clock& clock, QObject* parent = nullptr);
    ~ChangeRecorder() override;

    static inline const QString kTable = QStringLiteral("tb_Change");

    // The insert of one change made now.
    SqlStatement Insert(const ChangeActor& actor, const Change& change) const;
    // Runs `statements` and the change's record in one transaction, after
    // the events noted before it (a file without tb_Change, which could not
    // take it, gets the change alone).
    // Throws as SqliteHelper::ExecuteTransaction.
    std::vector<qint64> Execute(std::vector<SqlStatement> statements, const ChangeActor& actor, const Change& change,
                                std::vector<int>* changed = nullptr);
    // Records an event that changed no row, on a thread of its own; a
    // failure is told through Failed.
    void Note(const ChangeActor& actor, const Change& change);
    // Waits for the events being written.
    void Flush();
    // The changes of one day, oldest first. Throws what the store throws;
    // none from a file without the table.
    std::vector<ChangeRow> OfDay(const QDate& day);

signals:
    void Failed(const QString& message);

private:
    SqliteHelper& store_;
    const Clock& clock_;
    QThreadPool writer_;
};
