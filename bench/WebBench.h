#pragma once

// The web page turned on in a bench's settings file.
#include "BenchSupport.h"
#include "IniHelper.h"
#include "WebPassword.h"
#include "WebSettings.h"

#include <QHostAddress>
#include <QTcpServer>

// Turns the page on, on a free loopback port, with `password`; the port.
inline quint16 ServeWebPage(const BenchDatabase& db, const QString& password)
{
    QTcpServer probe;  // a free port
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    const IniHelper ini(db.dir.path());
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("Enabled"), QStringLiteral("1"));
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("Port"), QString::number(port));
    WebSettings::WritePasswordHash(ini, WebPassword::Hash(password));
    return port;
}
