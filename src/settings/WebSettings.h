#pragma once

#include <QString>
#include <QStringList>

class IniHelper;

// The settings file's [Web] section: the web page and its JSON API.
//   Enabled=0|1, Address=127.0.0.1 (0.0.0.0 serves the LAN), Port=8417 (0:
//   any free port),
//   CertFile=, KeyFile= (both set: HTTPS), PasswordHash= (WebPassword's form),
//   Hosts= (host names the page answers to beside IP addresses, localhost and
//   this computer's name; comma-separated),
//   MaxConnections=128, MaxPerAddress=16 (connections at once; a centre
//   holds one open per follower, so it needs more).
struct WebSettings {
    bool enabled = false;
    QString address = kLocalOnly;
    int port = kDefaultPort;
    QString certFile, keyFile;
    QString passwordHash;
    QStringList hosts;
    int maxConnections = kDefaultMaxConnections;
    int maxPerAddress = kDefaultMaxPerAddress;
    // Why Enabled was not understood (a comment after its value, a word);
    // empty when it was.
    QString problem;

    static constexpr int kDefaultPort = 8417;
    static constexpr int kDefaultMaxConnections = 128;
    static constexpr int kDefaultMaxPerAddress = 16;
    static constexpr int kMostConnections = 20000;
    static inline const QString kSection = QStringLiteral("Web");
    static inline const QString kLocalOnly = QStringLiteral("127.0.0.1");
    static inline const QString kAllAddresses = QStringLiteral("0.0.0.0");

    static WebSettings Read(const IniHelper& ini);
    // Writes Enabled, Address and Port (the dialog's part); false when the
    // file could not be written.
    bool WriteServing(const IniHelper& ini) const;
    // Keeps a new password's hash; false when the file could not be written.
    static bool WritePasswordHash(const IniHelper& ini, const QString& hash);
    bool operator==(const WebSettings&) const = default;
    bool Https() const { return !certFile.isEmpty() && !keyFile.isEmpty(); }
    // "http://<address>:<port>/" for a browser on this computer or, when the
    // LAN is served, on another one (`lanAddress`).
    QString PageAddress(const QString& lanAddress = {}) const;
};
