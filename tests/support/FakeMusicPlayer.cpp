/*
 * Mimics the player's mode changes and logs each call.
 */
#include "FakeMusicPlayer.h"

#include <QFileInfo>

void FakeMusicPlayer::Open()
{
    // Closing first means that a throwing Open leaves no file open and the mode NotReady.
    Close();
    calls << QStringLiteral("open ") + QFileInfo(fileName).fileName();
    // The log shows only the file name, while the error carries the full path.
    if (failing.contains(fileName)) throw PlayerError(QStringLiteral("无法解码音乐文件 ") + fileName);
    openFile = fileName;
    openOutput = nextOutput;
    mode = PlayerMode::Stopped;
}

void FakeMusicPlayer::Play()
{
    calls << QStringLiteral("play");
    // Both play calls need an open file and a willing server; a failure leaves the mode unchanged.
    if (openFile.isEmpty()) throw PlayerError(QStringLiteral("没有打开的音乐文件"));
    if (refusing) throw PlayerError(QStringLiteral("声音服务器未运行"));
    mode = PlayerMode::Playing;
}

void FakeMusicPlayer::PlayAfter(qint64 silenceMs)
{
    calls << QStringLiteral("play after %1").arg(silenceMs);
    if (openFile.isEmpty()) throw PlayerError(QStringLiteral("没有打开的音乐文件"));
    if (refusing) throw PlayerError(QStringLiteral("声音服务器未运行"));
    mode = PlayerMode::Playing;
}

void FakeMusicPlayer::Pause()
{
    calls << QStringLiteral("pause");
    if (openFile.isEmpty()) throw PlayerError(QStringLiteral("没有打开的音乐文件"));
    // Pause toggles: a paused player plays again, and a stopped one stays stopped.
    if (mode == PlayerMode::Playing)
        mode = PlayerMode::Paused;
    else if (mode == PlayerMode::Paused)
        mode = PlayerMode::Playing;
}

void FakeMusicPlayer::Resume()
{
    calls << QStringLiteral("resume");
    if (mode == PlayerMode::Paused) mode = PlayerMode::Playing;
}

void FakeMusicPlayer::Close()
{
    if (!openFile.isEmpty()) calls << QStringLiteral("close");
    openFile.clear();
    mode = PlayerMode::NotReady;
}
