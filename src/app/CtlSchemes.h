#pragma once

#include <QStringList>

// jiyinctl's commands for the timetables (作息方案) and their calendar:
//   scheme list                          the timetables, their calendar and today's (JSON)
//   scheme today NAME [--date D]         that day (today when not given) rings NAME
//   scheme clear [--date D]              that day goes back to its calendar
//   scheme add NAME [--note TEXT] | rename OLD NEW | copy FROM NEW | remove NAME
//   scheme default NAME|--none | range NAME BEGIN END | unrange ID
//   scheme anchor DATE|--none            the school's first week, for rotations
//   scheme makeup ID WEEK                the week a make-up workday rings as (0: its own)
//   scheme shift NAME MINUTES [--plans ID,ID] [--dry-run]
namespace CtlSchemes {

int Scheme(const QStringList& args);

}  // namespace CtlSchemes
