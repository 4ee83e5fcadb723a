#pragma once

#include <QStringList>

// jiyinctl's commands for what keeps the bells heard beyond the program:
//   alert test | alert password   (the folder's engine)
//   wake install | wake apply | wake remove   (root: the system's units)
namespace CtlPower {
int Alert(const QStringList& args);
int Wake(const QStringList& args);
}
