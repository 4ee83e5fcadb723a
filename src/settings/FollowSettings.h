#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class IniHelper;

// This computer as a follower of a central jiyind: the settings file's
// [Follow] section.
//   Url=https://centre:8417/  Token= (the token the centre made for it)
//   Group=教学楼  Fingerprint= (the centre's certificate, SHA-256 in hex,
//   pinned on first use when empty)  CaFile= (a CA to check it with instead)
//   WaitSeconds=25 (how long the centre may hold a poll open)
struct FollowSettings {
    QString url;
    QString token;
    QString group;
    QByteArray fingerprint;  // lower-case hex; empty: pin the first one seen
    QString caFile;
    int waitSeconds = kDefaultWaitSeconds;
    // What was not taken as written.
    QStringList problems;

    static constexpr int kDefaultWaitSeconds = 25;
    static constexpr int kMaxWaitSeconds = 55;
    static inline const QString kSection = QStringLiteral("Follow");

    // Whether this computer follows a centre (a URL and a token are set and
    // readable).
    bool Following() const { return !url.isEmpty() && !token.isEmpty(); }

    static FollowSettings Read(const IniHelper& ini);
    // Keeps the certificate seen first; false when the file was not written.
    static bool WriteFingerprint(const IniHelper& ini, const QByteArray& fingerprint);
    // Sets this computer to follow (or, with an empty URL, to stop); the
    // fingerprint is cleared so the new centre's is pinned when first seen.
    static bool WriteFollow(const IniHelper& ini, const QString& url, const QString& token, const QString& group);
    // Why `url` cannot be followed (empty when it can): an https:// address.
    static QString UrlRefusal(const QString& url);
};
