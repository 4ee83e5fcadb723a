#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Start with the desktop session: the value of the Run key becomes an XDG
// autostart entry, $XDG_CONFIG_HOME/autostart/<value name>.desktop
// (~/.config when XDG_CONFIG_HOME is unset), whose Exec= starts the data.
class CURegHelper {
public:
    // `configHome` empty: from the environment. `environment`: variables the
    // started program must get (such as the Data folder it was told to use);
    // never a secret, as the entry is a plain file.
    explicit CURegHelper(QString configHome = QString(), QList<QPair<QString, QString>> environment = {});

    static inline const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    static inline const QString kRunValue = QStringLiteral("qvorlVoduviDuzeVirar");

    // Writes the entry that starts `data` (a program's full path). False when
    // the autostart folder cannot be created or written; a failing write of
    // the entry itself throws std::runtime_error.
    bool CURegWriteString(const QString& keyPath, const QString& valueName, const QString& data) const;
    // Removes the entry; true when it was removed.
    bool CURegDeleteValue(const QString& keyPath, const QString& valueName) const;

    QString EntryPath(const QString& valueName) const;
    // A program path as one Exec= argument, quoted and escaped as the
    // freedesktop.org Desktop Entry rules ask.
    static QString ExecValue(const QString& program);

private:
    QString AutostartDir() const;
    QString configHome_;
    QList<QPair<QString, QString>> environment_;
};
