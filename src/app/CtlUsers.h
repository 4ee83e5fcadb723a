#pragma once

#include <QStringList>

// jiyinctl's commands for the web page's accounts. They write the settings
// file (an engine need not run) and tell the folder's engine, when one runs,
// which records the change (never a password) and takes it at once.
//   web-password                 admin's password, from standard input
//   user add NAME --role ROLE    a new account (管理员, 值班 or 查看)
//   user passwd NAME             a new password (its sessions end)
//   user remove NAME             (its sessions end; admin stays)
//   user list                    NAME and ROLE, a line each
namespace CtlUsers {

int WebPassword(const QStringList& args);
int User(const QStringList& args);

}  // namespace CtlUsers
