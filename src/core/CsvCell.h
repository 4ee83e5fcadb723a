#pragma once

#include <QByteArray>
#include <QString>

// One cell of a CSV file a spreadsheet opens, as UTF-8: quoted as RFC 4180
// asks, and a text a spreadsheet would run as a formula (starting with
// = + - @, a tab or a carriage return) kept as text after an apostrophe.
QByteArray CsvCell(const QString& text);
