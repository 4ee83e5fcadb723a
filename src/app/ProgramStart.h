#pragma once

#include "DataLocation.h"

#include <QByteArray>
#include <QString>

// What both programs find before anything else: the program's folder, the
// Data folder and the database key, with the folder prepared (its database
// made when missing, never touched otherwise).
struct ProgramStart {
    QString programDir;
    DataLocation location;
    QByteArray databaseKey;
    bool madeDatabase = false;
    QString error;  // why the Data folder cannot be used; empty when it can

    // After the QCoreApplication exists (the program's folder comes from it).
    static ProgramStart Prepare();
};
