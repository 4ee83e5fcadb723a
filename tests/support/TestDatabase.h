#pragma once

#include "FakeMessageBoxes.h"
#include "SqliteHelper.h"

#include <QTemporaryDir>

// A program directory in a temporary folder holding a freshly provisioned
// Data/Data.dll, and a store pointed at it.
class TestDatabase {
public:
    explicit TestDatabase(const QByteArray& passphrase = QByteArrayLiteral("mpo&tkw"));

    QString ProgramDir() const { return dir_.path(); }
    QString DataFile() const { return dir_.path() + QStringLiteral("/Data/Data.dll"); }

    // Runs statements through the stock `sqlcipher` shell with the key alone;
    // gives its standard output, or fails the test.
    static QString SqlcipherShell(const QString& file, const QString& statements,
                                  const QByteArray& passphrase = QByteArrayLiteral("mpo&tkw"));

private:
    QTemporaryDir dir_;  // first: the store is built on its path

public:
    FakeMessageBoxes boxes;
    SqliteHelper store;
};

QByteArray SchemaText();
