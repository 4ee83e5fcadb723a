/*
 * Exercises SqliteHelper against the file a TestDatabase sets up, passing the database as the
 * relative path kDatabasePath. Statements go in through ExecuteSql, ExecuteTransaction, QueryTable
 * and QueryHasRows, and query results come back as a ResultTable cursor read by field name.
 * QueryTable reports failure by throwing SqliteError; the Thrown and Shown helpers turn that into
 * its Detail() or Text(). ExecuteSql returns false for a failed statement and records the shown
 * text in db.boxes, but it throws when the file cannot be opened. Some tests open a second raw
 * sqlite3 connection to hold locks, and the last group checks which key form CipherKey hands the
 * library.
 */
#include "CipherKey.h"
#include "SqliteError.h"
#include "TestDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include <sqlite3.h>

namespace {

// Nine placeholders in column order, filled positionally by Plan. SqlLines ends each line with
// \r\n, as the quoted statement in the syntax-error text shows.
const QString kInsertPlan = SqlLines({
    QStringLiteral("insert into tb_Plan"),
    QStringLiteral("(PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
    QStringLiteral("values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
});

// Gives the nine values in kInsertPlan's column order; only PlanName and MusicUrl vary. A null
// QVariant for `music` stores NULL, which FieldAsString later reads back as an empty string.
SqlParams Plan(const QString& name, const QVariant& music = QStringLiteral("/music/a.mp3"))
{
    return {QStringLiteral("每天定时播放"), QStringLiteral("已启用"), name, QStringLiteral("每天"),
            QStringLiteral("08:00:00"), QStringLiteral("08:05:00"), music, QStringLiteral("不限制"),
            QStringLiteral("不限制")};
}

// The store's detailed text of the failure a call throws.
QString Thrown(const std::function<void()>& call)
{
    try {
        call();
    } catch (const SqliteError& error) {
        return error.Detail();
    }
    // A call that returns normally gives this marker, so an EXPECT_EQ against an error text fails
    // and prints it. Exceptions other than SqliteError are not caught and reach gtest.
    return QStringLiteral("<nothing thrown>");
}

// What the user is shown of it.
QString Shown(const std::function<void()>& call)
{
    try {
        call();
    } catch (const SqliteError& error) {
        return error.Text();
    }
    return QStringLiteral("<nothing thrown>");
}

// Every test gets a fresh TestDatabase. `store` binds to db.store, so it must stay declared after
// `db`, because members are initialised in declaration order.
class StoreTest : public ::testing::Test {
protected:
    TestDatabase db;
    SqliteHelper& store = db.store;

    // Counts by fetching every row rather than with count(*); a failing query throws out of the
    // test.
    int PlanCount() { return store.QueryTable(QStringLiteral("select * from tb_Plan"), kDatabasePath).RowCount(); }
};

TEST_F(StoreTest, AppRelativePathJoinsTheProgramDirectoryAndAcceptsBackslashes)
{
    SqliteHelper helper(QStringLiteral("/opt/jiyin"), "k", db.boxes);
    // Backslashes become slashes and exactly one separator joins the parts: "/opt/jiyin" with
    // "Data\\Data.dll" gives "/opt/jiyin/Data/Data.dll", and a trailing slash on the directory is
    // not doubled.
    EXPECT_EQ(helper.AppRelativePath(QStringLiteral("Data\\Data.dll")), QStringLiteral("/opt/jiyin/Data/Data.dll"));
    SqliteHelper slashed(QStringLiteral("/opt/jiyin/"), "k", db.boxes);
    EXPECT_EQ(slashed.AppRelativePath(QStringLiteral("Data/Config.ini")), QStringLiteral("/opt/jiyin/Data/Config.ini"));
}

TEST_F(StoreTest, ValuesRoundTripAsTextWithIdAsDecimalAndNullAsEmpty)
{
    // Parameters are bound, not spliced into the text, so the apostrophe and the SQL-looking name
    // below are stored verbatim and tb_Plan survives.
    ASSERT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("Tom's 早操音乐"))));
    ASSERT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("x'); drop table tb_Plan; --"), QVariant())));

    // Ordering by ID makes the first row the one with ID 1.
    ResultTable table = store.QueryTable(SqlLines({QStringLiteral("select * from tb_Plan"), QStringLiteral("order by ID")}),
                                         kDatabasePath);
    ASSERT_EQ(table.RowCount(), 2u);
    // Field lookup ignores case ("id", "PLANTYPE"), and the integer ID comes back as decimal text.
    EXPECT_EQ(table.FieldAsString(QStringLiteral("id")), QStringLiteral("1"));
    EXPECT_EQ(table.FieldAsString(QStringLiteral("PlanName")), QStringLiteral("Tom's 早操音乐"));
    EXPECT_EQ(table.FieldAsString(QStringLiteral("PLANTYPE")), QStringLiteral("每天定时播放"));
    EXPECT_TRUE(table.Next());
    EXPECT_EQ(table.FieldAsString(QStringLiteral("ID")), QStringLiteral("2"));
    EXPECT_EQ(table.FieldAsString(QStringLiteral("PlanName")), QStringLiteral("x'); drop table tb_Plan; --"));
    EXPECT_EQ(table.FieldAsString(QStringLiteral("MusicUrl")), QString());
    // Next returns true when it steps off the last row onto Eof, and false only once the cursor is
    // already at Eof.
    EXPECT_TRUE(table.Next());
    EXPECT_TRUE(table.Eof());
    EXPECT_FALSE(table.Next());
    // Reading at Eof and naming an unknown column throw different details.
    EXPECT_EQ(Thrown([&] { table.FieldAsString(QStringLiteral("ID")); }), QStringLiteral("Table is at End of File"));
    EXPECT_EQ(Thrown([&] { table.FieldAsString(QStringLiteral("Nope")); }),
              QStringLiteral("Field not found in dataset: Nope"));
    // QueryTable throws rather than showing a box, so nothing here reached db.boxes.
    EXPECT_TRUE(db.boxes.shown.empty());
}

