// The record of changes in the real window: every edit of the lists, each
// command and each saved setting, with who, when and from where; recorded
// with its change in one transaction, or neither lands; shown by day.
#include "AutostartEntry.h"
#include "ChangeRecorder.h"
#include "ColumnLayouts.h"
#include "ListCommands.h"
#include "MainWindowHarness.h"
#include "PlanLists.h"
#include "SettingsStore.h"
#include "RowListView.h"
#include "Words.h"
#include "ufrmChanges.h"
#include "RowTableModel.h"

#include <QDateEdit>
#include <QTreeWidget>

namespace {

// Harness fixture for the change record, with the clock pinned so every recorded row has a known
// time, plus helpers that read a day's records back as text and find a plan's ID by name.
class ChangeRecordTest : public MainWindowHarness {
public:
    // Set before any step runs, so the first record's time is exactly 10:00:00 on the test day.
    ChangeRecordTest() { clock.Set(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0))); }

    // "from|what|before|after" of each change of the day, oldest first.
    QStringList Recorded(const QDate& day = QDate(2026, 12, 14))
    {
        // Flushes the recorder first so the query sees every change made up to now.
        engine.Changes().Flush();
        QStringList rows;
        // Joins each row as origin|what|before|after; an add has an empty before, giving two bars
        // in a row.
        for (const ChangeRow& c : engine.Changes().OfDay(day))
            rows << QStringList{c.origin, c.what, c.before, c.after}.join(QLatin1Char('|'));
        return rows;
    }

    // Only the name and begin time vary; end, music, daily play and no date limits are fixed, so
    // the expected record text differs only in the begin time.
    static PlanValues Plan(const char* name, const char* begin)
    {
        PlanValues v;
        v.planName = QString::fromUtf8(name);
        v.playDate = QStringLiteral("每天");
        v.beginTime = QLatin1String(begin);
        v.endTime = QStringLiteral("08:00:30");
        v.musicUrl = QStringLiteral("/m/bell.mp3");
        v.limitBeginDate = kNoLimit;
        v.limitEndDate = kNoLimit;
        return v;
    }

    // Linear scan of the day table by name; returns an empty ID when no row matches.
    QString IdOf(const QString& name)
    {
        const RowTableModel& table = engine.DayTable();
        for (int row = 0; row < table.RowCount(); ++row)
            if (table.GetCell(PlanColumn::PlanName, row) == name) return table.GetCell(PlanColumn::ID, row);
        return {};
    }
};

