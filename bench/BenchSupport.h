#pragma once

#include "CipherKey.h"
#include "MessageBoxes.h"
#include "Provision.h"
#include "SqliteHelper.h"

#include <QFile>
#include <QTemporaryDir>

// Boxes that never wait; a failed statement ends the benchmark.
class SilentBoxes final : public MessageBoxes {
public:
    void ShowInfo(const QString&) override {}
    void ShowError(const QString& text) override { qFatal("error: %s", qPrintable(text)); }
    bool AskYesNo(const QString&) override { return false; }
    void ShowPlain(const QString& text) override { qFatal("statement failed: %s", qPrintable(text)); }
};

// A provisioned database with the real key in a temporary program directory.
struct BenchDatabase {
    QTemporaryDir dir;
    SilentBoxes boxes;
    SqliteHelper store{dir.path(), DatabaseKeyFromEnvironment(), boxes};

    BenchDatabase()
    {
        QFile schema(QStringLiteral(JIYIN_SCHEMA_FILE));
        if (!schema.open(QIODevice::ReadOnly)) qFatal("cannot read the schema");
        const QString error =
            ProvisionDatabase(store.AppRelativePath(kDatabasePath), schema.readAll(), DatabaseKeyFromEnvironment());
        if (!error.isEmpty()) qFatal("%s", qPrintable(error));
    }
};
