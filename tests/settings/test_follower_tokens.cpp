// The followers' tokens: made at random, kept only as hashes, each taken
// for its own follower alone, and worthless once the follower is removed.
#include "FollowerTokens.h"
#include "IniHelper.h"
#include "TestDatabase.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(FollowerTokens, EachTokenIsItsFollowersAloneAndOnlyItsHashIsKeptAsATable)
{
    TestDatabase db;
    IniHelper ini{db.ProgramDir()};
    // Two tokens made one after the other must differ.
    const QString teaching = FollowerTokens::MakeToken(), dorm = FollowerTokens::MakeToken();
    EXPECT_EQ(teaching.size(), 43);
    EXPECT_NE(teaching, dorm);
    ASSERT_TRUE(FollowerTokens::Write(ini, {QStringLiteral("jxl-1"), QStringLiteral("教学楼"), FollowerTokens::HashOf(teaching)}));
    ASSERT_TRUE(FollowerTokens::Write(ini, {QStringLiteral("ssl-1"), QStringLiteral("宿舍楼"), FollowerTokens::HashOf(dorm)}));
    // The config file is read raw to check that neither token's text appears anywhere in it.
    QFile file(ini.FilePath(IniHelper::kConfigFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains(teaching.toLatin1()) || stored.contains(dorm.toLatin1())) << "only hashes are kept";

    struct Case {
        const char* what;
        QString token;
        QString follower;  // empty: refused
    } cases[] = {
        {"the teaching building's", teaching, QStringLiteral("jxl-1")},
        {"the dormitory's", dorm, QStringLiteral("ssl-1")},
        {"one character off", teaching.left(42) + (teaching.endsWith(QLatin1Char('A')) ? QLatin1Char('B') : QLatin1Char('A')), QString()},
        {"empty", QString(), QString()},
        {"the stored hash itself", QString::fromLatin1(FollowerTokens::HashOf(teaching)), QString()},
    };
    const std::vector<Follower> followers = FollowerTokens::Read(ini);
    ASSERT_EQ(followers.size(), 2u);
    for (const Case& c : cases) {
        const auto found = FollowerTokens::Verify(followers, c.token);
        EXPECT_EQ(found ? found->name : QString(), c.follower) << c.what;
    }
    EXPECT_EQ(FollowerTokens::Verify(followers, dorm)->group, QStringLiteral("宿舍楼"));
    // Once jxl-1 is removed, Read no longer returns it, so its token fails while the dormitory's
    // still passes.
    ASSERT_TRUE(FollowerTokens::Remove(ini, QStringLiteral("jxl-1")));
    EXPECT_FALSE(FollowerTokens::Verify(FollowerTokens::Read(ini), teaching)) << "revoked";
    EXPECT_TRUE(FollowerTokens::Verify(FollowerTokens::Read(ini), dorm));

    QSet<QString> many;
    // A thousand tokens without a single repeat.
    for (int i = 0; i < 1000; ++i) many.insert(FollowerTokens::MakeToken());
    EXPECT_EQ(many.size(), 1000);
    // Empty, a comma, an equals sign, a line break and 33 characters each get a non-empty refusal.
    for (const QString& bad : {QString(), QStringLiteral("a,b"), QStringLiteral("a=b"), QStringLiteral("教\n学楼"), QString(33, QLatin1Char('x'))})
        EXPECT_FALSE(FollowerTokens::GroupRefusal(bad).isEmpty()) << bad.toStdString();
}

}  // namespace