TEST_F(StoreTest, ASelectWithoutRowsIsAtItsEndAtOnce)
{
    // The same statement and parameter serve QueryTable and QueryHasRows below.
    const QString sql = QStringLiteral("select * from tb_Plan where PlanName = ?\r\n");
    ResultTable table = store.QueryTable(sql, kDatabasePath, {QStringLiteral("none")});
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_TRUE(table.Eof());
    // An empty result set has its own message, distinct from the one for reading past the last
    // row.
    EXPECT_EQ(Thrown([&] { table.FieldAsString(QStringLiteral("ID")); }),
              QStringLiteral("Field ID Not found. Empty dataset"));
    EXPECT_FALSE(store.QueryHasRows(sql, kDatabasePath, {QStringLiteral("none")}));
    ASSERT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("none"))));
    EXPECT_TRUE(store.QueryHasRows(sql, kDatabasePath, {QStringLiteral("none")}));
}

TEST_F(StoreTest, AnUpdateThatMatchesNoRowSucceeds)
{
    // Deleting ID 42 from an empty table changes zero rows; that counts as success and shows
    // nothing.
    EXPECT_TRUE(store.ExecuteSql(QStringLiteral("delete from tb_Plan where ID = ?\r\n"), kDatabasePath, {qint64(42)}));
    EXPECT_TRUE(db.boxes.shown.empty());
}

TEST_F(StoreTest, OnlyTheFirstOfTwoStatementsRuns)
{
    ASSERT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("a"))));
    // Only the text before the first semicolon runs: the update marks the single row, and the
    // delete that follows it never happens, so one row remains.
    ASSERT_TRUE(store.ExecuteSql(QStringLiteral("update tb_Plan set Status = '已禁用'; delete from tb_Plan\r\n"),
                                 kDatabasePath));
    EXPECT_EQ(PlanCount(), 1);
    EXPECT_TRUE(store.QueryHasRows(QStringLiteral("select * from tb_Plan where Status = '已禁用'"), kDatabasePath));
}

