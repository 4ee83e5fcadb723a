#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>

// The music of a plan whose music is a folder: its MP3 files one after
// another in a shuffled order that repeats no file until every file has
// played, then a new order. Each plan's order and place in it are kept in a
// small file beside the database, so they carry over to the next day and
// the next start; the file is written on a thread of its own, never on the
// bell's path. Files added to the folder join the part of the order still
// to come; files gone are skipped.
class FolderPlaylist {
public:
    // `stateFile`: where the orders are kept (read at once).
    explicit FolderPlaylist(QString stateFile);
    ~FolderPlaylist();
    FolderPlaylist(const FolderPlaylist&) = delete;
    FolderPlaylist& operator=(const FolderPlaylist&) = delete;

    // The next file of the plan's folder (its full path); empty when the
    // folder holds no MP3 file.
    QString Next(const QString& planId, const QString& folder);
    // Waits until what Next kept is written (for the end of the program and
    // for tests).
    void WaitForWrites();

    // Whether a plan's music names a folder.
    static bool IsFolder(const QString& music);
    // The MP3 files of a folder (not its subfolders), by name.
    static QStringList Mp3sIn(const QString& folder);
    static inline const QString kEmptyFolder = QStringLiteral("文件夹中没有可播放的 MP3 文件：");
    // Why the folder cannot play (kEmptyFolder and its path),
    // asking `problemOf` of its files until one plays; empty when one does.
    static QString FolderProblem(const QString& folder, const std::function<QString(const QString& file)>& problemOf);

private:
    void Keep();

    QString stateFile_;
    QJsonObject state_;  // plan ID -> {"folder", "order": [names], "next": index}
    QThreadPool writer_;
};
