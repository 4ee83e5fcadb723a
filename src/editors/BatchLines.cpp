/*
 * Parses pasted text into one entry per non-blank row: a start time and a name, or the reason the
 * row cannot be a plan. Rows are read in order. A hash keeps the row number of the first accepted
 * use of each name, so each later duplicate names that row.
 */
#include "BatchLines.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

std::vector<BatchLine> ReadBatchLines(const QString& text)
{
    // The time is the first run of non-space characters, then at least one space, tab or U+3000,
    // then the name: "08:00\t第1节上课" gives "08:00" and "第1节上课".
    static const QRegularExpression form(QStringLiteral("^(\\S+)[\\s\\x{3000}]+(.+)$"));
    std::vector<BatchLine> lines;
    QHash<QString, int> firstOfName;
    const QStringList rows = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (int n = 0; n < rows.size(); ++n) {
        // The byte-order mark is dropped so that a pasted file's first row still parses its time.
        const QString row = rows[n].trimmed().remove(QChar(0xFEFF));
        if (row.isEmpty()) continue;
        BatchLine line;
        // Blank rows still count, so numbers match the rows as the user sees them.
        line.number = n + 1;
        const QRegularExpressionMatch parts = form.match(row);
        if (!parts.hasMatch()) {
            line.error = QStringLiteral("应为“时间 名称”，如“08:00 第1节上课”");
            lines.push_back(line);
            continue;
        }
        const QString time = parts.captured(1).replace(QChar(0xFF1A), QLatin1Char(':'));
        line.name = parts.captured(2).trimmed();
        // The first format that parses wins. "8:05" parses with H:mm; "08:05:30" only with
        // H:mm:ss.
        for (const char* format : {"H:mm", "H:mm:ss"}) {
            if (!line.begin.isValid()) line.begin = QTime::fromString(time, QLatin1String(format));
        }
        if (!line.begin.isValid())
            line.error = QStringLiteral("时间“%1”无效（应为 HH:mm 或 HH:mm:ss）").arg(time);
        else if (const auto first = firstOfName.constFind(line.name); first != firstOfName.constEnd())
            line.error = QStringLiteral("名称与第 %1 行重复").arg(*first);
        else
            firstOfName.insert(line.name, line.number);
        lines.push_back(line);
    }
    return lines;
}