TEST_F(StoreTest, ASelectInExecuteSqlIsShownAndGivesFalseThenTheNextCallWorks)
{
    ASSERT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("a"))));
    // A select passed to ExecuteSql gives false with a single plain box carrying the generic text.
    EXPECT_FALSE(store.ExecuteSql(QStringLiteral("select * from tb_Plan\r\n"), kDatabasePath));
    ASSERT_EQ(db.boxes.shown.size(), 1u);
    EXPECT_EQ(db.boxes.shown[0].kind, QStringLiteral("plain"));
    EXPECT_EQ(db.boxes.shown[0].text, QStringLiteral("Error executing SQL statement"));
    // The failed call changed nothing, and the next insert works, so the store stays usable after
    // it.
    EXPECT_EQ(PlanCount(), 1);
    EXPECT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("b"))));
    EXPECT_EQ(PlanCount(), 2);
}

TEST_F(StoreTest, FailedStatementsGiveTheDetailedErrorText)
{
    const QString bad = SqlLines({QStringLiteral("selec * from tb_Plan")});
    // Detail layout: the lead sentence, the code with its CodeDescription, the quoted statement
    // including its \r\n, then SQLite's own message, with the parts separated by \r.
    EXPECT_EQ(Thrown([&] { store.QueryTable(bad, kDatabasePath); }),
              QStringLiteral("Error executing SQL.\rError [1]: SQL error or missing database.\r\"selec * from tb_Plan\r\n\": "
                             "near \"selec\": syntax error"));

    // Text holding only a comment prepares to no statement, which gives this message instead of a
    // syntax error.
    EXPECT_EQ(Thrown([&] { store.QueryTable(QStringLiteral("  -- nothing\r\n"), kDatabasePath); }),
              QStringLiteral("Could not prepare SQL statement"));

    const QString missing = QStringLiteral("update tb_Nothing set A = 1\r\n");
    // The shown text starts with the cause prefix, and each \r or \r\n of the detail becomes a
    // single space: the statement's trailing \r\n shows as one space before the closing quote.
    EXPECT_FALSE(store.ExecuteSql(missing, kDatabasePath));
    ASSERT_EQ(db.boxes.shown.size(), 1u);
    // The box begins with the cause in plain words; the details follow on the same line.
    EXPECT_EQ(db.boxes.shown[0].text,
              QStringLiteral("数据库语句出错（可能缺少数据表）：Error executing SQL. Error [1]: SQL error or missing database. \"update "
                             "tb_Nothing set A = 1 \": no such table: tb_Nothing"));
}

TEST_F(StoreTest, FailuresAreShownWithTheirCauseFirstAndNeverACarriageReturn)
{
    sqlite3* other = nullptr;
    // A second connection to the same file, keyed so it can take locks on it while the store
    // works.
    ASSERT_EQ(sqlite3_open(db.DataFile().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(other, "mpo&tkw", 7), SQLITE_OK);
    SqliteHelper wrongKey(db.ProgramDir(), "not the key", db.boxes);
    const struct {
        const char* name;
        std::function<void()> call;
        const char* cause;
        bool transient;
    } cases[] = {
        {"locked", [&] {
             // The other connection holds an exclusive lock, so the store's transaction waits out
             // its busy timeout and then throws.
             sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr);
             store.ExecuteTransaction(kDatabasePath, {{QStringLiteral("delete from tb_Plan"), {}}});
         }, "数据库被其他程序锁定：", true},
        {"missing file", [&] { store.QueryTable(QStringLiteral("select 1"), QStringLiteral("Data\\Missing.dll")); },
         "无法打开数据库文件：", true},
        {"wrong key", [&] { wrongKey.QueryTable(QStringLiteral("select * from tb_Plan"), kDatabasePath); },
         "数据库文件无法读取（文件损坏或密钥不对）：", false},
        {"missing table", [&] { store.QueryTable(QStringLiteral("select * from tb_Nothing\r\n"), kDatabasePath); },
         "数据库语句出错（可能缺少数据表）：", false},
    };
    for (const auto& c : cases) {
        // Defaults stay empty and false, so a call that throws nothing fails on the prefix check
        // below.
        bool transient = false;
        QString text;
        try {
            c.call();
        } catch (const SqliteError& error) {
            text = error.Text();
            transient = error.Transient();
        }
        // Rolled back after each case, so the lock from "locked" does not leak into later cases;
        // in other cases there is no transaction and the result is ignored.
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.cause))) << c.name << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) << c.name;
        // Locked and missing file are transient; a wrong key and a missing table are not.
        EXPECT_EQ(transient, c.transient) << c.name;
    }
    sqlite3_close(other);
}

