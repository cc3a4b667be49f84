// Program entry of tslink: one main window, an optional "*.BDT" argument.
#include <QApplication>
#include <clocale>
#include <exception>

#include "records/qt/Prompter.h"
#include "app/rivare_main.h"
#include "records/FileIO.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Numbers in data never depend on the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("tslink"));
    // A signal that ends the program mid-save takes the temporary file with it.
    InstallSaveSignalCleanup();
    try {
        TForm1 form;
        QStringList args = QApplication::arguments();
        if (!args.isEmpty()) args.removeFirst();
        form.StartUp(args, true);
        form.show();
        return app.exec();
    } catch (const std::exception& e) {
        ShowErrorMessage(nullptr, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorMessage(nullptr, QStringLiteral("Unexpected error"));
    }
    return 0;
}
