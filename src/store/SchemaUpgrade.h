#pragma once

#include <QStringList>

class SqliteHelper;

// Adds what this version keeps beside the three original tables to a file
// made before it: the run log's start delays (tb_LogStart), the make-up
// workdays (tb_Workday), the plan outputs (tb_PlanOutput) and the spoken
// plans' texts (tb_PlanSpeech), the occurrence keys (tb_LogOccurrence) and
// the record of changes (tb_Change); the index on
// tb_Log(CreateTime) comes from BuildLogIndex. Each statement stands alone, so a file that cannot
// take one (a read-only folder, a missing tb_Log) still gets the others; the
// original tables are never changed. Gives the user's text of each failure,
// none when all landed.
QStringList UpgradeSchema(SqliteHelper& store);
// The index that reads today's run log at once. Made once, on a file made
// before it, where it takes seconds on a long log: run it off the thread the
// bells are checked on. Throws SqliteError on a failure.
void BuildLogIndex(SqliteHelper& store);

// What a failure of the upgrade means for the user, said once: plans load
// and ring all the same. A Data folder or file that cannot be written is
// named as such ("数据目录只读：…"), any other failure given as it is.
QString SchemaFailureText(const SqliteHelper& store, const QString& failure);