TEST_F(StoreTest, AMissingFileIsAnOpenFailureAndNoFileIsCreated)
{
    // Resolved the same way the store resolves it, so the expected detail quotes the full path.
    const QString path = store.AppRelativePath(QStringLiteral("Data\\Missing.dll"));
    const QString expected = QStringLiteral("Failed to open database \"%1\" : unable to open database file").arg(path);
    EXPECT_EQ(Thrown([&] { store.QueryTable(QStringLiteral("select 1"), QStringLiteral("Data\\Missing.dll")); }),
              expected);
    // Unlike a failed statement, an open failure makes ExecuteSql throw, and its Text is the cause
    // prefix followed by the whole Detail.
    EXPECT_EQ(Shown([&] { store.ExecuteSql(QStringLiteral("delete from tb_Plan"), QStringLiteral("Data\\Missing.dll")); }),
              QStringLiteral("无法打开数据库文件：") + expected);
    // The failed open did not create an empty file at the path.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(StoreTest, AWrongKeyGivesCode26)
{
    SqliteHelper wrong(db.ProgramDir(), "not the key", db.boxes);
    // The wrong key surfaces as SQLite code 26 on the first read of the table.
    const QString text = Thrown([&] { wrong.QueryTable(QStringLiteral("select * from tb_Plan"), kDatabasePath); });
    EXPECT_TRUE(text.contains(QStringLiteral("Error [26]: File opened that is not a database file.")))
        << text.toStdString();
}

TEST_F(StoreTest, ABriefLockIsWaitedOutALongOneFailsWithCode5)
{
    ASSERT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("a"))));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.DataFile().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(other, "mpo&tkw", 7), SQLITE_OK);

    // Another program holds the file for less than the busy timeout.
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        // The lock is released after a quarter of the busy timeout, well within it.
        std::this_thread::sleep_for(std::chrono::milliseconds(SqliteHelper::kBusyTimeoutMs / 4));
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    });
    // This insert waits for the lock rather than failing, so no box appears and both rows exist.
    EXPECT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("b"))));
    release.join();
    EXPECT_TRUE(db.boxes.shown.empty());
    EXPECT_EQ(PlanCount(), 2);

    // And for longer.
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);

    // This time the lock lasts through the whole busy timeout, so the delete gives false with code
    // 5 in its box.
    EXPECT_FALSE(store.ExecuteSql(QStringLiteral("delete from tb_Plan\r\n"), kDatabasePath));
    ASSERT_EQ(db.boxes.shown.size(), 1u);
    EXPECT_TRUE(db.boxes.shown[0].text.contains(QStringLiteral("Error [5]: The database file is locked.")))
        << db.boxes.shown[0].text.toStdString();

    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The failed delete removed nothing; both rows remain once the lock is released.
    EXPECT_EQ(PlanCount(), 2);
}

TEST_F(StoreTest, AFileReplacedOnDiskIsSeenByTheNextCall)
{
    ASSERT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("old"))));
    EXPECT_EQ(PlanCount(), 1);

    TestDatabase other;  // a new file with its own salt
    ASSERT_TRUE(other.store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("new 1"))));
    ASSERT_TRUE(other.store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("new 2"))));
    ASSERT_TRUE(QFile::remove(db.DataFile()));
    // The store's file is deleted and replaced with a copy of the other database's file.
    ASSERT_TRUE(QFile::copy(other.DataFile(), db.DataFile()));

    // A count of 2 shows the next call read the copied file, not the deleted one with its single
    // row.
    EXPECT_EQ(PlanCount(), 2);
}

