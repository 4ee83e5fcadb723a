/*
 * Serves the music routes: listing MP3 files under the configured folders, measuring one, 试听 on
 * the bell computer and uploading into the first folder. Folders is read from the ini again on
 * each request and copied into the work, so the pool never reads ini_. Listing, measuring and
 * uploading run on work_'s pool; Play answers at once on the calling thread. Allowed gates each
 * path the browser names: the file, its links resolved, must exist under a resolved folder.
 */
#include "WebMusic.h"

#include "Engine.h"
#include "IniHelper.h"
#include "MusicCheck.h"
#include "WebSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>
#include <memory>

using WebAnswer::Error;
using WebAnswer::Json;

namespace {

const QString kNoFolders = QStringLiteral("本机没有允许网页使用的音乐文件夹（设置文件 [Web] MusicDirs）。");

QString NotAllowed(const QString& path)
{
    // Only the first 200 characters of the requested path are echoed back.
    return QStringLiteral("“%1”不在允许的音乐文件夹中，或文件不存在。").arg(path.left(200));
}

}  // namespace

WebMusic::WebMusic(Engine& engine, const IniHelper& ini) : engine_(engine), ini_(ini) {}

QStringList WebMusic::Folders(const IniHelper& ini)
{
    QStringList folders;
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    // Example: "/a/music; ;/b/x/..," splits into "/a/music", " " and "/b/x/.."; the blank entry is
    // dropped and cleanPath turns the last into "/b".
    for (const QString& folder : ini.IniReadString(WebSettings::kSection, QStringLiteral("MusicDirs"), {}).split(separators, Qt::SkipEmptyParts))
        if (!folder.trimmed().isEmpty()) folders << QDir::cleanPath(folder.trimmed());
    return folders;
}

QString WebMusic::Allowed(const QStringList& folders, const QString& path)
{
    // canonicalFilePath is empty for a missing file and resolves links and "..", so a path that
    // only looks inside a folder is judged by where it really points.
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty() || !QFileInfo(file).isFile()) return {};
    for (const QString& folder : folders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // The added '/' keeps root "/music" from matching "/music2/a.mp3".
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/'))) return file;
    }
    return {};
}

QString WebMusic::CleanName(const QString& name)
{
    // Cutting at both separators drops any folder part whatever system sent the name. Example:
    // "..\\.hidden.MP3" becomes ".hidden.MP3", then "hidden.MP3", then "hidden", and finally
    // "hidden.mp3".
    QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x1f\\x7f:*?\"<>|]"));
    base.remove(unsafe);
    base = base.trimmed();
    while (base.startsWith(QLatin1Char('.'))) base.remove(0, 1);
    if (base.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive)) base.chop(4);
    // The 100-character cut comes after the extension is chopped, so ".mp3" is always added in
    // full.
    base = base.trimmed().left(100);
    if (base.isEmpty()) return {};
    return base + QStringLiteral(".mp3");
}

std::vector<WebRoute> WebMusic::Routes()
{
    // Ranks are compared as numbers; an account whose rank is below a route's is refused.
    const int view = WebAccounts::Rank(WebAccounts::kViewer), duty = WebAccounts::Rank(WebAccounts::kDuty),
              manage = WebAccounts::Rank(WebAccounts::kManager);
    const QStringList get{QStringLiteral("GET")}, post{QStringLiteral("POST")}, getPost{QStringLiteral("GET"), QStringLiteral("POST")};
    return {
        {QStringLiteral("/api/music"), getPost, view,
         [this, manage](const WebCall& c, const WebRespond& r) {
             // GET and POST share one route at viewer rank, so an upload checks the manager rank
             // here itself.
             if (c.request.method == QLatin1String("GET")) return List(r);
             if (WebAccounts::Rank(c.account.role) < manage)
                 return r(WebAnswer::Forbidden(c.account));
             Upload(c, r);
         }},
        {QStringLiteral("/api/music/length"), get, view, [this](const WebCall& c, const WebRespond& r) { Length(c, r); }},
        {QStringLiteral("/api/music/play"), post, duty, WebAnswer::Now([this](const WebCall& c) { return Play(c); })},
    };
}

