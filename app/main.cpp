// Program entry of tslink; the main window is built in app/.
#include <QApplication>
#include <QLabel>
#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLabel label("tslink");
    label.show();
    return app.exec();
}
