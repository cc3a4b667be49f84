// The window's language. English is built in; another language comes from
// Qt's translation files (.qm) when the user's locale asks for it: ours
// (tslink_<lang>.qm, built from app/translations/*.ts) and Qt's own for its
// standard dialogs and buttons (qtbase_<lang>.qm).
#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

// Installs the translations of `locale`'s languages on the application;
// nothing for English. Returns true when ours was found. The file is looked
// for beside the program (a build), in its installed folder
// (<prefix>/share/tslink/translations) and in the program itself.
bool InstallTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());

// Removes what InstallTranslations installed (tests switch languages).
void RemoveTranslations(QCoreApplication& app);
