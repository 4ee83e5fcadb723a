#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class IniHelper;

// The followers a central jiyind serves: other buildings' bell computers
// that take their group's timetable from it. Each has a name, the group it
// follows (教学楼, 宿舍楼…) and a token of its own, made here and shown once;
// the settings file keeps only the token's SHA-256, in [Followers] as
// "NAME=GROUP,HASH" (a removed follower's line is left empty). A token is
// 32 random bytes, so a fast hash is enough to keep it from being read back,
// and checking one costs a hash, not a key stretch.
struct Follower {
    QString name;
    QString group;
    QByteArray tokenHash;  // hex
};

namespace FollowerTokens {

inline const QString kSection = QStringLiteral("Followers");

// A new token: 32 bytes from the system's random source, base64url.
QString MakeToken();
QByteArray HashOf(const QString& token);
// Why a group's name cannot be used ("" when it can): 1 to 32 characters,
// no "," "=" or line break.
QString GroupRefusal(const QString& group);

// Every follower, by name.
std::vector<Follower> Read(const IniHelper& ini);
std::optional<Follower> Find(const IniHelper& ini, const QString& name);
// Adds or replaces a follower; false when the file could not be written.
bool Write(const IniHelper& ini, const Follower& follower);
// Revokes a follower's token; false when the file could not be written.
bool Remove(const IniHelper& ini, const QString& name);
// The follower the token belongs to; none for an unknown or revoked one.
// Every stored hash is compared, in constant time each.
std::optional<Follower> Verify(const std::vector<Follower>& followers, const QString& token);

}  // namespace FollowerTokens
