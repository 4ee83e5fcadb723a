/*
 * Writes each message-box text as one prefixed, flushed line on the stream.
 */
#include "HeadlessBoxes.h"

#include <QRegularExpression>

QString HeadlessBoxes::OneLine(const QString& text)
{
    // Each run of CR and LF becomes one space, so "a\r\rb" gives "a b"; the ends are then trimmed.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    return QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
}

void HeadlessBoxes::Write(const QString& prefix, const QString& text)
{
    std::fprintf(out_, "%s\n", (prefix + OneLine(text)).toUtf8().constData());
    std::fflush(out_);
}

void HeadlessBoxes::ShowInfo(const QString& text) { Write(QStringLiteral("提示："), text); }
void HeadlessBoxes::ShowError(const QString& text) { Write(QStringLiteral("错误："), text); }
void HeadlessBoxes::ShowPlain(const QString& text) { Write(QStringLiteral("错误："), text); }

// Writes the question and always answers yes.
bool HeadlessBoxes::AskYesNo(const QString& text)
{
    Write(QStringLiteral("确认（无人应答，按【是】继续）："), text);
    return true;
}
