#pragma once

#include "SqliteHelper.h"

#include <QString>

// Rows written straight into a test database.
void InsertPlan(SqliteHelper& store, const QString& kind, const QString& status, const QString& name,
                const QString& beginTime, const QString& playDate = QStringLiteral("每天"));
void InsertHoliday(SqliteHelper& store, const QString& name, const QString& status, const QString& begin,
                   const QString& end);
void InsertLog(SqliteHelper& store, const QString& createTime, const QString& name);

// "ID:Status" of every row of a table, by ID, joined with spaces.
QString RowStates(SqliteHelper& store, const QString& table);
