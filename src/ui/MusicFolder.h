#pragma once

#include <QString>

// Where the file dialogs for music open: the folder of the file (or the
// folder) a field names now, else the folder of the last music chosen in
// any dialog of this run, else the home folder.
QString MusicDialogFolder(const QString& current);
// The file or folder just chosen: the next dialog opens beside it.
void RememberMusicChoice(const QString& chosen);
