#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Start with the desktop session: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/qvorlVoduviDuzeVirar.desktop (~/.config when
// XDG_CONFIG_HOME is unset; the name is the one earlier versions used, kept
// so that an entry they wrote is found), whose Exec= starts the program.
class AutostartEntry {
public:
    // `configHome` empty: from the environment. `environment`: variables the
    // started program must get (such as the Data folder it was told to use);
    // never a secret, as the entry is a plain file.
    explicit AutostartEntry(QString configHome = QString(), QList<QPair<QString, QString>> environment = {});

    static inline const QString kEntryName = QStringLiteral("qvorlVoduviDuzeVirar");

    // Writes the entry that starts `program` (its full path). False when
    // the autostart folder cannot be created or written; a failing write of
    // the entry itself throws std::runtime_error.
    bool Write(const QString& program) const;
    // Removes the entry; true when it was removed.
    bool Remove() const;

    // The entry's file (of another name, for tests).
    QString EntryPath(const QString& name = kEntryName) const;
    // A program path as one Exec= argument, quoted and escaped as the
    // freedesktop.org Desktop Entry rules ask.
    static QString ExecValue(const QString& program);

private:
    QString AutostartDir() const;
    QString configHome_;
    QList<QPair<QString, QString>> environment_;
};