TEST_F(StoreTest, IdsOfDeletedRowsAreNeverGivenAgain)
{
    ASSERT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("a"))));
    ASSERT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("b"))));
    // With IDs 1 and 2 taken, 2 is deleted; the next insert then gets 3, not 2.
    ASSERT_TRUE(store.ExecuteSql(QStringLiteral("delete from tb_Plan where ID = ?\r\n"), kDatabasePath, {qint64(2)}));
    ASSERT_TRUE(store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("c"))));
    ResultTable table = store.QueryTable(QStringLiteral("select ID from tb_Plan where PlanName = 'c'"), kDatabasePath);
    EXPECT_EQ(table.FieldAsString(QStringLiteral("ID")), QStringLiteral("3"));
}

TEST(CodeDescription, NamesKnownCodesAndUnknownOnes)
{
    EXPECT_EQ(SqliteHelper::CodeDescription(0), QStringLiteral("Successful result"));
    EXPECT_EQ(SqliteHelper::CodeDescription(19), QStringLiteral("Abort due to contraint violation"));
    EXPECT_EQ(SqliteHelper::CodeDescription(26), QStringLiteral("File opened that is not a database file"));
    EXPECT_EQ(SqliteHelper::CodeDescription(101), QStringLiteral("sqlite3_step() has finished executing"));
    // A code with no known description gives this text with the number quoted.
    EXPECT_EQ(SqliteHelper::CodeDescription(27), QStringLiteral("Unknown SQLite Error Code \"27\""));
}

TEST(DatabaseKey, ComesFromTheEnvironmentWithTheDeliveredDefault)
{
    qunsetenv("JIYIN_DB_KEY");
    EXPECT_EQ(DatabaseKeyFromEnvironment(), QByteArray("mpo&tkw"));
    qputenv("JIYIN_DB_KEY", "another key");
    EXPECT_EQ(DatabaseKeyFromEnvironment(), QByteArray("another key"));
    // Unset again so later tests see the default key.
    qunsetenv("JIYIN_DB_KEY");
}

TEST(DatabaseKey, AStoreWithAnotherKeyReadsAFileMadeWithIt)
{
    // A key holding both quote characters still creates the file and opens it again.
    TestDatabase db(QByteArrayLiteral("s3cret'\"key"));
    ASSERT_TRUE(db.store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("a"))));
    EXPECT_TRUE(db.store.QueryHasRows(QStringLiteral("select * from tb_Plan"), kDatabasePath));
}

}  // namespace

namespace {

// Opens the file with the key form CipherKey gives and counts its plans; -1
// when the key does not open it.
int PlansWithKey(const QString& file, const QByteArray& key)
{
    // READWRITE without CREATE, so a missing file fails to open instead of being created.
    sqlite3* db = nullptr;
    // Stays -1 when opening, keying, preparing or stepping fails, so a key that cannot read the
    // file gives -1.
    int count = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_key(db, key.constData(), static_cast<int>(key.size())) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from tb_Plan", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        // Also reached with a null statement when preparing failed; finalizing null is a no-op in
        // SQLite.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

TEST(CipherKeyVersion, RawKeysOnlyForSqlcipher3AndThePassphraseOtherwise)
{
    // The library this program is built with on Debian 12.
    EXPECT_EQ(CipherKey::LibraryMajorVersion(), 3);

    TestDatabase db;
    ASSERT_TRUE(db.store.ExecuteSql(kInsertPlan, kDatabasePath, Plan(QStringLiteral("a"))));
    const QByteArray passphrase("mpo&tkw");
    // For major version 3, the key handed over is a raw-key literal derived from the passphrase
    // and this file.
    const QByteArray v3 = CipherKey(passphrase, 3).KeyFor(db.DataFile());
    EXPECT_TRUE(v3.startsWith("x'")) << "SQLCipher 3 gets the key derived here";
    // One insert was made, so a key that opens the file counts exactly 1 plan.
    EXPECT_EQ(PlansWithKey(db.DataFile(), v3), 1);
    // For every other major version the passphrase is passed through unchanged, and it still opens
    // the same file.
    for (int major : {0, 2, 4, 5}) {
        const QByteArray other = CipherKey(passphrase, major).KeyFor(db.DataFile());
        EXPECT_EQ(other, passphrase) << "major version " << major;
        EXPECT_EQ(PlansWithKey(db.DataFile(), other), 1) << "the library derives the key from the passphrase";
    }
}

}  // namespace
