#pragma once

class QCoreApplication;

// Qt's own texts (the buttons of file and message dialogs, context menus of
// text fields) in Chinese, from Qt's translations installed with the system.
// False when they are not installed; the texts then stay English.
bool InstallQtTranslations(QCoreApplication& app);
