/*
 * Reads and rewrites INI-style settings files by hand, line by line, in UTF-8. FilePath maps the
 * config file name to the Data folder, or to the program's Data subfolder, and passes any other
 * path through unchanged. Lookup finds the first matching key of a section for the typed readers,
 * and IniReadSection gathers a whole section. IniWriteString rewrites the file through QSaveFile,
 * replacing the key in place or inserting it. Section and key names match without regard to case,
 * and every call opens the file anew, so nothing is cached between calls.
 */
#include "IniHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

namespace {

QString SectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    // "[]" passes the size check but gives an empty name, which callers treat as no header, so the
    // lines after it stay in the previous section.
    if (trimmed.size() < 2 || !trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']'))) return {};
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool IsComment(const QString& line)
{
    const QString trimmed = line.trimmed();
    // Only whole-line comments are recognised; a ; after a value stays part of the value.
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// Splits "key=value"; false for lines that are no key line.
bool SplitKeyLine(const QString& line, QString* key, QString* value)
{
    if (IsComment(line)) return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // eq <= 0 rejects lines without = and lines that start with =, so "=x" is no key line.
    if (eq <= 0) return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

}  // namespace

std::optional<QTime> ParseSettingsTime(const QString& text)
{
    // Hours and minutes take one or two digits and seconds are optional, so 7:5 reads as 07:05:00.
    // 25:00 matches the pattern, but QTime rejects it.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).isEmpty() ? 0 : match.captured(3).toInt());
    if (!time.isValid()) return std::nullopt;
    return time;
}

IniHelper::IniHelper(QString programDir, QString dataDir)
    : programDir_(std::move(programDir)), dataDir_(std::move(dataDir))
{
}

QString IniHelper::FilePath(const QString& file) const
{
    // Any name other than kConfigFile is used as a path, unchanged.
    if (file != kConfigFile) return file;
    if (!dataDir_.isEmpty()) return QDir(dataDir_).filePath(QStringLiteral("Config.ini"));
    return QDir(programDir_).filePath(QStringLiteral("Data/Config.ini"));
}

IniHelper::Read IniHelper::Lookup(const QString& section, const QString& key, const QString& file, QString* value) const
{
    const QString path = FilePath(file);
    // A missing file counts as Missing, so callers get their default; a file that exists but
    // cannot be opened is Failed.
    if (!QFileInfo::exists(path)) return Read::Missing;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return Read::Failed;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    bool inSection = false;
    for (const QString& line : lines) {
        const QString name = SectionName(line);
        if (!name.isEmpty()) {
            // A repeated section header opens the section again, so its keys are searched too.
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        // The first match wins; a later duplicate key is ignored, as in IniReadSection.
        if (inSection && SplitKeyLine(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            *value = v;
            return Read::Found;
        }
    }
    return Read::Missing;
}

QHash<QString, QString> IniHelper::IniReadSection(const QString& section, const QString& file) const
{
    QHash<QString, QString> values;
    QFile in(FilePath(file));
    // A missing or unreadable file gives an empty hash, with no difference made between the two.
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
    bool inSection = false;
    for (const QString& line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
        const QString name = SectionName(line);
        if (!name.isEmpty()) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        // Keys are kept as spelt in the file, case included, first occurrence only; the hash gives
        // no order.
        if (inSection && SplitKeyLine(line, &k, &v) && !values.contains(k)) values.insert(k, v);
    }
    return values;
}

QString IniHelper::IniReadString(const QString& section, const QString& key, const QString& defaultValue,
                                 const QString& file) const
{
    QString value;
    switch (Lookup(section, key, file, &value)) {
    case Read::Found: return value;
    case Read::Missing: return defaultValue;
    // An unreadable file yields an empty string, not the default.
    case Read::Failed: return {};
    }
    return {};
}

bool IniHelper::IniReadBool(const QString& section, const QString& key, bool defaultValue, const QString& file) const
{
    QString value;
    switch (Lookup(section, key, file, &value)) {
    case Read::Found: {
        bool isNumber = false;
        const qlonglong number = value.toLongLong(&isNumber);
        // Only a whole number counts: "1" and "-3" are true, while "0", "true" and "yes" are
        // false.
        return isNumber && number != 0;
    }
    case Read::Missing: return defaultValue;
    case Read::Failed: return false;
    }
    return false;
}

QTime IniHelper::IniReadTime(const QString& section, const QString& key, const QTime& defaultValue,
                             const QString& file) const
{
    QString value;
    switch (Lookup(section, key, file, &value)) {
    // A present but unparsable time falls back to the default; an unreadable file gives midnight.
    case Read::Found: return ParseSettingsTime(value).value_or(defaultValue);
    case Read::Missing: return defaultValue;
    case Read::Failed: return QTime(0, 0);
    }
    return QTime(0, 0);
}

bool IniHelper::IniWriteString(const QString& section, const QString& key, const QString& value,
                               const QString& file) const
{
    const QString path = FilePath(file);
    QStringList lines;
    if (QFileInfo::exists(path)) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
        lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        // Dropping the empty piece after the final newline keeps the join below from adding a
        // blank line on each write.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    }

    // Change the key in place, or add it after the last line of its section
    // that holds something, or add the section at the end.
    qsizetype insertAt = -1;
    bool inSection = false;
    bool replaced = false;
    // The loop stops at the first match, so only that occurrence changes. insertAt follows the
    // line after the latest non-blank line of the matching section, across repeated headers.
    for (qsizetype i = 0; i < lines.size() && !replaced; ++i) {
        const QString name = SectionName(lines[i]);
        if (!name.isEmpty()) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection) insertAt = i + 1;
            continue;
        }
        if (!inSection) continue;
        QString k, v;
        if (SplitKeyLine(lines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            // The key keeps its spelling from the file, and the line is rewritten as plain
            // key=value.
            lines[i] = k + QLatin1Char('=') + value;
            replaced = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            // Blank lines do not move insertAt, so a new key goes right after the section's last
            // non-blank line, above any blank lines before the next section.
            insertAt = i + 1;
        }
    }
    if (!replaced) {
        if (insertAt < 0) {
            // An absent section is appended at the end, with the key as its only line.
            lines << QLatin1Char('[') + section + QLatin1Char(']');
            insertAt = lines.size();
        }
        lines.insert(insertAt, key + QLatin1Char('=') + value);
    }

    // A folder made here holds settings (the page's password hash among
    // them): its user's alone, as the Data folder is.
    const QString folder = QFileInfo(path).absolutePath();
    const bool folderIsNew = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder)) return false;
    // Only a folder this call created gets mode 0700; mkpath may also create parents, but only the
    // last folder's mode is set.
    if (folderIsNew) QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    // A new file is its user's alone; an existing one keeps its mode.
    if (isNew) out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // commit renames the temporary file over the old one; when it fails the old file stays as it
    // was.
    return out.commit();
}
