/*
 * Builds one CSV cell: a leading formula character gets an apostrophe, then text holding a comma,
 * quote or line break is quoted.
 */
#include "CsvCell.h"

QByteArray CsvCell(const QString& text)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    QString safe = text;
    if (!safe.isEmpty() && kFormulaStarts.contains(safe.front())) safe.prepend(QLatin1Char('\''));
    QByteArray field = safe.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\r') || field.contains('\n')) {
        field.replace("\"", "\"\"");
        // a"b becomes "a""b".
        field = '"' + field + '"';
    }
    return field;
}
