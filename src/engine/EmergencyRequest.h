#pragma once

#include <QString>
#include <QStringList>

class PlanBook;

// 紧急广播 as asked: why it cannot start (empty when it can), checked before
// anything that plays is cut. Exactly one of `text` (said, at most
// PlanRule::kMaxSpeechChars characters, when the engine can speak) and
// `file` (an MP3 or WAV that can be read), `times` 1 to 99.
QString EmergencyRefusal(const QString& text, const QString& file, int times, bool canSpeak);
// The outputs a broadcast plays on: every output an enabled plan rings on,
// the default output ("") first, since its entry is the one logged.
QStringList BroadcastOutputs(const PlanBook& plans);
