/*
 * Chooses where music file dialogs open and remembers the last music chosen in a file-level
 * variable that lasts for the run. The Choose functions open Qt's static dialogs at the folder
 * MusicDialogFolder returns, then pass the result to RememberMusicChoice.
 */
#include "MusicFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
QString lastFolder;  // of the last music chosen in this run
}  // namespace

QString MusicDialogFolder(const QString& current)
{
    const QString path = current.trimmed();
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        // A file path gives its folder and a folder path gives itself; for example, /m/a.mp3 gives
        // /m. A path that does not exist counts as a file, and its parent is used only if that
        // folder exists.
        const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        if (QFileInfo(folder).isDir()) return folder;
    }
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) return lastFolder;
    return QDir::homePath();
}

void RememberMusicChoice(const QString& chosen)
{
    // A cancelled dialog returns an empty string and leaves the remembered folder as it was.
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    lastFolder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

QString ChooseMusicFile(QWidget* parent, const QString& title, const QString& current, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, title, MusicDialogFolder(current), filter);
    RememberMusicChoice(path);
    return path;
}

QString ChooseMusicFolder(QWidget* parent, const QString& title, const QString& current)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, title, MusicDialogFolder(current));
    RememberMusicChoice(folder);
    return folder;
}
