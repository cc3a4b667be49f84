/*
 * Installs the program's own translation for a locale, then Qt's base translation when that loads
 * too. Both translators are parented to the application and kept in two file-level pointers, so
 * RemoveTranslations can take them off and delete them. Each install first removes the previous
 * pair, so switching languages never stacks translators.
 */
#include "app/AppTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

QTranslator* g_ours = nullptr;
QTranslator* g_qt = nullptr;

}  // namespace

bool InstallTranslations(QCoreApplication& app, const QLocale& locale) {
    // Removing first means a switch to English also drops a language installed before.
    RemoveTranslations(app);
    // English is the texts of the sources themselves.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return false;
    auto* ours = new QTranslator(&app);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString folders[] = {dir + QStringLiteral("/translations"),
                               dir + QStringLiteral("/../share/tslink/translations"),
                               QStringLiteral(":/i18n")};
    bool found = false;
    for (const QString& folder : folders) {
        // The folders are tried in order, and the first one where a tslink file for the locale
        // loads wins.
        if (ours->load(locale, QStringLiteral("tslink"), QStringLiteral("_"), QDir::cleanPath(folder))) {
            found = true;
            break;
        }
    }
    // Without our file, Qt's texts are not translated either.
    if (!found) {
        delete ours;
        return false;
    }
    app.installTranslator(ours);
    g_ours = ours;
    // Qt's own texts (the buttons of message boxes, the file and print
    // dialogs) in the same language, where Qt's translations are installed.
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(qt);
        g_qt = qt;
    } else {
        delete qt;
    }
    return true;
}

void RemoveTranslations(QCoreApplication& app) {
    // The loop takes pointers to the globals so each can be reset to null, which makes a second
    // call do nothing.
    for (QTranslator** t : {&g_ours, &g_qt}) {
        if (!*t) continue;
        app.removeTranslator(*t);
        delete *t;
        *t = nullptr;
    }
}
