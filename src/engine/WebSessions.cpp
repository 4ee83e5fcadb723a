/*
 * Keeps sign-in tokens and each address's failed attempts in two hashes, timed on the clock's
 * monotonic milliseconds. Open and Failed first prune what has ended through Forget, while Valid
 * drops only the ended token it finds. A failure is appended to its address's deque and those
 * older than the window are dropped; reaching kMaxFailures sets blockedUntil and empties the
 * deque.
 */
#include "WebSessions.h"

#include "Clock.h"

#include <QRandomGenerator>
#include <algorithm>
#include <iterator>

QString WebSessions::Open(const QString& account, const QString& hash)
{
    const qint64 now = clock_.MonotonicMs();
    Forget(now);
    QByteArray bits(32, '\0');
    // 32 bytes from the system generator become 64 hex characters.
    QRandomGenerator::system()->generate(bits.begin(), bits.end());
    const QString token = QString::fromLatin1(bits.toHex());
    tokens_.insert(token, Session{account, hash, now + kLifetimeMs});
    return token;
}

const WebSessions::Session* WebSessions::Valid(const QString& token)
{
    const auto found = tokens_.constFind(token);
    // An empty token is never a session.
    if (token.isEmpty() || found == tokens_.constEnd()) return nullptr;
    // Valid while now is before endsAt; at endsAt itself it has ended, as in Forget's <= test.
    if (clock_.MonotonicMs() < found->endsAt) return &*found;
    tokens_.erase(found);
    return nullptr;
}

void WebSessions::Close(const QString& token) { tokens_.remove(token); }

bool WebSessions::Blocked(const QString& address)
{
    const auto found = failures_.constFind(address);
    return found != failures_.constEnd() && clock_.MonotonicMs() < found->blockedUntil;
}

void WebSessions::Failed(const QString& address)
{
    const qint64 now = clock_.MonotonicMs();
    Forget(now);
    Attempts& attempts = failures_[address];
    // For example, failures at 0, 10, 20 and 30 s and now 61 s: the one at 0 is a full window old
    // and goes, leaving four, so no block.
    attempts.failures.push_back(now);
    while (!attempts.failures.empty() && attempts.failures.front() <= now - kWindowMs) attempts.failures.pop_front();
    if (static_cast<int>(attempts.failures.size()) >= kMaxFailures) {
        attempts.blockedUntil = now + kBlockMs;
        // Emptied, so that after the block a fresh kMaxFailures failures are needed.
        attempts.failures.clear();
    }
}

int WebSessions::BlockedForSeconds(const QString& address) const
{
    const qint64 left = failures_.value(address).blockedUntil - clock_.MonotonicMs();
    // Rounded up, so 1500 ms left gives 2; at or past the end, or for an unknown address whose
    // blockedUntil is 0, it still gives 1.
    return static_cast<int>(std::max<qint64>(1, (left + 999) / 1000));
}

void WebSessions::Forget(qint64 now)
{
    // Ended tokens and stale attempts go, so neither list grows for ever.
    for (auto it = tokens_.begin(); it != tokens_.end();) it = it->endsAt <= now ? tokens_.erase(it) : std::next(it);
    for (auto it = failures_.begin(); it != failures_.end();) {
        // An address goes only once its block is over and its newest failure lies outside the
        // window.
        const bool stale = it->blockedUntil <= now && (it->failures.empty() || it->failures.back() <= now - kWindowMs);
        it = stale ? failures_.erase(it) : std::next(it);
    }
}
