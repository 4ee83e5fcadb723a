/*
 * Works out the wake moments before each day's first playing bell from the week schedule. It
 * recomputes them when a day starts or when the bells or minutes change, and writes the text file
 * only when that text differs from the last written. Writes go to a one-thread pool and report
 * back through queued calls on the object's thread.
 */
#include "PcWakeFile.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "WeekSchedule.h"

#include <QSaveFile>
#include <QThreadPool>

PcWakeFile::PcWakeFile(const Clock& clock, const CalendarRules& rules, PlanBook& plans, QString path)
    : clock_(clock), rules_(rules), plans_(plans), path_(std::move(path)), pool_(new QThreadPool(this))
{
    pool_->setMaxThreadCount(1);
}

PcWakeFile::~PcWakeFile() { WaitForWrite(); }

void PcWakeFile::WaitForWrite() { pool_->waitForDone(); }

void PcWakeFile::SetMinutesBefore(int minutes)
{
    if (minutes == minutesBefore_) return;
    minutesBefore_ = minutes;
    dirty_ = true;
}

QList<QDateTime> PcWakeFile::Moments(const std::vector<ScheduleEntry>& week, int minutesBefore, const QDateTime& now)
{
    QList<QDateTime> moments;
    QDate day;
    for (const ScheduleEntry& entry : week) {
        // Non-playing entries and days already taken are skipped; the week must be ordered by date
        // and time for a day's first playing entry to be its earliest bell.
        if (!entry.plays || entry.date == day) continue;
        const std::optional<QTime> time = DateTimeText::ParseTime(entry.time);
        if (!time) continue;
        // The week is by date and time: a day's first playing entry is its first bell.
        day = entry.date;
        const QDateTime at = QDateTime(entry.date, *time).addSecs(-60LL * minutesBefore);
        // Example: a first bell at 07:30 with 10 minutes before gives 07:20, kept only if it is
        // still after now.
        if (at > now) moments << at;
    }
    return moments;
}

QString PcWakeFile::Text(const QList<QDateTime>& moments, int minutesBefore)
{
    QString text = QStringLiteral("# 霁音：每天第一个铃声前 %1 分钟唤醒电脑（引擎写入，jiyin-wake.timer 照此设定）\n").arg(minutesBefore);
    for (const QDateTime& at : moments) text += DateTimeText::MomentText(at) + QLatin1Char('\n');
    return text;
}

QList<QDateTime> PcWakeFile::Parse(const QString& text)
{
    QList<QDateTime> moments;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QDateTime at = DateTimeText::ParseMoment(line.trimmed());
        if (at.isValid()) moments << at;
    }
    return moments;
}

void PcWakeFile::Tick()
{
    const QDateTime now = clock_.Now();
    if (!dirty_ && workedOn_ == now.date()) return;
    dirty_ = false;
    workedOn_ = now.date();
    const QString text = Text(Moments(BuildWeekSchedule(rules_, plans_, now.date(), kDays), minutesBefore_, now), minutesBefore_);
    // Comparing the whole text keeps each day's or change's recompute from rewriting an unchanged
    // file.
    if (text == written_) return;
    written_ = text;
    const QString path = path_;
    pool_->start([this, path, text] {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit()) {
            QMetaObject::invokeMethod(this, [this, text] { emit Written(text); }, Qt::QueuedConnection);
        } else {
            const QString error = QStringLiteral("无法写入唤醒时间文件 %1：%2").arg(path, file.errorString());
            QMetaObject::invokeMethod(this, [this, error] {
                written_.clear();  // tried again at the next change or day
                emit Failed(error);
            }, Qt::QueuedConnection);
        }
    });
}
