#pragma once

class SqliteHelper;

// Adds what this version keeps beside the three original tables to a file
// made before it: the run log's start delays (tb_LogStart), the make-up
// workdays (tb_Workday) and the index on tb_Log(CreateTime). One transaction; the original tables are never
// changed. Throws SqliteError when the file cannot take them.
void UpgradeSchema(SqliteHelper& store);
