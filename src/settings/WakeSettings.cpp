/*
 * Reads the [Wake] section: the MAC addresses, the target address, the port and the minutes
 * before. Each value that fails its check adds a problem line and keeps the struct's default.
 * MacOf and MagicPacket build the bytes of a wake-on-LAN packet.
 */
#include "WakeSettings.h"

#include "IniHelper.h"

#include <QHostAddress>
#include <QRegularExpression>

QByteArray WakeSettings::MacOf(const QString& text)
{
    // Six hex pairs, each separator being ':' or '-' on its own, so "AA-BB:CC-DD:EE-FF" also
    // matches.
    static const QRegularExpression form(QStringLiteral("^([0-9A-Fa-f]{2})([:-][0-9A-Fa-f]{2}){5}$"));
    const QString mac = text.trimmed();
    if (!form.match(mac).hasMatch()) return {};
    // After the separators are removed, 12 hex digits give the 6 address bytes.
    return QByteArray::fromHex(QString(mac).remove(QLatin1Char(':')).remove(QLatin1Char('-')).toLatin1());
}

QByteArray WakeSettings::MagicPacket(const QByteArray& mac)
{
    // Six 0xFF bytes, then the address 16 times: 6 + 16 × 6 = 102 bytes.
    return QByteArray(6, '\xFF') + mac.repeated(16);
}

WakeSettings WakeSettings::Load(const IniHelper& ini)
{
    WakeSettings settings;
    const QString section = QStringLiteral("Wake");
    // Runs of semicolons, commas or whitespace split the list; an empty or missing Macs gives no
    // addresses and no problem.
    for (const QString& text : ini.IniReadString(section, QStringLiteral("Macs"), QString()).split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts)) {
        const QByteArray mac = MacOf(text);
        if (mac.isEmpty()) settings.problems << QStringLiteral("[Wake] Macs 中的“%1”不是网卡地址（应为 AA:BB:CC:DD:EE:FF）").arg(text.left(40));
        else settings.macs.push_back(mac);
    }
    // The default is the current address, so a missing key keeps it; text that does not parse as
    // an IP gives a null QHostAddress.
    const QString address = ini.IniReadString(section, QStringLiteral("Address"), settings.address).trimmed();
    if (QHostAddress(address).isNull()) settings.problems << QStringLiteral("[Wake] Address“%1”不是 IP 地址").arg(address.left(40));
    else settings.address = address;
    bool number = false;
    const int port = ini.IniReadString(section, QStringLiteral("Port"), QStringLiteral("9")).trimmed().toInt(&number);
    // A non-number clears `number`; only ports 1 to 65535 are taken.
    if (number && port > 0 && port < 65536) settings.port = static_cast<quint16>(port);
    else settings.problems << QStringLiteral("[Wake] Port 应为 1 到 65535");
    const int minutes = ini.IniReadString(section, QStringLiteral("MinutesBefore"), QStringLiteral("10")).trimmed().toInt(&number);
    // MinutesBefore may be 0, while PcMinutesBefore below must be at least 1.
    if (number && minutes >= 0 && minutes <= 240) settings.minutesBefore = minutes;
    else settings.problems << QStringLiteral("[Wake] MinutesBefore 应为 0 到 240 分钟");
    const int pc = ini.IniReadString(section, QStringLiteral("PcMinutesBefore"), QStringLiteral("10")).trimmed().toInt(&number);
    if (number && pc >= 1 && pc <= 240) settings.pcMinutesBefore = pc;
    else settings.problems << QStringLiteral("[Wake] PcMinutesBefore 应为 1 到 240 分钟");
    return settings;
}
