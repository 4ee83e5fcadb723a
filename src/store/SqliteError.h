#pragma once

#include <QString>
#include <stdexcept>

// A failure of the store. It carries the SQLite result code (0 when the
// failure is not SQLite's own) and the store's detailed text (the stage, the
// code's description, the statement and SQLite's message); the text the user
// is shown begins with the cause in plain Chinese and has the details after it.
class SqliteError : public std::runtime_error {
public:
    explicit SqliteError(const QString& detail, int code = 0)
        : std::runtime_error(detail.toStdString()), detail_(detail), code_(code & 0xff) {}
    // What the user is shown: "磁盘已满：…", on one line.
    QString Text() const;
    // The store's own detailed text, as it was made.
    const QString& Detail() const { return detail_; }
    // The primary SQLite result code (SQLITE_BUSY, SQLITE_FULL…), 0 when unknown.
    int Code() const { return code_; }
    // Whether trying again later may succeed: the file was locked, the disk
    // full or away, the folder not writable. A wrong statement or a missing
    // table fails the same way every time.
    bool Transient() const;

    // The cause of a result code in plain Chinese.
    static QString Cause(int code);
    // The user's text of any failure.
    static QString TextOf(const std::exception& error);
    // Whether any failure may pass when tried again; failures that are not
    // the store's own are taken as transient.
    static bool IsTransient(const std::exception& error);
    // Whether the failure is SQLite's "no such table" for `table`.
    static bool IsMissingTable(const std::exception& error, const QString& table);
    // A detail text on one line: carriage returns and line feeds become spaces.
    static QString OneLine(const QString& text);

private:
    QString detail_;
    int code_ = 0;
};