void WebMusic::List(const WebRespond& respond)
{
    const QStringList folders = Folders(ini_);
    work_.Run(
        [folders]() -> WebReply {
            QJsonArray files;
            QJsonArray dirs;
            bool cut = false;
            for (const QString& folder : folders) {
                // An unreadable folder is still reported, with "readable" false, so the page can
                // show it.
                const bool readable = QFileInfo(folder).isDir() && QFileInfo(folder).isReadable();
                dirs.append(QJsonObject{{QStringLiteral("path"), folder}, {QStringLiteral("readable"), readable}});
                if (!readable) continue;
                QDirIterator it(folder, {QStringLiteral("*.mp3"), QStringLiteral("*.MP3"), QStringLiteral("*.Mp3")}, QDir::Files,
                                QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
                while (it.hasNext()) {
                    // The cap counts files across all folders together. After the break, later
                    // folders still get their "dirs" entry, but their inner loops stop at once.
                    if (files.size() >= kMaxListed) {
                        cut = true;
                        break;
                    }
                    const QFileInfo info(it.next());
                    // "path" is the absolute path later calls send back; "name" is only for
                    // display, relative to its folder.
                    files.append(QJsonObject{{QStringLiteral("path"), info.absoluteFilePath()},
                                             {QStringLiteral("name"), QDir(folder).relativeFilePath(info.absoluteFilePath())},
                                             {QStringLiteral("size"), info.size()}});
                }
            }
            QJsonObject answer{{QStringLiteral("dirs"), dirs}, {QStringLiteral("files"), files}, {QStringLiteral("cut"), cut}};
            // With no folders configured, the answer has empty lists plus the problem text.
            if (folders.isEmpty()) answer.insert(QStringLiteral("problem"), kNoFolders);
            return Json(answer);
        },
        respond);
}

void WebMusic::Length(const WebCall& call, const WebRespond& respond)
{
    const QString path = call.Query(QStringLiteral("path"));
    const QStringList folders = Folders(ini_);
    MusicCheck* check = check_;
    work_.Run(
        [folders, path, check]() -> WebReply {
            // The path is checked before the checker's absence, so a path outside the folders gets
            // 404 even when nothing can measure it.
            const QString file = Allowed(folders, path);
            if (file.isEmpty()) return Error(404, NotAllowed(path));
            if (!check) return Error(503, QStringLiteral("无法检查音乐文件。"));
            const MusicCheck::Result result = check->Check(file);
            if (!result.problem.isEmpty()) return Error(400, result.problem);
            return Json(QJsonObject{{QStringLiteral("path"), file}, {QStringLiteral("lengthMs"), result.lengthMs}});
        },
        respond);
}

WebReply WebMusic::Play(const WebCall& call)
{
    const std::optional<QJsonObject> body = WebAnswer::BodyObject(call.request);
    if (!body || !body->value(QStringLiteral("path")).isString())
        return Error(400, QStringLiteral("请求内容应为 JSON：{\"path\": \"…\"}。"));
    const QString path = body->value(QStringLiteral("path")).toString();
    // This runs synchronously, so the folder check touches the file system on the thread that
    // handles requests.
    const QString file = Allowed(Folders(ini_), path);
    if (file.isEmpty()) return Error(404, NotAllowed(path));
    engine_.TestListenFile(file, call.Actor());
    // The answer names the resolved path that is playing, not the path as sent.
    return Json(QJsonObject{{QStringLiteral("playing"), file}});
}

void WebMusic::Upload(const WebCall& call, const WebRespond& respond)
{
    const QStringList folders = Folders(ini_);
    // With no folders configured, the upload is answered with 409 before the name or body is
    // looked at.
    if (folders.isEmpty()) return respond(Error(409, kNoFolders));
    // The header is percent-decoded as UTF-8 before cleaning; a missing header ends up as an empty
    // name and a 400.
    const QString name = CleanName(QUrl::fromPercentEncoding(call.request.headers.value(QByteArrayLiteral("x-file-name"))));
    if (name.isEmpty()) return respond(Error(400, QStringLiteral("请在 X-File-Name 中给出文件名（.mp3）。")));
    if (call.request.body.isEmpty()) return respond(Error(400, QStringLiteral("上传的文件是空的。")));
    const QString folder = folders.first();
    const QByteArray bytes = call.request.body;
    MusicCheck* check = check_;
    const ChangeActor by = call.Actor();
    // The pool function fills these; the second function given to Run reads them. kept stays empty
    // on every failure, so only a stored file is recorded.
    auto kept = std::make_shared<QString>();
    auto reply = std::make_shared<WebReply>();
    work_.Run(
        [folder, name, bytes, check, kept, reply] {
            // The folder is resolved again at upload time because it may have gone since it was
            // configured.
            const QString root = QFileInfo(folder).canonicalFilePath();
            if (root.isEmpty() || !QFileInfo(root).isDir()) {
                *reply = Error(409, QStringLiteral("音乐文件夹 %1 不存在。").arg(folder));
                return;
            }
            const QString target = QDir(root).filePath(name);
            // The cleaned name has no separator: the file lands in the folder itself.
            if (QFileInfo(target).absolutePath() != root) {
                *reply = Error(400, QStringLiteral("文件名无效。"));
                return;
            }
            // This gives a clear message for the usual clash; the rename below still catches a
            // file that appears later.
            if (QFileInfo::exists(target)) {
                *reply = Error(409, QStringLiteral("音乐文件夹中已有“%1”，请改名后再上传。").arg(name));
                return;
            }
            // Written beside its place, decoded, then given its name.
            QTemporaryFile file(QDir(root).filePath(QStringLiteral(".upload-XXXXXX.mp3")));
            // A short write or failed flush gives 503; the temporary file is left to auto-remove.
            if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
                *reply = Error(503, QStringLiteral("无法写入音乐文件夹 %1：%2").arg(root, file.errorString()));
                return;
            }
            // Without a checker, the bytes are kept without being decoded.
            if (check) {
                const MusicCheck::Result result = check->Check(file.fileName());
                if (!result.problem.isEmpty()) {
                    *reply = Error(400, QStringLiteral("不是可以播放的 MP3 文件，未保存：%1").arg(result.problem));
                    return;
                }
            }
            file.close();
            // Owner read/write, group and others read only.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
            // rename() never replaces: a file of that name made meanwhile stays.
            if (!QFile::rename(file.fileName(), target)) {
                *reply = Error(409, QStringLiteral("无法保存为“%1”（可能已有同名文件）。").arg(name));
                return;
            }
            // The temporary path is gone after the rename; turning auto-remove off keeps the
            // destructor from acting on it.
            file.setAutoRemove(false);
            *kept = target;
            *reply = Json(QJsonObject{{QStringLiteral("path"), target}, {QStringLiteral("size"), bytes.size()}});
        },
        [this, kept, reply, respond, by] {
            // Only a stored upload is recorded, with its final path as the third field.
            if (!kept->isEmpty()) engine_.Changes().Note(by, {QStringLiteral("上传音乐文件"), QString(), *kept});
            respond(*reply);
        });
}
