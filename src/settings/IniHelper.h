#pragma once

#include <QHash>
#include <QString>
#include <QTime>
#include <optional>

// The settings file: a plain INI file that a person can edit. Reads see the
// file as it is at that moment; writes keep every other line, section and
// key as they stand, change a key in place and append new keys at the end of
// their section. The file name "Data\Config.ini" stands for that file in the
// program's Data folder; any other name is used as it is.
class IniHelper {
public:
    // The Data folder is `dataDir`, or `programDir`/Data when none is given.
    explicit IniHelper(QString programDir, QString dataDir = {});

    static inline const QString kConfigFile = QStringLiteral("Data\\Config.ini");

    // The key's text; `defaultValue` when the key is missing; empty on any failure.
    QString IniReadString(const QString& section, const QString& key, const QString& defaultValue,
                          const QString& file = kConfigFile) const;
    // True for a whole number other than 0; false for 0 or any other text;
    // `defaultValue` when the key is missing; false on any failure.
    bool IniReadBool(const QString& section, const QString& key, bool defaultValue,
                     const QString& file = kConfigFile) const;
    // The key's time of day ("8:05" reads as 08:05:00); `defaultValue` when the
    // key is missing or not a time; 00:00:00 on any other failure.
    QTime IniReadTime(const QString& section, const QString& key, const QTime& defaultValue,
                      const QString& file = kConfigFile) const;
    // Every key of the section with its text (the first of a repeated key);
    // empty when the file or section is missing or unreadable.
    QHash<QString, QString> IniReadSection(const QString& section, const QString& file = kConfigFile) const;
    // Writes the value, creating the file, section and key as needed.
    bool IniWriteString(const QString& section, const QString& key, const QString& value,
                        const QString& file = kConfigFile) const;

    QString FilePath(const QString& file) const;

private:
    enum class Read { Found, Missing, Failed };
    Read Lookup(const QString& section, const QString& key, const QString& file, QString* value) const;

    QString programDir_;
    QString dataDir_;
};

// A time of day as the settings file holds it: "H:mm", "H:mm:ss" and the
// like; nullopt when the text is not a time.
std::optional<QTime> ParseSettingsTime(const QString& text);
