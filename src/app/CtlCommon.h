#pragma once

#include "IniHelper.h"

#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QList>

// What the commands of jiyinctl share: exit codes, messages, a secret read
// from standard input, and calls to the folder's engine.
namespace Ctl {

enum Exit { kOk = 0, kError = 1, kNoEngine = 2 };
constexpr int kCallTimeoutMs = 5000;

void Err(const QString& text);
void Out(const QString& text);
// One line from standard input; on a terminal, asked without echo.
QString ReadSecretLine(const char* prompt);
// A new password, asked twice on a terminal; empty (told why) when refused.
QString ReadNewPassword(const char* prompt);
// Standard input, whole, as UTF-8.
QString ReadAllInput();

// The settings file of this program's Data folder, and its path as shown.
IniHelper Settings();
QString FileOf(const IniHelper& ini);

// A call to the engine of this program's Data folder. Without one (or
// without a bus) `exit` gets kNoEngine, told on stderr; an error reply
// gets kError, told too; else the reply.
struct Call {
    QDBusMessage reply;
    int exit = kOk;
};
// Changes can wait on a locked file: a longer wait than a report's.
constexpr int kEditTimeoutMs = 30000;
Call CallEngine(const QString& method, const QList<QVariant>& args = {}, int timeoutMs = kCallTimeoutMs);
// Tells the folder's engine, when one runs, that the settings file changed
// (`what` recorded as this user's change from jiyinctl); silent otherwise.
void TellSettingsSaved(const QString& what, const QString& before, const QString& after);

}  // namespace Ctl
