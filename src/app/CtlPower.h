#pragma once

#include <QStringList>

// jiyinctl's commands for what keeps the bells heard beyond the program:
//   alert test | alert password   (the folder's engine)
namespace CtlPower {
int Alert(const QStringList& args);
}
