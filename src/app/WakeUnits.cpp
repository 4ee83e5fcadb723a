/*
 * Builds the text of the four systemd units that wake the computer, the timer's drop-in, and their
 * paths under a root folder. Literal doubles each percent sign so that paths pass through unit
 * specifiers unchanged. Quoted adds backslash and quote escaping for command lines, and
 * ApplyServiceText builds the apply command from quoted pieces. DropInText lists only future
 * moments, up to kMostMoments of them, after an empty OnCalendar line.
 */
#include "WakeUnits.h"

#include "DateTimeText.h"

namespace WakeUnits {

namespace {

// "%" starts a specifier in unit files.
QString Literal(QString text) { return text.replace(QLatin1Char('%'), QStringLiteral("%%")); }

}  // namespace

QString UnitFolder(const QString& root) { return root + QStringLiteral("/etc/systemd/system"); }
// For root "/mnt" this gives "/mnt/etc/systemd/system/jiyin-wake.timer.d/times.conf"; an empty
// root gives the running system's own path.
QString DropInFile(const QString& root) { return UnitFolder(root) + QLatin1Char('/') + kTimer + QStringLiteral(".d/times.conf"); }

QString Quoted(const QString& path)
{
    QString quoted = Literal(path);
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: a"b%c becomes "a\"b%%c".
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString TimerText()
{
    return QStringLiteral(
        "[Unit]\n"
        "Description=霁音：在每天第一个铃声前唤醒电脑\n"
        "Documentation=man:systemd.timer(5)\n"
        "\n"
        "[Timer]\n"
        "# A moment long past stands in until the engine gives the coming ones\n"
        "# (jiyin-wake.timer.d/times.conf).\n"
        "OnCalendar=2000-01-01 00:00:00\n"
        "WakeSystem=true\n"
        "AccuracySec=1s\n"
        "Persistent=false\n"
        "Unit=jiyin-wake.service\n"
        "\n"
        "[Install]\n"
        "WantedBy=timers.target\n");
}

QString ServiceText()
{
    return QStringLiteral(
        "[Unit]\n"
        "Description=霁音：电脑已按计划唤醒\n"
        "\n"
        "[Service]\n"
        "Type=oneshot\n"
        "ExecStart=/bin/true\n");
}

QString ApplyPathText(const QString& timesFile)
{
    return QStringLiteral(
               "[Unit]\n"
               "Description=霁音：唤醒时间改变时更新唤醒定时器\n"
               "\n"
               "[Path]\n"
               "PathModified=%1\n"
               "Unit=jiyin-wake-apply.service\n"
               "\n"
               "[Install]\n"
               "WantedBy=paths.target\n")
        .arg(Literal(timesFile));
}

QString ApplyServiceText(const QString& ctl, const QString& timesFile, const QString& root)
{
    QString command = Quoted(ctl) + QStringLiteral(" wake apply ") + Quoted(timesFile);
    // The --root option is added only when a root was given.
    if (!root.isEmpty()) command += QStringLiteral(" --root ") + Quoted(root);
    return QStringLiteral(
               "[Unit]\n"
               "Description=霁音：按引擎写下的唤醒时间设定唤醒定时器\n"
               "\n"
               "[Service]\n"
               "Type=oneshot\n"
               "# The file is the user's: it is read as moments alone, nothing else of it is used.\n"
               "ExecStart=%1\n"
               "NoNewPrivileges=yes\n"
               "ProtectHome=read-only\n"
               "PrivateTmp=yes\n")
        .arg(command);
}

QString DropInText(const QList<QDateTime>& moments, const QDateTime& now)
{
    QStringList lines;
    for (const QDateTime& at : moments) {
        // Moments are taken in list order, not sorted; past ones are skipped, and the cap is
        // checked before adding, so the seventeenth future moment and those after it are dropped.
        if (at <= now) continue;
        if (lines.size() == kMostMoments) break;
        lines << QStringLiteral("OnCalendar=") + DateTimeText::MomentText(at);
    }
    if (lines.isEmpty()) return {};
    // The empty OnCalendar= clears the times inherited from the timer file, so the placeholder
    // moment in 2000 is not kept beside the new ones.
    return QStringLiteral("# 由 jiyinctl wake apply 按引擎的 wake.times 写入\n[Timer]\nOnCalendar=\n") + lines.join(QLatin1Char('\n')) +
           QLatin1Char('\n');
}

}  // namespace WakeUnits
