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

    // A new token: 256 random bits, hex.
    QString Open();
    bool Valid(const QString& token);
    void Close(const QString& token);
    // Every token ends (the password was changed).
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
    QHash<QString, qint64> tokens_;  // token -> when it ends
    struct Attempts {
        std::deque<qint64> failures;  // within the last kWindowMs
        qint64 blockedUntil = 0;
    };
    QHash<QString, Attempts> failures_;
};
