#pragma once

#include "PlanRule.h"
#include "Words.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The plan as the editor's controls hold it, before the checks.
struct PlanInput {
    QString name;
    QString musicUrl;
    QString beginTime;  // "HH:mm:ss" from the three begin combos
    QString endTime;
    bool limit = false;
    QDate limitBegin;
    QDate limitEnd;
    // A spoken plan: its text and how many times it is said.
    bool spoken = false;
    QString speechText;
    int speechRepeat = 1;
};

// A checked plan: the texts written into tb_Plan.
struct PlanValues {
    QString planName;
    QString playDate;
    QString beginTime;
    QString endTime;
    QString musicUrl;
    QString limitBeginDate;
    QString limitEndDate;
    // The plan's output (tb_PlanOutput); all default: no output row.
    QString output;
    QString channel = Channel::Both;
    QString fadeOutSeconds = QStringLiteral("0");
    QString chime;
    // tb_PlanSpeech: the text a spoken plan says; empty for a music plan.
    QString speechText;
    int speechRepeat = 1;
    // tb_PlanScheme: the timetable and rotation; all empty: no row.
    QString scheme;
    QString rotation;        // "单周", "双周", "4周第2周"; empty: every week
    QString rotationAnchor;  // yyyy-MM-dd; empty: the school's first week
    bool HasSchemeRow() const { return !scheme.isEmpty() || !rotation.isEmpty() || !rotationAnchor.isEmpty(); }
    bool HasDefaultOutput() const
    {
        return output.isEmpty() && (channel.isEmpty() || channel == Channel::Both) &&
               fadeOutSeconds.toLongLong() <= 0 && chime.isEmpty();
    }
};

// The values as the row they are stored as (kind and status aside), for
// the plan rule.
PlanRow RowOf(const PlanValues& values);
// A stored (or imported) row as values to write again.
PlanValues ValuesOfRow(const PlanRow& row);

// The outcome of a check: the status line text, and which field to focus.
struct CheckFailure {
    QString message;
    enum class Field { None, Name, Music } focus = Field::None;
};

// What a spoken plan keeps as its music: a short text that names it as
// spoken, shown as its content in the lists (and by copies that do not
// know spoken plans, harmlessly).
QString SpeechMarker(const QString& text);
constexpr int kMaxSpeechChars = PlanRule::kMaxSpeechChars;

// "持续时长: 01:30:15", or the message that the end must come later.
QString PlanDurationText(const QString& beginTime, const QString& endTime);

// Files dropped onto an editor, in drop order: each name ending in ".mp3"
// (any case) becomes the music path, the last one winning; the first other
// file stops the scan. Gives the status line text ("" or the refusal).
QString TakeDroppedMusic(const QStringList& paths, QString& musicUrl);
