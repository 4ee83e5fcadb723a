// The music the page may use: the MP3 files under [Web] MusicDirs listed
// and measured with the real decoder, 试听 through the engine, uploads kept
// only when they decode and only inside the first folder, and broadcasts of
// a listed file.
#include "WebTestKit.h"

#include "Mpg123MusicCheck.h"
#include "WebMusic.h"

#include <QDir>
#include <QUrl>

namespace {

// Each test gets a fresh music folder holding one generated MP3 in a subfolder, and a second
// temporary folder that is never listed, so any file there counts as outside.
class WebMusicTest : public WebTest {
protected:
    // folder is the first MusicDirs entry, where kept uploads land. other is never named in the
    // settings.
    QTemporaryDir folder, other;
    QString tone;
    // The real decoder handed to the server, so lengths and uploads are judged by decoding rather
    // than by name or type.
    Mpg123MusicCheck check;

    void SetUp() override
    {
        WebTest::SetUp();
        // The subfolder makes the listed name a relative path, "铃声/上课.mp3", which the listing
        // check expects.
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("铃声")));
        // A 2.5 s tone, so the length check below expects about 2500 ms back. An empty path means
        // it could not be made, and the test stops.
        tone = MakeMp3(folder, QStringLiteral("铃声/上课.mp3"), 2.5, 44100, 2, false);
        ASSERT_FALSE(tone.isEmpty());
        // The two entries are separated by ';'. The second does not exist, so the listing must
        // report it unreadable while still serving the first.
        ini.IniWriteString(WebSettings::kSection, QStringLiteral("MusicDirs"), folder.path() + QStringLiteral(";/nonexistent/music"));
    }
    void ServeWithDecoder()
    {
        Serve();
        // The server exists only once Serve() has run, so the decoder can be attached only after
        // it.
        server->SetMusicCheck(&check);
    }
    Answer Upload(const QByteArray& bearer, const QString& name, const QByteArray& bytes, const QByteArray& type = "audio/mpeg")
    {
        // The name is percent-encoded so non-ASCII and control characters survive inside a header
        // line. bearer is pasted in as a whole header line, so it must carry its own line ending.
        return Send(server->Port(), "POST /api/music HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + bearer +
                                        "Content-Type: " + type + "\r\nX-File-Name: " + QUrl::toPercentEncoding(name) +
                                        "\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes);
    }
    QByteArray Mp3Bytes()
    {
        QFile file(tone);
        // EXPECT rather than ASSERT, because gtest's ASSERT can only be used in functions
        // returning void.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

TEST_F(WebMusicTest, TheFoldersFilesAreListedMeasuredAndPlayedAndNothingElse)
{
    ServeWithDecoder();
    const QByteArray admin = Bearer();
    const Answer listed = Call("GET", "/api/music", admin);
    ASSERT_EQ(listed.status, 200);
    const QJsonObject music = listed.Json().object();
    // Only the one generated MP3 exists under the folder, so exactly one file is listed.
    ASSERT_EQ(music.value(QStringLiteral("files")).toArray().size(), 1);
    EXPECT_EQ(music.value(QStringLiteral("files")).toArray().first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("铃声/上课.mp3"));
    // Index 1 is the second MusicDirs entry, the path that does not exist.
    EXPECT_FALSE(music.value(QStringLiteral("dirs")).toArray().at(1).toObject().value(QStringLiteral("readable")).toBool());

    const Answer length = Call("GET", "/api/music/length?path=" + QUrl::toPercentEncoding(tone), admin);
    ASSERT_EQ(length.status, 200) << length.body.toStdString();
    // Allows 100 ms either way around the 2.5 s the tone was made with.
    EXPECT_NEAR(length.Json().object().value(QStringLiteral("lengthMs")).toDouble(), 2500, 100);

    // A file outside the folders, or reached through a link that leaves
    // them, is not the page's to measure, play or broadcast.
    const QString outside = MakeMp3(other, QStringLiteral("外面.mp3"), 1, 44100, 2, false);
    // A link inside the folder pointing at a file outside it. It must be judged by where it leads,
    // not where it sits.
    ASSERT_TRUE(QFile::link(outside, folder.path() + QStringLiteral("/链接.mp3")));
    // The file outside, the link to it, a path that climbs out through "..", a system file, and
    // the folder itself, which is no file. Every one must be refused with 404 by all three
    // endpoints.
    for (const QString& path : {outside, folder.path() + QStringLiteral("/链接.mp3"), folder.path() + QStringLiteral("/../") + QFileInfo(other.path()).fileName() + QStringLiteral("/外面.mp3"),
                                QStringLiteral("/etc/passwd"), folder.path()}) {
        EXPECT_EQ(Call("GET", "/api/music/length?path=" + QUrl::toPercentEncoding(path), admin).status, 404) << path.toStdString();
        EXPECT_EQ(Call("POST", "/api/music/play", admin, Body({{QStringLiteral("path"), path}})).status, 404) << path.toStdString();
        EXPECT_EQ(Call("POST", "/api/emergency", admin, Body({{QStringLiteral("file"), path}})).status, 404) << path.toStdString();
    }
    // None of the refused requests reached the player.
    EXPECT_TRUE(player.fileName.isEmpty()) << player.fileName.toStdString();

    // 试听 of a listed file plays it; a broadcast of it too.
    ASSERT_EQ(Call("POST", "/api/music/play", admin, Body({{QStringLiteral("path"), tone}})).status, 200);
    // The player is given the resolved path, not the one the page sent.
    EXPECT_EQ(player.fileName, QFileInfo(tone).canonicalFilePath());
    const Answer broadcast = Call("POST", "/api/emergency", admin, Body({{QStringLiteral("file"), tone}, {QStringLiteral("repeat"), 1}}));
    EXPECT_EQ(broadcast.status, 200) << broadcast.body.toStdString();
    // Asking for a file and a text in one broadcast is refused.
    EXPECT_EQ(Call("POST", "/api/emergency", admin, Body({{QStringLiteral("file"), tone}, {QStringLiteral("text"), QStringLiteral("两样")}})).status, 400);
}

TEST_F(WebMusicTest, UploadsAreDecodedNamedCleanlyKeptInTheFirstFolderAndBoundedAsATable)
{
    AddAccount(QStringLiteral("duty"), WebAccounts::kDuty);
    ServeWithDecoder();
    const QByteArray admin = Bearer(), duty = BearerOf(QStringLiteral("duty"));
    const QByteArray mp3 = Mp3Bytes();
    struct Case {
        const char* what;
        QByteArray bearer;
        QString name;
        QByteArray bytes, type;
        int status;
        QString keptAs;  // the file made in the folder; empty: none
    };
    // Names are cut to their last part for both '/' and '\\' separators, the extension is
    // lowercased, a leading dot is dropped and ".mp3" added, and control characters are removed.
    // An empty result, an undecodable or empty body, a text type and the duty role are each
    // refused. application/octet-stream is still accepted.
    const Case cases[] = {
        {"an MP3", admin, QStringLiteral("下课.mp3"), mp3, "audio/mpeg", 200, QStringLiteral("下课.mp3")},
        {"the same name again", admin, QStringLiteral("下课.mp3"), mp3, "audio/mpeg", 409, QString()},
        {"a name climbing out", admin, QStringLiteral("../../../tmp/逃出.mp3"), mp3, "audio/mpeg", 200, QStringLiteral("逃出.mp3")},
        {"a Windows path", admin, QStringLiteral("C:\\音乐\\午休.MP3"), mp3, "audio/mpeg", 200, QStringLiteral("午休.mp3")},
        {"a hidden name", admin, QStringLiteral(".bashrc"), mp3, "audio/mpeg", 200, QStringLiteral("bashrc.mp3")},
        {"control characters", admin, QStringLiteral("a\nb\x01.mp3"), mp3, "application/octet-stream", 200, QStringLiteral("ab.mp3")},
        {"no name left", admin, QStringLiteral("../"), mp3, "audio/mpeg", 400, QString()},
        {"text that is no MP3", admin, QStringLiteral("假的.mp3"), QByteArray(4096, 'x'), "audio/mpeg", 400, QString()},
        {"an empty file", admin, QStringLiteral("空.mp3"), QByteArray(), "audio/mpeg", 400, QString()},
        {"a form's type", admin, QStringLiteral("表单.mp3"), mp3, "text/plain", 415, QString()},
        {"值班 may not upload", duty, QStringLiteral("值班.mp3"), mp3, "audio/mpeg", 403, QString()},
    };
    for (const Case& c : cases) {
        // Hidden files are listed too, so a name kept with its leading dot would show up as an
        // extra file.
        const QStringList before = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        const Answer a = Upload(c.bearer, c.name, c.bytes, c.type);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.toStdString();
        QStringList made = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        // Whatever is left after removing the earlier names is what this one upload created. Rows
        // run in order, so earlier kept files are part of before.
        for (const QString& name : before) made.removeOne(name);
        EXPECT_EQ(made, c.keptAs.isEmpty() ? QStringList() : QStringList{c.keptAs}) << c.what;
    }
    // The climbing name was kept only by its last part, inside the folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/逃出.mp3")));
    // Beyond the limit: refused by its length before a byte is read.
    const Answer huge = Send(server->Port(), "POST /api/music HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + admin +
                                                 "Content-Type: audio/mpeg\r\nX-File-Name: big.mp3\r\nContent-Length: " +
                                                 QByteArray::number(WebMusic::kMaxUpload + 1) + "\r\n\r\n");
    EXPECT_EQ(huge.status, 413);
    // The upload is in the record, with its account.
    engine.Changes().Flush();
    QStringList uploads;
    for (const QJsonValue& row : Call("GET", "/api/changes?date=2026-12-14", admin).Json().array())
        if (row.toObject().value(QStringLiteral("what")).toString() == QStringLiteral("上传音乐文件"))
            uploads << row.toObject().value(QStringLiteral("who")).toString();
    // Five rows of the table were answered 200, and each of those is recorded.
    EXPECT_EQ(uploads.size(), 5);
    EXPECT_EQ(uploads.first(), QStringLiteral("admin"));
}

TEST_F(WebMusicTest, WithoutMusicFoldersThePageSaysWhereToSetThem)
{
    // Empty MusicDirs means there is no folder at all.
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("MusicDirs"), QString());
    ServeWithDecoder();
    const QByteArray admin = Bearer();
    EXPECT_TRUE(Call("GET", "/api/music", admin).Json().object().value(QStringLiteral("problem")).toString().contains(QStringLiteral("MusicDirs")));
    // With nowhere to keep it, an upload is refused as a conflict rather than read.
    EXPECT_EQ(Upload(admin, QStringLiteral("a.mp3"), Mp3Bytes()).status, 409);
}

}  // namespace
