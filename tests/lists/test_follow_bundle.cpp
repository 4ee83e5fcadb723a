// A centre's bundle for one group, read from one store and written into
// another as a follower does: what each group gets, music named by hash,
// and what a bundle may not carry into a follower's database.
#include "FollowBundle.h"
#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reads rows through the open store; the column count is not known here, so each row reads fields
// until FieldAsString throws, and that exception ends the row.
QString Rows(SqliteHelper& store, const QString& sql)
{
    ResultTable table = store.QueryTable(sql, kDatabasePath);
    QStringList lines;
    while (!table.Eof()) {
        QStringList cells;
        for (int column = 0;; ++column) {
            try {
                cells << table.FieldAsString(column);
            } catch (const std::exception&) {
                break;
            }
        }
        lines << cells.join(QLatin1Char('|'));
        table.Next();
    }
    return lines.join(QLatin1Char('\n'));
}

class FollowBundleTest : public ::testing::Test {
protected:
    // The centre builds bundles from its store; the follower writes them into its own.
    TestDatabase centre, follower;
    QTemporaryDir files;
    // Shared hash cache, so hashes.Of(bell) later gives the same hash the bundle used.
    FollowBundle::HashCache hashes;
    QString bell, folder;

    void SetUp() override
    {
        // A bell file whose bytes only need to give a stable hash.
        bell = files.path() + QStringLiteral("/上课铃.mp3");
        QFile file(bell);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3 not really music, but bytes with a hash");
        file.close();
        // A folder of two songs, used as one plan's music.
        folder = files.path() + QStringLiteral("/课间音乐");
        QDir().mkpath(folder);
        for (const char* name : {"a.mp3", "b.mp3"}) {
            QFile song(folder + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(song.open(QIODevice::WriteOnly));
            song.write(QByteArray("song ") + name);
        }
        // Plan 1 (上课) has an empty group and plan 3 (课间) has no group row; plan 2 (宿舍熄灯) belongs
        // to 宿舍楼 and is the only plan with an output row, whose chime is the bell file; plan 1 is
        // in scheme 冬季.
        centre.store.ExecuteTransaction(kDatabasePath, {
            {QStringLiteral("insert into tb_Plan (ID, PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) "
                            "values (1, '每天定时播放', '已启用', '上课', '每天', '08:00:00', '08:00:10', ?, '不限制', '不限制')"), {bell}},
            {QStringLiteral("insert into tb_Plan (ID, PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) "
                            "values (2, '每天定时播放', '已启用', '宿舍熄灯', '每天', '22:00:00', '22:00:10', ?, '不限制', '不限制')"), {bell}},
            {QStringLiteral("insert into tb_Plan (ID, PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) "
                            "values (3, '每天定时播放', '已启用', '课间', '每天', '08:45:00', '08:55:00', ?, '不限制', '不限制')"), {folder}},
            {QStringLiteral("insert into tb_PlanOutput (PlanID, Output, Channel, FadeOutSeconds, Chime) values (2, 'dorm', '', '', ?)"), {bell}},
            {QStringLiteral("insert into tb_PlanScheme (PlanID, SchemeName, Rotation, AnchorDate) values (1, '冬季', '', '')"), {}},
            {QStringLiteral("insert into tb_Scheme (SchemeName, Note, IsDefault) values ('冬季', '', '是')"), {}},
            {QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values ('元旦', '已启用', '2027-01-01', '2027-01-01')"), {}},
            {QStringLiteral("insert into tb_PlanGroup (PlanID, Groups) values (2, '宿舍楼')"), {}},
            {QStringLiteral("insert into tb_PlanGroup (PlanID, Groups) values (1, '')"), {}},
        });
    }

    // Parses a built bundle back as a follower would; a refusal is flagged without stopping the
    // test.
    FollowBundle::Parsed Parsed(const FollowBundle::Built& built)
    {
        FollowBundle::Parsed parsed;
        QString problem;
        EXPECT_TRUE(FollowBundle::Parse(built.content, &parsed, &problem)) << problem.toStdString();
        return parsed;
    }
};

// Each group gets the plans for it (and all groups' plans) with their side
// rows; the music by hash, a folder as its files; written into the
// follower's store, the lists are the centre's with this computer's copies.
TEST_F(FollowBundleTest, EachGroupGetsItsPlansAndTheFollowerWritesThemWithItsOwnCopies)
{
    // Both groups are built from the same store: 教学楼 gets plans 1 and 3, which are for every
    // group, and 宿舍楼 gets plan 2 as well.
    const FollowBundle::Built teaching = FollowBundle::Build(centre.store, QStringLiteral("教学楼"), {}, hashes);
    const FollowBundle::Built dorm = FollowBundle::Build(centre.store, QStringLiteral("宿舍楼"), {}, hashes);
    EXPECT_NE(teaching.hash, dorm.hash);
    // Building the same group again from unchanged lists gives the same hash.
    EXPECT_EQ(teaching.hash, FollowBundle::Build(centre.store, QStringLiteral("教学楼"), {}, hashes).hash) << "the same lists, the same version";
    EXPECT_TRUE(teaching.problems.isEmpty()) << teaching.problems.join(QLatin1Char(';')).toStdString();
    // Three files: the bell and the folder's two songs, each by its hash.
    EXPECT_EQ(teaching.files.size(), 3);
    // Files are keyed by content hash and map back to the centre's path.
    EXPECT_EQ(teaching.files.value(hashes.Of(bell)), bell);

    const auto write = [&](const FollowBundle::Built& built) {
        // ApplyStatements turns a parsed bundle into SQL for the follower; the two mappers give
        // this computer's path for a music hash and for a folder key, here both from the first 8
        // characters.
        const std::vector<SqlStatement> statements = FollowBundle::ApplyStatements(
            Parsed(built), [](const QString& sha) { return QStringLiteral("/copies/") + sha.left(8); },
            [](const QString& key) { return QStringLiteral("/folders/") + key.left(8); });
        // The statements run as one transaction.
        follower.store.ExecuteTransaction(kDatabasePath, statements);
    };
    write(teaching);
    const QString bellCopy = QStringLiteral("/copies/") + hashes.Of(bell).left(8);
    // Plan 2 is absent; plan 1's bell became its copy path, and plan 3's folder became the folder
    // path whose key begins with the hex SHA-256 of the cleaned folder path.
    EXPECT_EQ(Rows(follower.store, QStringLiteral("select ID, PlanName, MusicUrl from tb_Plan order by ID")),
              QStringLiteral("1|上课|%1\n3|课间|/folders/").arg(bellCopy) +
                  QString::fromLatin1(QCryptographicHash::hash(QDir::cleanPath(folder).toUtf8(), QCryptographicHash::Sha256).toHex().left(8)));
    // Plan 1's scheme link comes along with the plan.
    EXPECT_EQ(Rows(follower.store, QStringLiteral("select PlanID, SchemeName from tb_PlanScheme")), QStringLiteral("1|冬季"));
    EXPECT_EQ(Rows(follower.store, QStringLiteral("select count(*) from tb_PlanOutput")), QStringLiteral("0")) << "the dorm plan's output stays out";
    EXPECT_EQ(Rows(follower.store, QStringLiteral("select HolidayName from tb_Holiday")), QStringLiteral("元旦"));

    // The dorm's bundle replaces every row: its plan and its chime's copy.
    write(dorm);
    EXPECT_EQ(Rows(follower.store, QStringLiteral("select ID, PlanName from tb_Plan order by ID")), QStringLiteral("1|上课\n2|宿舍熄灯\n3|课间"));
    // Plan 2's output chime is rewritten to the same bell copy as plan 1's music.
    EXPECT_EQ(Rows(follower.store, QStringLiteral("select PlanID, Output, Chime from tb_PlanOutput")), QStringLiteral("2|dorm|") + bellCopy);
}

// A bundle is data, never SQL: only the known tables and columns, rows of
// texts, and music it lists. Each broken bundle is refused whole.
TEST_F(FollowBundleTest, ABundleCarriesOnlyKnownTablesColumnsAndListedMusicAsATable)
{
    // A valid bundle, changed one piece at a time by the cases below.
    const QJsonObject good = FollowBundle::Build(centre.store, QStringLiteral("教学楼"), {}, hashes).content;
    // Copies the bundle and lets a change act on its tables object.
    const auto tables = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject content = good, all = good.value(QStringLiteral("tables")).toObject();
        change(all);
        content.insert(QStringLiteral("tables"), all);
        return content;
    };
    // The same, narrowed to the tb_Plan table inside tables.
    const auto planTable = [&](const std::function<void(QJsonObject&)>& change) {
        return tables([&](QJsonObject& all) {
            QJsonObject plan = all.value(QStringLiteral("tb_Plan")).toObject();
            change(plan);
            all.insert(QStringLiteral("tb_Plan"), plan);
        });
    };
    // 64 hex characters, the length of a SHA-256 hex digest, but listed by no file entry.
    const QString someHash(64, QLatin1Char('a'));
    struct Case {
        const char* name;
        QJsonObject content;
        QString said;
    };
    QJsonObject otherFormat = good;
    otherFormat.insert(QStringLiteral("format"), 2);
    QJsonObject badFile = good;
    badFile.insert(QStringLiteral("files"), QJsonObject{{QStringLiteral("../../etc/passwd"), QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("size"), 1}}}});
    // Each case breaks one rule: the format number, the presence of the plan table, a table
    // outside the known ones, column names that are not known or repeat, a row shorter than the
    // columns, a value that is an object, music no file entry lists, and a file entry keyed by a
    // path instead of a hash.
    const std::vector<Case> cases{
        {"another format", otherFormat, QStringLiteral("格式版本不符")},
        {"no plan table", tables([](QJsonObject& all) { all.remove(QStringLiteral("tb_Plan")); }), QStringLiteral("没有计划表")},
        {"a table of the log", tables([](QJsonObject& all) { all.insert(QStringLiteral("tb_Log"), QJsonObject{}); }), QStringLiteral("未知的表 tb_Log")},
        {"a column that is SQL", planTable([](QJsonObject& plan) {
             QJsonArray columns = plan.value(QStringLiteral("columns")).toArray();
             // A column name carrying SQL text is refused as an invalid column.
             columns[1] = QStringLiteral("PlanType) select 1; drop table tb_Log; --");
             plan.insert(QStringLiteral("columns"), columns);
         }), QStringLiteral("tb_Plan 的列无效")},
        {"a column twice", planTable([](QJsonObject& plan) {
             QJsonArray columns = plan.value(QStringLiteral("columns")).toArray();
             columns[1] = QStringLiteral("ID");
             plan.insert(QStringLiteral("columns"), columns);
         }), QStringLiteral("tb_Plan 的列无效")},
        {"a short row", planTable([](QJsonObject& plan) {
             QJsonArray rows = plan.value(QStringLiteral("rows")).toArray();
             QJsonArray row = rows[0].toArray();
             // One value fewer than there are columns.
             row.removeLast();
             rows[0] = row;
             plan.insert(QStringLiteral("rows"), rows);
         }), QStringLiteral("tb_Plan 的行无效")},
        {"a value that is no text", planTable([](QJsonObject& plan) {
             QJsonArray rows = plan.value(QStringLiteral("rows")).toArray();
             QJsonArray row = rows[0].toArray();
             // An object where text is expected.
             row[3] = QJsonObject{};
             rows[0] = row;
             plan.insert(QStringLiteral("rows"), rows);
         }), QStringLiteral("tb_Plan 的值无效")},
        {"music it does not list", planTable([&](QJsonObject& plan) {
             QJsonArray rows = plan.value(QStringLiteral("rows")).toArray();
             QJsonArray row = rows[0].toArray();
             // Points a music value at a hash that no file entry lists.
             row[7] = FollowBundle::kMusicPrefix + someHash;
             rows[0] = row;
             plan.insert(QStringLiteral("rows"), rows);
         }), QStringLiteral("计划的音乐未列出")},
        {"a file named by a path", badFile, QStringLiteral("音乐文件条目无效")},
    };
    for (const Case& c : cases) {
        FollowBundle::Parsed parsed;
        QString problem;
        // Parse refuses the whole bundle and says why in problem.
        EXPECT_FALSE(FollowBundle::Parse(c.content, &parsed, &problem)) << c.name;
        EXPECT_TRUE(problem.contains(c.said)) << c.name << ": " << problem.toStdString();
    }
    // What a file says its name is never leaves its folder.
    QJsonObject sneaky = good;
    QJsonObject files = good.value(QStringLiteral("files")).toObject();
    const QString first = files.begin().key();
    // Keeps the key of a real entry but gives its name parent-folder steps.
    files.insert(first, QJsonObject{{QStringLiteral("name"), QStringLiteral("../../../Data.dll")}, {QStringLiteral("size"), 3}});
    sneaky.insert(QStringLiteral("files"), files);
    FollowBundle::Parsed parsed;
    QString problem;
    ASSERT_TRUE(FollowBundle::Parse(sneaky, &parsed, &problem)) << problem.toStdString();
    // Only the last part of the name is kept.
    EXPECT_EQ(parsed.fileNames.value(first), QStringLiteral("Data.dll"));
}

}  // namespace
