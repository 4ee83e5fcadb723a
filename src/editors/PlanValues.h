#pragma once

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
    bool HasDefaultOutput() const
    {
        return output.isEmpty() && (channel.isEmpty() || channel == Channel::Both) &&
               fadeOutSeconds.toLongLong() <= 0 && chime.isEmpty();
    }
};

// The outcome of a check: the status line text, and which field to focus.
struct CheckFailure {
    QString message;
    enum class Field { None, Name, Music } focus = Field::None;
};

// "持续时长: 01:30:15", or the message that the end must come later.
QString PlanDurationText(const QString& beginTime, const QString& endTime);

// Files dropped onto an editor, in drop order: each name ending in ".mp3"
// (any case) becomes the music path, the last one winning; the first other
// file stops the scan. Gives the status line text ("" or the refusal).
QString TakeDroppedMusic(const QStringList& paths, QString& musicUrl);
