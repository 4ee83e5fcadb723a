#pragma once

#include <QString>

// Where the file dialogs for music open: the folder of the file (or the
// folder) a field names now, else the folder of the last music chosen in
// any dialog of this run, else the home folder.
QString MusicDialogFolder(const QString& current);
// The file or folder just chosen: the next dialog opens beside it.
void RememberMusicChoice(const QString& chosen);

class QWidget;
// Qt's dialog for a music file or folder, opened beside `current` (as
// above); the choice is remembered. Empty when cancelled.
QString ChooseMusicFile(QWidget* parent, const QString& title, const QString& current, const QString& filter);
QString ChooseMusicFolder(QWidget* parent, const QString& title, const QString& current);
