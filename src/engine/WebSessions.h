#pragma once

#include <QHash>
#include <QString>
#include <deque>

class Clock;

// Who is signed in to the web page: random tokens that last kLifetimeMs,
// and the sign-in attempts of each address, so that guessing the password
// is slowed down (kMaxFailures failures within kWindowMs block that address
// for kBlockMs). Times on the clock's monotonic milliseconds.
class WebSessions {
public:
    explicit WebSessions(const Clock& clock) : clock_(clock) {}

    // What a token was opened for: the account and the password hash it
    // signed in with (a session lasts while the account keeps that hash).
    struct Session {
        QString account;
        QString hash;
        qint64 endsAt = 0;
    };
    // A new token: 256 random bits, hex.
    QString Open(const QString& account, const QString& hash);
    // The token's session while it lasts; null otherwise.
    const Session* Valid(const QString& token);
    void Close(const QString& token);
    // Every token ends.
    void CloseAll() { tokens_.clear(); }

    // Whether this address may try to sign in now.
    bool Blocked(const QString& address);
    void Failed(const QString& address);
    void Succeeded(const QString& address) { failures_.remove(address); }
    // Seconds until a blocked address may try again (at least 1).
    int BlockedForSeconds(const QString& address) const;

    static constexpr qint64 kLifetimeMs = 12LL * 3600 * 1000;
    static constexpr int kMaxFailures = 5;
    static constexpr qint64 kWindowMs = 60000;
    static constexpr qint64 kBlockMs = 60000;

private:
    void Forget(qint64 now);

    const Clock& clock_;
    QHash<QString, Session> tokens_;
    struct Attempts {
        std::deque<qint64> failures;  // within the last kWindowMs
        qint64 blockedUntil = 0;
    };
    QHash<QString, Attempts> failures_;
};