TEST_F(ChangeRecordTest, EveryEditCommandAndSettingIsRecordedWithWhoWhenAndWhereFrom)
{
    window.show();
    engine.WaitForStartWork();
    ListCommands& edits = engine.Edits();
    const ChangeActor window_ = ChangeActor::Window();
    // An empty ID makes SavePlan add; the following calls look the ID up again so they act on the
    // added row.
    EXPECT_EQ(edits.SavePlan(Kind::Day, QString(), Plan("早读", "08:00:00"), window_).text, QStringLiteral("提示: 添加成功！"));
    ASSERT_TRUE(edits.SavePlan(Kind::Day, IdOf(QStringLiteral("早读")), Plan("早读", "07:55:00"), window_).done);
    ASSERT_TRUE(edits.SetPlanStatus(Kind::Day, IdOf(QStringLiteral("早读")), Status::Disabled, window_).done);
    EXPECT_EQ(edits.SaveHoliday(QString(), {QStringLiteral("元旦"), QStringLiteral("2027-01-01"), QStringLiteral("2027-01-01")}, window_).text,
              QStringLiteral("添加成功！"));
    // Without an actor argument the mute is recorded with the window as origin, while the unmute
    // passed the bus actor is recorded as D-Bus.
    engine.MuteToday();
    engine.UnmuteToday(ChangeActor::Bus());
    // Empty arguments make Emergency return refusal text; the expected list has no row for it.
    EXPECT_FALSE(engine.Emergency(QString(), QString(), 1).isEmpty()) << "refused: nothing happened, nothing recorded";
    AutostartEntry registry(db.ProgramDir() + QStringLiteral("/config"));
    // The callback routes each saved-settings Change through the window's control, which is why
    // the settings row's origin is the window.
    SettingsStore settings(ini, registry, db.boxes, clock, QStringLiteral("/opt/jiyin"),
                           [this](const Change& change) { window.Control().SettingsSaved(change); });
    SettingsValues values = settings.LoadSettings();
    values.shutdown[0] = true;
    values.shutTime[0] = QTime(22, 0);
    settings.Save(values);
    // Saving identical values again adds no row: only one settings change appears in the expected
    // list.
    settings.Save(values);  // nothing changed: nothing recorded
    QString status;
    const QString password = QStringLiteral("校园广播-2026-secret");
    // The password change is recorded with empty before and after fields.
    ASSERT_TRUE(settings.SetWebPassword(password, status)) << status.toStdString();
    ASSERT_TRUE(edits.DeletePlans(Kind::Day, IdOf(QStringLiteral("早读")), window_).done);

    const QString plan = QStringLiteral("早读（每天定时播放，每天，%1-08:00:30，/m/bell.mp3）");
    const QStringList expected{
        QStringLiteral("窗口|添加计划||") + plan.arg(QStringLiteral("08:00:00")),
        QStringLiteral("窗口|修改计划|") + plan.arg(QStringLiteral("08:00:00")) + QLatin1Char('|') + plan.arg(QStringLiteral("07:55:00")),
        QStringLiteral("窗口|禁用计划|") + plan.arg(QStringLiteral("07:55:00")) + QStringLiteral("|已禁用"),
        QStringLiteral("窗口|添加节假日||元旦 2027-01-01 2027-01-01"),
        QStringLiteral("窗口|今日静音||2026-12-14"),
        QStringLiteral("D-Bus|恢复今日铃声|2026-12-14|"),
        QStringLiteral("窗口|修改设置|无|定时关机1 22:00:00"),
        QStringLiteral("窗口|设置网页管理密码||"),
        QStringLiteral("窗口|删除计划|") + plan.arg(QStringLiteral("07:55:00")) + QLatin1Char('|'),
    };
    EXPECT_EQ(Recorded(), expected);
    const std::vector<ChangeRow> rows = engine.Changes().OfDay(QDate(2026, 12, 14));
    ASSERT_FALSE(rows.empty());
    // The time comes from the pinned clock; who is the local user even though the origin is the
    // window.
    EXPECT_EQ(rows.front().time, QStringLiteral("2026-12-14 10:00:00"));
    EXPECT_EQ(rows.front().who, ChangeActor::LocalUser());
    // Neither the password nor its hash is kept in the record.
    const QString hash = ini.IniReadString(QStringLiteral("Web"), QStringLiteral("PasswordHash"), QString());
    ASSERT_FALSE(hash.isEmpty());
    // Dumps the whole change table through the sqlcipher shell to check that neither the password
    // nor the stored hash appears anywhere in it.
    const QString dump = TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select * from tb_Change;"));
    EXPECT_FALSE(dump.contains(password));
    EXPECT_FALSE(dump.contains(hash));
    EXPECT_TRUE(Recorded(QDate(2026, 12, 13)).isEmpty()) << "another day shows none";

    // The window shows the day's changes, from the run log's menu.
    auto* log = Find<RowListView>("vstLog");
    // Row -1 is empty space, so the log's menu opens with no row chosen.
    UserInput::RightClick(log, -1);
    ASSERT_TRUE(UserInput::ChooseFromMenu(QStringLiteral("变更记录…")));
    auto* dialog = window.findChild<TfrmChanges*>(QStringLiteral("frmChanges"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("lstChanges"));
    // The dialog lists the same nine rows as the query; column 3 holds the kind of change.
    EXPECT_EQ(list->topLevelItemCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("添加计划"));
    // Changing the date reloads the list for that day, which has no records.
    dialog->findChild<QDateEdit*>(QStringLiteral("dtpChangeDay"))->setDate(QDate(2026, 12, 13));
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

// The record and its change land together: a record that cannot be
// written keeps the change out too, with the store's message; a file that
// could not take the record's table still takes edits.
TEST_F(ChangeRecordTest, AChangeAndItsRecordLandTogetherOrNotAtAll)
{
    window.show();
    engine.WaitForStartWork();
    ListCommands& edits = engine.Edits();
    // The trigger aborts every insert into the change table with its own message, so writing a
    // record always fails.
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("create trigger full_record before insert on tb_Change "
                                                   "begin select raise(abort, 'record full'); end"),
                                    kDatabasePath));
    // The add is refused as a whole: the failure carries the trigger's message, the plan table
    // stays at zero rows and the shown day table stays empty.
    const EditResult refused = edits.SavePlan(Kind::Day, QString(), Plan("早读", "08:00:00"), ChangeActor::Window());
    EXPECT_EQ(refused.text, QStringLiteral("提示: 添加失败！"));
    EXPECT_FALSE(refused.done);
    EXPECT_TRUE(refused.failure.contains(QStringLiteral("record full"))) << refused.failure.toStdString();
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select count(*) from tb_Plan;")), QStringLiteral("0\n"));
    EXPECT_EQ(engine.DayTable().RowCount(), 0);

    // With the change table gone, edits still succeed but nothing is recorded, so Recorded returns
    // an empty list.
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("drop table tb_Change"), kDatabasePath));
    EXPECT_EQ(edits.SavePlan(Kind::Day, QString(), Plan("早读", "08:00:00"), ChangeActor::Window()).text, QStringLiteral("提示: 添加成功！"));
    EXPECT_EQ(engine.DayTable().RowCount(), 1);
    EXPECT_TRUE(Recorded().isEmpty());
}

}  // namespace
