#pragma once

#include "WebMessage.h"
#include "WebWork.h"

#include <QString>
#include <QStringList>
#include <vector>

class Engine;
class IniHelper;
class MusicCheck;

// The music the bell computer allows the page: the MP3 files under the
// folders of [Web] MusicDirs (readable by the service), listed, measured,
// played on the bell computer's output as 试听, and uploaded into the first
// of them (its size bounded, decoded before it is kept, its name cleaned,
// never outside that folder).
//   GET  /api/music                  the folders and their MP3 files
//   GET  /api/music/length?path=…    a file's length (the plan editor's end follows it)
//   POST /api/music/play {"path"}    试听 (值班)
//   POST /api/music                  an upload (管理员): the MP3 as the body
//                                    (Content-Type: audio/mpeg), its name in
//                                    X-File-Name (percent-encoded UTF-8)
class WebMusic {
public:
    WebMusic(Engine& engine, const IniHelper& ini);

    std::vector<WebRoute> Routes();
    void SetMusicCheck(MusicCheck* check) { check_ = check; }
    // Whether the path is one of its uploads (which take larger bodies).
    static bool TakesUploads(const QString& path) { return path == QLatin1String("/api/music"); }

    // The folders [Web] MusicDirs names (separated by ";" or ","), as given.
    static QStringList Folders(const IniHelper& ini);
    // Whether `path` is an existing file under one of `folders`, its links
    // resolved; its resolved path then, else empty.
    static QString Allowed(const QStringList& folders, const QString& path);
    // The name an upload is kept under: the base name alone, without
    // control characters, separators or a leading dot, ending in ".mp3";
    // empty when nothing is left of it.
    static QString CleanName(const QString& name);

    static constexpr qint64 kMaxUpload = 50LL * 1024 * 1024;
    static constexpr int kMaxListed = 5000;

private:
    void List(const WebRespond& respond);
    void Length(const WebCall& call, const WebRespond& respond);
    WebReply Play(const WebCall& call);
    void Upload(const WebCall& call, const WebRespond& respond);

    Engine& engine_;
    const IniHelper& ini_;
    MusicCheck* check_ = nullptr;
    WebWork work_;
};
