/*
 * Builds a throwaway encrypted data file from the schema file whose path is compiled in, and lets
 * tests run SQL against it through the stock sqlcipher shell. Failures are reported as non-fatal
 * test failures, so the test carries on.
 */
#include "TestDatabase.h"

#include "Provision.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

// If the schema cannot be read, this returns empty bytes, and provisioning then runs with an empty
// schema.
QByteArray SchemaText()
{
    QFile file(QStringLiteral(JIYIN_SCHEMA_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << JIYIN_SCHEMA_FILE;
        return {};
    }
    return file.readAll();
}

// The store is built on the folder before the body provisions the data file inside it.
TestDatabase::TestDatabase(const QByteArray& passphrase) : store(dir_.path(), passphrase, boxes)
{
    const QString error = ProvisionDatabase(DataFile(), SchemaText(), passphrase);
    if (!error.isEmpty()) ADD_FAILURE() << error.toStdString();
}

QString TestDatabase::SqlcipherShell(const QString& file, const QString& statements, const QByteArray& passphrase)
{
    QProcess shell;
    // The database file is passed as an argument, and the statements go in through standard input.
    shell.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
    if (!shell.waitForStarted()) {
        ADD_FAILURE() << "the sqlcipher shell did not start";
        return {};
    }
    // Like any careful outside tool, it waits for a lock the program holds
    // for a moment (the run log's index built at start) instead of failing.
    QByteArray input = ".timeout 5000\nPRAGMA key='" + passphrase + "';\n" + statements.toUtf8() + "\n";
    shell.write(input);
    shell.closeWriteChannel();
    // The exit status is not checked: any text on standard error fails the test, and standard
    // output is returned either way.
    shell.waitForFinished(30000);
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    if (!err.isEmpty()) ADD_FAILURE() << "sqlcipher: " << err.toStdString();
    return QString::fromUtf8(shell.readAllStandardOutput());
}
