#pragma once

#include <QString>
#include <optional>
#include <vector>

class IniHelper;

// The web page's accounts, kept in the settings file beside the page's
// other settings: `admin` is the password of [Web] PasswordHash (the one the
// settings dialog and `jiyinctl web-password` set), always 管理员; every
// other account is a line of [WebUsers], "NAME=ROLE,HASH" (the hash in
// WebPassword's form). A removed account's line is left empty. Names are
// matched without regard to case, as the file's keys are.
struct WebAccount {
    QString name;
    QString role;
    QString hash;
};

namespace WebAccounts {

inline const QString kAdmin = QStringLiteral("admin");
inline const QString kSection = QStringLiteral("WebUsers");

// The roles, from most to least allowed.
inline const QString kManager = QStringLiteral("管理员");  // everything
inline const QString kDuty = QStringLiteral("值班");      // view, ring, stop, mute, emergency
inline const QString kViewer = QStringLiteral("查看");    // view only

// 3 for 管理员, 2 for 值班, 1 for 查看, 0 for anything else.
int Rank(const QString& role);
// The role a word names ("管理员", "admin"; "值班", "duty"; "查看",
// "viewer"); empty for none.
QString RoleOf(const QString& word);
// Why a name cannot be an account's ("" when it can): 1 to 32 letters,
// digits, "_", "-" or ".".
QString NameRefusal(const QString& name);

// Every account with a password, admin first, then by name.
std::vector<WebAccount> Read(const IniHelper& ini);
std::optional<WebAccount> Find(const IniHelper& ini, const QString& name);
// Adds or changes an account (admin keeps its role); false when the file
// could not be written.
bool Write(const IniHelper& ini, const WebAccount& account);
// Removes an account other than admin; false when the file could not be
// written.
bool Remove(const IniHelper& ini, const QString& name);

// The first of `accounts` of that name (any case).
std::optional<WebAccount> FindIn(const std::vector<WebAccount>& accounts, const QString& name);

}  // namespace WebAccounts

// The accounts as the settings file holds them, read again only when the
// file was replaced or changed since (every write replaces it), so that a
// request costs one stat of it, not a read.
class WebAccountCache {
public:
    explicit WebAccountCache(const IniHelper& ini) : ini_(ini) {}
    const std::vector<WebAccount>& Get();

private:
    const IniHelper& ini_;
    std::vector<WebAccount> accounts_;
    struct Stamp {
        quint64 inode = 0;
        qint64 size = -1, seconds = 0, nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stamp_;
};
