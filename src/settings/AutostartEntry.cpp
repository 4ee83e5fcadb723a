/*
 * Writes and removes the XDG autostart desktop file that starts the program with the session.
 * AutostartDir picks the folder: the given home, else XDG_CONFIG_HOME when it is absolute, else
 * ~/.config. EntryPath names the file in it. Write builds the Exec= line from ExecValue-quoted
 * arguments, putting env NAME=VALUE pairs first when environment variables were given, and saves
 * the whole file at once through QSaveFile.
 */
#include "AutostartEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

AutostartEntry::AutostartEntry(QString configHome, QList<QPair<QString, QString>> environment)
    : configHome_(std::move(configHome)), environment_(std::move(environment))
{
}

QString AutostartEntry::AutostartDir() const
{
    QString home = configHome_;
    if (home.isEmpty()) home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path, whether given as configHome or taken from XDG_CONFIG_HOME, is ignored in
    // favour of ~/.config.
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) home = QDir::homePath() + QStringLiteral("/.config");
    return home + QStringLiteral("/autostart");
}

QString AutostartEntry::EntryPath(const QString& valueName) const
{
    return AutostartDir() + QLatin1Char('/') + valueName + QStringLiteral(".desktop");
}

QString AutostartEntry::ExecValue(const QString& program)
{
    // Any of these characters puts the whole argument in double quotes; a plain path such as
    // /usr/bin/jiyin stays as it is.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (QChar c : program) needsQuotes = needsQuotes || reserved.contains(c);
    QString argument;
    if (needsQuotes) {
        argument = QLatin1Char('"');
        for (QChar c : program) {
            // Inside the quotes only these four characters get a backslash, so /opt/my app becomes
            // "/opt/my app" and a$b becomes "a\$b".
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        argument = program;
    }
    // A percent sign starts a field code in Exec=, so a literal % is doubled. This and the string
    // escapes below run after quoting, so a$b ends in the file as "a\\$b".
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The general escapes of a desktop file string value come on top.
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    argument.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    argument.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return argument;
}

bool AutostartEntry::Write(const QString& program) const
{
    const QString dir = AutostartDir();
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isWritable()) return false;

    QString exec;
    if (!environment_.isEmpty()) {
        exec = QStringLiteral("env ");
        // Each NAME=VALUE is quoted as one argument, so a value with spaces stays a single env
        // argument.
        for (const auto& [name, value] : environment_) exec += ExecValue(name + QLatin1Char('=') + value) + QLatin1Char(' ');
    }
    exec += ExecValue(program);

    // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves any old
    // entry whole.
    QSaveFile entry(EntryPath());
    const QByteArray text = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=霁音定时播放音乐软件\n"
                                           "Comment=定时播放音乐\n"
                                           "Exec=%1\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n")
                                .arg(exec)
                                .toUtf8();
    if (!entry.open(QIODevice::WriteOnly) || entry.write(text) != text.size() || !entry.commit())
        throw std::runtime_error(QStringLiteral("无法写入开机启动项 %1：%2").arg(EntryPath(), entry.errorString()).toStdString());
    return true;
}

// QFile::remove gives false when there was no entry to remove.
bool AutostartEntry::Remove() const { return QFile::remove(EntryPath()); }
