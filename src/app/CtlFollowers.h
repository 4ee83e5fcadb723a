#pragma once

#include <QStringList>

// jiyinctl's commands for the followers a central jiyind serves (other
// buildings' bell computers). They write the settings file (an engine need
// not run) and tell the folder's engine, when one runs, which records the
// change (never a token).
//   follower add NAME --group GROUP   a follower of that group; its token, once
//   follower remove NAME              its token no longer counts
//   follower list                     NAME and GROUP, a line each
namespace CtlFollowers {

int Follower(const QStringList& args);

}  // namespace CtlFollowers
