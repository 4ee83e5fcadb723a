// Waking the classroom computers before the first bell of each day: magic
// packets to a listener on 127.0.0.1 (never a broadcast address), sent once
// per day with bells, at MinutesBefore, with holidays, make-up days and
// timetables considered.
#include "BellLists.h"
#include "ClassroomWake.h"
#include "FailureNotices.h"
#include "IniHelper.h"
#include "ManualClock.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// As a BellLists, the fixture supplies the db, bells and edits members that feed the wake object
// and the bell setup.
class WakeTest : public ::testing::Test, public BellLists {
protected:
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0))};
    FailureNotices notices{clock, db.boxes};
    ClassroomWake wake{clock, bells, notices};
    QUdpSocket listener;

    void SetUp() override
    {
        // Port 0 lets the system pick a free port, which is then written into the Wake settings so
        // the packets reach this socket.
        ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
        IniHelper ini{db.ProgramDir()};
        // The two MACs use different spellings (upper case with colons, lower case with dashes)
        // and a semicolon separator; both must parse.
        ini.IniWriteString(QStringLiteral("Wake"), QStringLiteral("Macs"), QStringLiteral("AA:BB:CC:DD:EE:01; aa-bb-cc-dd-ee-02"));
        ini.IniWriteString(QStringLiteral("Wake"), QStringLiteral("Address"), QStringLiteral("127.0.0.1"));
        ini.IniWriteString(QStringLiteral("Wake"), QStringLiteral("Port"), QString::number(listener.localPort()));
        const WakeSettings settings = WakeSettings::Load(ini);
        ASSERT_TRUE(settings.problems.isEmpty()) << settings.problems.join(QLatin1Char('\n')).toStdString();
        wake.SetSettings(settings);
        // A weekday bell at 08:00, and Monday's assembly at 07:40.
        AddWeekly(QStringLiteral("早读"), QStringLiteral("周一、二、三、四、五"), QStringLiteral("08:00:00"));
        AddWeekly(QStringLiteral("升旗"), QStringLiteral("周一"), QStringLiteral("07:40:00"));
        ASSERT_TRUE(edits.SaveHoliday({}, {QStringLiteral("元旦"), QStringLiteral("2027-01-01"), QStringLiteral("2027-01-01")},
                                      ChangeActor::Window()).done);
        ASSERT_TRUE(edits.SaveWorkday({}, {QStringLiteral("元旦调休"), QStringLiteral("2027-01-03"), QStringLiteral("周五")},
                                      ChangeActor::Window()).done);
    }
    // Ticks a second at a time through [from, to); the packets received, each "HH:mm:ss MAC".
    QStringList Run(const QDateTime& from, const QDateTime& to)
    {
        QStringList got;
        // The range is half-open: each second sets the clock, ticks once, then processes events so
        // sent datagrams arrive before reading.
        for (clock.Set(from); clock.Now() < to; clock.Set(clock.Now().addSecs(1))) {
            wake.Tick();
            QCoreApplication::processEvents();
            while (listener.hasPendingDatagrams()) {
                const QByteArray packet = listener.receiveDatagram().data();
                // A magic packet is six 0xFF bytes followed by one MAC repeated 16 times, 6 + 16 ×
                // 6 = 102 bytes.
                const bool magic = packet.size() == 102 && packet.left(6) == QByteArray(6, '\xFF') &&
                                   packet.mid(6) == packet.mid(6, 6).repeated(16);
                got << clock.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
                           (magic ? QString::fromLatin1(packet.mid(6, 6).toHex(':')) : QStringLiteral("not a magic packet"));
            }
        }
        return got;
    }
};

TEST_F(WakeTest, TheComputersAreWokenMinutesBeforeEachDaysFirstBellAsATable)
{
    // With no MinutesBefore set, packets leave 10 minutes before the first bell: Monday's 07:40
    // gives 07:30, and 08:00 gives 07:50.
    struct Case {
        const char* what;
        QDate date;
        QString at;  // when the packets leave; empty: none that day
    } cases[] = {
        {"a Monday: the assembly at 07:40 is first", QDate(2026, 12, 14), QStringLiteral("07:30:00")},
        {"a Tuesday", QDate(2026, 12, 15), QStringLiteral("07:50:00")},
        {"a Saturday: no bell, no packet", QDate(2026, 12, 19), QString()},
        {"a holiday Friday", QDate(2027, 1, 1), QString()},
        {"a make-up Sunday that rings as Friday", QDate(2027, 1, 3), QStringLiteral("07:50:00")},
    };
    for (const Case& c : cases) {
        const QStringList got = Run(QDateTime(c.date, QTime(6, 0)), QDateTime(c.date, QTime(9, 0)));
        const QString day = c.date.toString(Qt::ISODate) + QLatin1Char(' ') + c.at;
        // toHex(':') prints each MAC in lowercase with colons, whatever spelling the settings
        // used.
        EXPECT_EQ(got, c.at.isEmpty() ? QStringList() : QStringList({day + QStringLiteral(" aa:bb:cc:dd:ee:01"), day + QStringLiteral(" aa:bb:cc:dd:ee:02")}))
            << c.what;
    }
    // The status counts the two computers and names the 08:00 bell of the last day run, the
    // make-up Sunday.
    EXPECT_EQ(notices.StatusText(), QStringLiteral("已向 2 台电脑发送网络唤醒（第一个计划 08:00:00 早读）"));
}

TEST_F(WakeTest, AProgramStartedAfterTheMomentWakesThemAtOnceAndOnlyOnce)
{
    // A start at 07:55 falls after the 07:50 moment but before the 08:00 bell, so both packets go
    // out within three seconds and none follow that day.
    EXPECT_EQ(Run(QDateTime(QDate(2026, 12, 15), QTime(7, 55)), QDateTime(QDate(2026, 12, 15), QTime(7, 55, 3))).size(), 2);
    EXPECT_TRUE(Run(QDateTime(QDate(2026, 12, 15), QTime(7, 55, 3)), QDateTime(QDate(2026, 12, 15), QTime(9, 0))).isEmpty());
    // After the bell, a start sends nothing for that day.
    EXPECT_TRUE(Run(QDateTime(QDate(2026, 12, 16), QTime(8, 0, 1)), QDateTime(QDate(2026, 12, 16), QTime(9, 0))).isEmpty());
}

TEST(WakeSettings, AddressesAndNumbersNotTakenAsWrittenAreNamed)
{
    TestDatabase db;
    IniHelper ini{db.ProgramDir()};
    ini.IniWriteString(QStringLiteral("Wake"), QStringLiteral("Macs"), QStringLiteral("AA:BB:CC:DD:EE:FF, 12:34"));
    ini.IniWriteString(QStringLiteral("Wake"), QStringLiteral("Address"), QStringLiteral("教学楼"));
    ini.IniWriteString(QStringLiteral("Wake"), QStringLiteral("MinutesBefore"), QStringLiteral("-5"));
    const WakeSettings settings = WakeSettings::Load(ini);
    EXPECT_EQ(settings.macs.size(), 1u);
    EXPECT_EQ(settings.address, QStringLiteral("255.255.255.255"));
    EXPECT_EQ(settings.minutesBefore, 10);
    EXPECT_EQ(settings.problems, QStringList({QStringLiteral("[Wake] Macs 中的“12:34”不是网卡地址（应为 AA:BB:CC:DD:EE:FF）"),
                                              QStringLiteral("[Wake] Address“教学楼”不是 IP 地址"),
                                              QStringLiteral("[Wake] MinutesBefore 应为 0 到 240 分钟")}));
}

}  // namespace
