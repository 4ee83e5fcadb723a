/*
 * Builds the JSON that the engine's clients read. Each function reads the live Engine when it is
 * called: its queue, playback state, calendar rules, plans, or the stored log and change rows of
 * one date. Nothing is cached. Status combines the others' pieces, the queue through Queue and
 * today's timetable through DayScheme. Today merges the day's schedule with the queue and the runs
 * already seen, so that each bell gets one state. Week groups the seven-day schedule by date so
 * that days without bells still appear.
 */
#include "EngineReport.h"

#include "Following.h"
#include "ChangeRecorder.h"

#include "CalendarRules.h"
#include "ClockWatch.h"
#include "Clock.h"
#include "DateTimeText.h"
#include "Engine.h"
#include "PlayDate.h"
#include "FailureNotices.h"
#include "PlanBook.h"
#include "PlaybackControl.h"
#include "PlayingQueue.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "WeekSchedule.h"
#include "Words.h"

#include <QHash>
#include <algorithm>
#include <QJsonValue>

namespace EngineReport {
namespace {

// A plan ID as a number where it is one, else as stored.
QJsonValue IdValue(const QString& id)
{
    // toLongLong fails on any text that is not a whole number, including an empty ID. So "12" goes
    // out as the number 12, while "a7" or "" stays a string as stored.
    bool ok = false;
    const qlonglong number = id.toLongLong(&ok);
    return ok ? QJsonValue(number) : QJsonValue(id);
}

// Identifies a ringing by kind, name and begin time. The three parts are joined by one separator
// character, so a run and a schedule entry match only when all three agree; Today uses this key
// for both sides.
QString RunKey(const QString& kind, const QString& name, const QString& beginTime)
{
    return kind + QChar(0x1f) + name + QChar(0x1f) + beginTime;
}

// An empty sink stands for the default output, so clients get an output name rather than an empty
// string.
QString OutputOf(const QString& sink) { return sink.isEmpty() ? kDefaultOutput : sink; }

// A bell of the week view: when, which plan, where.
QJsonObject BellJson(const ScheduleEntry& entry)
{
    // Today and Week share this shape and then add their own keys on top: state, plays, music,
    // note or reason.
    return QJsonObject{{QStringLiteral("time"), entry.time},
                       {QStringLiteral("planId"), IdValue(entry.planId)},
                       {QStringLiteral("name"), entry.name},
                       {QStringLiteral("kind"), entry.kind},
                       {QStringLiteral("output"), OutputOf(entry.output)},
                       {QStringLiteral("scheme"), entry.scheme},
                       {QStringLiteral("rotation"), entry.rotation}};
}

// Whether the clock can be trusted: null before the system has answered.
QJsonValue ClockJson(Engine& engine)
{
    // Null in three cases: there is no watch, the watch has no state yet, or its state is not
    // known. Only a known state yields the object.
    ClockWatch* watch = engine.ClockState();
    if (!watch || !watch->State() || !watch->State()->known) return QJsonValue();
    return QJsonObject{{QStringLiteral("synchronized"), watch->State()->synchronized},
                       {QStringLiteral("timeZone"), watch->State()->timeZone},
                       {QStringLiteral("expectedTimeZone"), watch->ExpectedZone()},
                       {QStringLiteral("caption"), watch->Caption()}};
}

QJsonObject EntryJson(const QueueEntry& entry)
{
    // When firedFor is invalid, "for" is an empty string instead of a moment text.
    const PlanRow& row = entry.plan.row;
    return QJsonObject{{QStringLiteral("planId"), IdValue(row.ID)},
                       {QStringLiteral("name"), row.PlanName},
                       {QStringLiteral("kind"), row.PlanType},
                       {QStringLiteral("output"), OutputOf(row.Output)},
                       {QStringLiteral("for"), entry.firedFor.isValid() ? DateTimeText::MomentText(entry.firedFor) : QString()},
                       {QStringLiteral("status"), entry.status},
                       {QStringLiteral("byHand"), entry.byHand}};
}

}  // namespace

QJsonArray Queue(Engine& engine)
{
    // Entries in the queue's index order. Status embeds this same array under "queue".
    QJsonArray entries;
    const PlayingQueue& queue = engine.Queue();
    for (int index = 0; index < queue.Count(); ++index) entries.append(EntryJson(queue.At(index)));
    return entries;
}

QJsonObject Status(Engine& engine, const QString& dataFolder)
{
    // now is read once and reused for the next bell, the "now" field and the day's scheme, so all
    // three agree even if the call spans midnight.
    const QDateTime now = engine.Edges().clock.Now();
    QJsonArray playing;
    const PlayingQueue& queue = engine.Queue();
    // Only entries whose status is Status::Playing go into "playing". The full queue, these
    // entries included, follows under "queue".
    for (int index = 0; index < queue.Count(); ++index)
        if (queue.At(index).status == Status::Playing) playing.append(EntryJson(queue.At(index)));

    QJsonValue next;  // null when no bell comes today or tomorrow
    // After() yields an optional. When it is empty, next stays a default QJsonValue, which
    // serializes as JSON null.
    if (const auto bell = engine.NextBell().After(now))
        next = QJsonObject{{QStringLiteral("planId"), IdValue(bell->planId)},
                           {QStringLiteral("name"), bell->name},
                           {QStringLiteral("kind"), bell->kind},
                           {QStringLiteral("at"), DateTimeText::MomentText(bell->at)},
                           {QStringLiteral("output"), OutputOf(bell->output)}};

    const PlaybackState& state = engine.Playback().State();
    const QJsonObject controls{{QStringLiteral("planEnd"), state.PlanEndText()},
                               {QStringLiteral("length"), state.LengthText()},
                               {QStringLiteral("remaining"), state.RemainingText()},
                               {QStringLiteral("canPlay"), state.playEnabled},
                               {QStringLiteral("canPause"), state.pauseEnabled},
                               {QStringLiteral("canStop"), state.stopEnabled}};
    // "follow" is null unless the follow state is active. "clock" may likewise be null (see
    // ClockJson).
    return QJsonObject{{QStringLiteral("dataFolder"), dataFolder},
                       {QStringLiteral("started"), DateTimeText::MomentText(engine.StartedAt())},
                       {QStringLiteral("now"), DateTimeText::MomentText(now)},
                       {QStringLiteral("playing"), playing},
                       {QStringLiteral("queue"), Queue(engine)},
                       {QStringLiteral("nextBell"), next},
                       {QStringLiteral("nextBellLine"), engine.NextBellLine()},
                       {QStringLiteral("playback"), controls},
                       {QStringLiteral("problems"), engine.Notices().StatusText()},
                       {QStringLiteral("mutedToday"), engine.MutedToday()},
                       {QStringLiteral("scheme"), DayScheme(engine, now.date())},
                       {QStringLiteral("clock"), ClockJson(engine)},
                       {QStringLiteral("follow"), engine.Follow().Active() ? QJsonValue(engine.Follow().State()) : QJsonValue()}};
}

QJsonObject DayScheme(Engine& engine, const QDate& date)
{
    const CalendarRules::Day day = engine.Rules().DayOf(date);
    QJsonObject object{{QStringLiteral("scheme"), day.scheme.scheme}, {QStringLiteral("schemeWhy"), day.scheme.why}};
    // "week" is left out when TermWeekOf gives 0, so clients test for the key rather than for a
    // zero week.
    if (const int week = engine.Rules().TermWeekOf(date); week != 0) object.insert(QStringLiteral("week"), week);
    return object;
}

QJsonObject Schemes(Engine& engine)
{
    const SchemeCalendar& calendar = engine.Rules().Schemes();
    // counts.value gives 0 for a scheme with no plans, so every scheme gets a count.
    const QHash<QString, int> counts = engine.Plans().PlansPerScheme();
    QJsonArray schemes;
    for (const SchemeCalendar::Scheme& scheme : calendar.schemes)
        schemes.append(QJsonObject{{QStringLiteral("name"), scheme.name},
                                   {QStringLiteral("note"), scheme.note},
                                   {QStringLiteral("default"), scheme.isDefault},
                                   {QStringLiteral("plans"), counts.value(scheme.name)}});
    QJsonArray ranges;
    for (const SchemeCalendar::Range& range : calendar.ranges)
        ranges.append(QJsonObject{{QStringLiteral("id"), range.id},
                                  {QStringLiteral("scheme"), range.scheme},
                                  {QStringLiteral("begin"), DateTimeText::DateText(range.begin)},
                                  {QStringLiteral("end"), DateTimeText::DateText(range.end)}});
    const QDate today = engine.Edges().clock.Now().date();
    QList<QDate> dates = calendar.switches.keys();
    // The dates are sorted so that switches are listed by date, whatever order the container's
    // keys come in.
    std::sort(dates.begin(), dates.end());
    QJsonArray switches;
    // Switches from seven days ago onward are kept. For example, one seven days back passes date
    // >= today.addDays(-7), while one eight days back is dropped.
    for (const QDate& date : dates)
        if (date >= today.addDays(-7))  // what is over is of no more use here
            switches.append(QJsonObject{{QStringLiteral("date"), DateTimeText::DateText(date)},
                                        {QStringLiteral("scheme"), calendar.switches.value(date)}});
    QJsonArray makeUps;
    for (auto it = calendar.makeUpWeeks.cbegin(); it != calendar.makeUpWeeks.cend(); ++it)
        makeUps.append(QJsonObject{{QStringLiteral("id"), it.key()}, {QStringLiteral("week"), it.value()}});
    // Today's scheme object, as DayScheme gives it, plus the date itself.
    QJsonObject todayObject = DayScheme(engine, today);
    todayObject.insert(QStringLiteral("date"), DateTimeText::DateText(today));
    return {{QStringLiteral("schemes"), schemes},
            {QStringLiteral("ranges"), ranges},
            {QStringLiteral("switches"), switches},
            {QStringLiteral("anchor"), calendar.anchor.isValid() ? DateTimeText::DateText(calendar.anchor) : QString()},
            {QStringLiteral("makeUpWeeks"), makeUps},
            {QStringLiteral("today"), todayObject}};
}

QJsonArray Today(Engine& engine)
{
    const QDateTime now = engine.Edges().clock.Now();
    const QDate today = now.date();
    const QString nowTime = DateTimeText::TimeText(now.time());
    const std::vector<Engine::SeenRun>& runs = engine.RunsSeen();
    const PlayingQueue& queue = engine.Queue();
    const bool muted = engine.MutedToday();
    QHash<QString, const Engine::SeenRun*> latestRun;
    // When several runs share one key, the later one in runs overwrites the earlier in the hash.
    // Each key therefore maps to the last run seen for it.
    for (const Engine::SeenRun& run : runs) latestRun.insert(RunKey(run.kind, run.name, run.beginTime), &run);
    QJsonArray bells;
    for (const ScheduleEntry& entry : engine.TodaySchedule()) {
        QJsonObject bell = BellJson(entry);
        // A bell that does not play is reported as silent with its reason, and skips the queue and
        // run lookups below.
        if (!entry.plays) {
            bell.insert(QStringLiteral("state"), kSilent);
            bell.insert(QStringLiteral("reason"), entry.reason);
            bells.append(bell);
            continue;
        }
        // A bell that plays may still carry a reason; it goes out as a note, not as a reason.
        if (!entry.reason.isEmpty()) bell.insert(QStringLiteral("note"), entry.reason);
        // The bell's moment today, parsed from the date text and the entry's time. If the text
        // does not parse, second is invalid, and the run test below then ignores end times.
        const QDateTime second = DateTimeText::ParseMoment(DateTimeText::DateText(today) + QLatin1Char(' ') + entry.time);
        QString state;
        // A bell still in the queue for this plan and moment takes the queue's own status, such as
        // waiting or playing. This status wins over any seen run.
        if (const int index = queue.IndexOf({entry.planId, second}); index >= 0) state = queue.At(index).status;
        if (state.isEmpty()) {
            // The latest run of this bell today (its kind, name and begin
            // time), when it ended at or after its second. Runs are seen in
            // the order they ended, so an earlier one ended earlier still.
            const auto run = latestRun.constFind(RunKey(entry.kind, entry.name, entry.time));
            // The run is rejected only when both moments are valid and it ended before this bell's
            // second, because then it belongs to an earlier ringing with the same key.
            if (run != latestRun.constEnd() &&
                !((*run)->endedAt.isValid() && second.isValid() && (*run)->endedAt < second)) {
                state = kPlayed;
                bell.insert(QStringLiteral("outcome"), (*run)->outcome);
            }
        }
        if (state.isEmpty()) {
            // The bell is neither queued nor played. Its time text is compared with now's as
            // strings: a later time is still to play, an earlier or equal one is counted as not
            // played.
            state = entry.time > nowTime ? kToPlay : kNotPlayed;
            // On a muted day, bells still to come carry the muted note, except bells of the Once
            // kind. The state itself stays "to play".
            if (state == kToPlay && muted && entry.kind != Kind::Once) bell.insert(QStringLiteral("note"), kMutedNote);
        }
        bell.insert(QStringLiteral("state"), state);
        bells.append(bell);
    }
    return bells;
}

QJsonArray Week(Engine& engine)
{
    const QDate today = engine.Edges().clock.Now().date();
    QJsonArray days;
    QJsonArray bells;
    QDate day = today;
    // closeDay captures day and bells by reference. It writes the current day with the bells
    // gathered so far, then empties bells for the next day.
    const auto closeDay = [&] {
        QJsonObject object = DayScheme(engine, day);
        object.insert(QStringLiteral("date"), DateTimeText::DateText(day));
        object.insert(QStringLiteral("weekday"), PlayDate::WeekdayWord(day.dayOfWeek()));
        object.insert(QStringLiteral("bells"), bells);
        days.append(object);
        bells = {};
    };
    for (const ScheduleEntry& entry : BuildWeekSchedule(engine.Rules(), engine.Plans(), today, 7, engine.MutedFrom())) {
        // A day is closed as soon as an entry of a later date arrives. Example: entries on day 0
        // and day 2 close day 0, then an empty day 1, before day 2's bells are gathered.
        while (entry.date > day) {
            closeDay();
            day = day.addDays(1);
        }
        QJsonObject bell = BellJson(entry);
        bell.insert(QStringLiteral("plays"), entry.plays);
        bell.insert(QStringLiteral("music"), entry.music);
        // Mirrors Today: a playing bell's reason becomes "note", and a silent bell's becomes
        // "reason".
        if (!entry.reason.isEmpty()) bell.insert(entry.plays ? QStringLiteral("note") : QStringLiteral("reason"), entry.reason);
        bells.append(bell);
    }
    // Closes the day in progress and any bell-less days that remain, so every date up to today
    // plus six appears.
    while (day < today.addDays(7)) {
        closeDay();
        day = day.addDays(1);
    }
    return days;
}

QJsonArray Changes(ChangeRecorder& changes, const QDate& date)
{
    QJsonArray rows;
    // ChangeRow's origin goes out under the key "from". Rows come in the order OfDay gives them.
    for (const ChangeRow& change : changes.OfDay(date))
        rows.append(QJsonObject{{QStringLiteral("id"), change.id},
                                {QStringLiteral("time"), change.time},
                                {QStringLiteral("who"), change.who},
                                {QStringLiteral("from"), change.origin},
                                {QStringLiteral("what"), change.what},
                                {QStringLiteral("before"), change.before},
                                {QStringLiteral("after"), change.after}});
    return rows;
}

QJsonArray Log(SqliteHelper& store, const QDate& date)
{
    // The date is the half-open range from its midnight to the next midnight. Both ends are moment
    // texts compared with the stored CreateTime text.
    const QString from = DateTimeText::MomentText(QDateTime(date, QTime(0, 0)));
    const QString to = DateTimeText::MomentText(QDateTime(date.addDays(1), QTime(0, 0)));
    const QString columns = QStringLiteral(
        " select l.ID, l.CreateTime, l.PlanType, l.Status, l.PlanName, l.PlayDate, l.BeginTime, l.EndTime, l.MusicUrl ");
    const QString where = QStringLiteral(" where l.CreateTime >= ? and l.CreateTime < ? order by l.CreateTime, l.ID ");
    ResultTable result;
    bool withNotes = true;
    // The first query left-joins the start-notes table, so log rows without a matching note still
    // appear. Only an error naming that missing table falls back to the plain query; every other
    // error is rethrown.
    try {
        result = store.QueryTable(columns + QStringLiteral(", s.StartDelayMs, s.Note from tb_Log l "
                                                           " left join tb_LogStart s on s.LogID = l.ID ") + where,
                                  kDatabasePath, {from, to});
    } catch (const std::exception& error) {
        // A file without the notes' side table still has its log.
        if (!SqliteError::IsMissingTable(error, QStringLiteral("tb_LogStart"))) throw;
        withNotes = false;
        result = store.QueryTable(columns + QStringLiteral(" from tb_Log l ") + where, kDatabasePath, {from, to});
    }
    QJsonArray rows;
    // Rows are ordered by CreateTime, then by ID, so rows with the same time keep their ID order.
    for (; !result.Eof(); result.Next()) {
        QJsonObject row{{QStringLiteral("id"), result.FieldAsString(QStringLiteral("ID")).toLongLong()},
                        {QStringLiteral("time"), result.FieldAsString(QStringLiteral("CreateTime"))},
                        {QStringLiteral("kind"), result.FieldAsString(QStringLiteral("PlanType"))},
                        {QStringLiteral("status"), result.FieldAsString(QStringLiteral("Status"))},
                        {QStringLiteral("name"), result.FieldAsString(QStringLiteral("PlanName"))},
                        {QStringLiteral("playDate"), result.FieldAsString(QStringLiteral("PlayDate"))},
                        {QStringLiteral("beginTime"), result.FieldAsString(QStringLiteral("BeginTime"))},
                        {QStringLiteral("endTime"), result.FieldAsString(QStringLiteral("EndTime"))},
                        {QStringLiteral("music"), result.FieldAsString(QStringLiteral("MusicUrl"))}};
        if (withNotes) {
            const QString delay = result.FieldAsString(QStringLiteral("StartDelayMs"));
            // An empty delay or note, as an unmatched left join gives, leaves the key out instead
            // of writing 0 or an empty text.
            if (!delay.isEmpty()) row.insert(QStringLiteral("startDelayMs"), delay.toLongLong());
            const QString note = result.FieldAsString(QStringLiteral("Note"));
            if (!note.isEmpty()) row.insert(QStringLiteral("note"), note);
        }
        rows.append(row);
    }
    return rows;
}

}  // namespace EngineReport
