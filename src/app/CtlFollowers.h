#pragma once

#include <QStringList>

// jiyinctl's commands for the followers a central jiyind serves (other
// buildings' bell computers). They write the settings file (an engine need
// not run) and tell the folder's engine, when one runs, which records the
// change (never a token).
//   follower add NAME --group GROUP   a follower of that group; its token, once
//   follower remove NAME              its token no longer counts
//   follower list                     NAME and GROUP, a line each
//   follow URL --group GROUP          this computer follows that centre (the
//                                     token read from standard input)
//   follow --stop                     it follows none; the lists stay
namespace CtlFollowers {

int Follower(const QStringList& args);
int Follow(const QStringList& args);

}  // namespace CtlFollowers
