#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class IniHelper;

// Waking the classroom computers (Wake-on-LAN) before the first bell of a
// day, from Config.ini's [Wake] section:
//   Macs=AA:BB:CC:DD:EE:FF;11-22-33-44-55-66   the computers' network cards
//   Address=255.255.255.255                     where the packets go
//   Port=9
//   MinutesBefore=10
//   PcMinutesBefore=10                          this computer, by its RTC (jiyinctl wake install)
// Without Macs nothing is sent.
struct WakeSettings {
    std::vector<QByteArray> macs;  // 6 bytes each
    QString address = QStringLiteral("255.255.255.255");
    quint16 port = 9;
    int minutesBefore = 10;
    int pcMinutesBefore = 10;
    QStringList problems;  // what was not taken as written

    static WakeSettings Load(const IniHelper& ini);
    // "AA:BB:CC:DD:EE:FF" (":" or "-" between, any case) as 6 bytes; empty when it is none.
    static QByteArray MacOf(const QString& text);
    // The magic packet: six 0xFF, then the address 16 times.
    static QByteArray MagicPacket(const QByteArray& mac);
};
