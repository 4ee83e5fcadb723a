#pragma once

#include <QByteArray>
#include <QString>

// Creates the encrypted database `target` from the statements in `schema`,
// keyed with `passphrase` in stock SQLCipher settings. Does nothing when the
// file already exists. Returns an empty text on success, else the failure.
QString ProvisionDatabase(const QString& target, const QByteArray& schema, const QByteArray& passphrase);
