#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// Where the program keeps its Data folder (the plan database Data.dll and
// Config.ini), for each way it can be started:
//  - JIYIN_DATA_DIR, when set, names the Data folder itself;
//  - a program installed in <prefix>/bin (its schema in <prefix>/share/jiyin)
//    keeps it in $XDG_DATA_HOME/jiyin/Data (~/.local/share/jiyin/Data);
//  - otherwise (the build tree, a copied program folder) beside the program.
struct DataLocation {
    enum class Kind { BesideProgram, Installed, FromEnvironment };

    Kind kind = Kind::BesideProgram;
    QString dataDir;     // the Data folder
    QString schemaFile;  // the installed schema a missing database is made from; empty: the built-in one

    static DataLocation Resolve(const QString& programDir,
                                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

    QString DatabaseFile() const { return dataDir + QStringLiteral("/Data.dll"); }

    // Makes the Data folder (its user's alone), and the database from the
    // schema when it is absent: the installed schema, else the one built
    // into the program; an existing database is never touched. Returns an
    // empty text on success, else what went wrong; `made` tells whether a
    // new database was made.
    QString Prepare(const QByteArray& passphrase, bool* made = nullptr) const;

    static constexpr const char* kBuiltInSchema = ":/jiyin/schema.sql";
};
