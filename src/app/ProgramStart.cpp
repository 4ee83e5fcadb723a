/*
 * Gathers the program folder, the Data location and the database key, then prepares the folder,
 * leaving any failure in `error` rather than stopping.
 */
#include "ProgramStart.h"

#include "CipherKey.h"

#include <QCoreApplication>

ProgramStart ProgramStart::Prepare()
{
    ProgramStart start;
    start.programDir = QCoreApplication::applicationDirPath();
    start.location = DataLocation::Resolve(start.programDir);
    start.databaseKey = DatabaseKeyFromEnvironment();
    start.error = start.location.Prepare(start.databaseKey, &start.madeDatabase);
    return start;
}
