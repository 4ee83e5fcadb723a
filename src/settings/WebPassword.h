#pragma once

#include <QString>

// The web page's password as the settings file keeps it: a salted slow hash
// (PBKDF2-HMAC-SHA256), never the password itself.
// Stored form: "pbkdf2-sha256$<rounds>$<salt, base64>$<hash, base64>".
namespace WebPassword {

constexpr int kRounds = 120000;
// The shortest password taken.
constexpr int kMinLength = 6;

// A new stored form for `password`, with a fresh random salt.
QString Hash(const QString& password);
// Whether `password` is the one `stored` was made from; false for a stored
// text that is not in the form above.
bool Matches(const QString& password, const QString& stored);
// Why a new password is refused ("" when it is fine).
QString Refusal(const QString& password);

}  // namespace WebPassword
