// Program entry of tslink: one main window, an optional file to open.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/AppIdentity.h"
#include "app/AppTranslation.h"
#include "records/qt/Prompter.h"
#include "app/rivare_main.h"
#include "records/FileIO.h"

int main(int argc, char** argv) {
    // --help and --version answer before anything needs a display.
    std::string info;
    if (AnswerInfoOption(std::vector<std::string>(argv + 1, argv + argc), info)) {
        std::fputs(info.c_str(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    // Numbers in data never depend on the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    SetUpApplicationIdentity();
    // The window speaks the user's language where it has a translation
    // (Simplified Chinese under zh_CN); English otherwise.
    InstallTranslations(app);
    // A signal that ends the program mid-save takes the temporary file with it.
    InstallSaveSignalCleanup();
    try {
        TForm1 form;
        QStringList args = QApplication::arguments();
        if (!args.isEmpty()) args.removeFirst();
        if (!args.isEmpty() && args.first() == QLatin1String("--")) args.removeFirst();
        form.StartUp(args, true);
        form.show();
        return app.exec();
    } catch (const std::exception& e) {
        ShowErrorMessage(nullptr, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorMessage(nullptr, QCoreApplication::translate("main", "Unexpected error"));
    }
    return 0;
}
