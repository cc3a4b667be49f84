#include "app/AppIdentity.h"

#include <QApplication>
#include <QGuiApplication>

namespace {

const char* const kHelp =
    "Usage: tslink [FILE]\n"
    "\n"
    "tslink moves survey data between a PC and a total station over a serial\n"
    "line and keeps the coordinate points as a job.\n"
    "\n"
    "FILE opens as File > Open opens it: a job file (*.BDT, *.bdt), a\n"
    "measurement file (*.TSM, *.tsm) or any other file as text.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are taken as well.\n"
    "tslink-cli does the same conversions and transfers in batch (tslink-cli --help).\n";

}  // namespace

bool AnswerInfoOption(const std::vector<std::string>& args, std::string& text) {
    for (const std::string& a : args) {
        if (a == "--") break;  // what follows is a file name
        if (a == "--help" || a == "-h") {
            text = kHelp;
            return true;
        }
        if (a == "--version") {
            text = std::string("tslink ") + TSLINK_VERSION + "\n";
            return true;
        }
    }
    return false;
}

QIcon AppIcon() {
    // The picture in the resources is packaging/tslink.svg, the file the
    // package installs in the icon theme.
    Q_INIT_RESOURCE(tslink);
    return QIcon::fromTheme(QStringLiteral("tslink"), QIcon(QStringLiteral(":/icons/tslink.svg")));
}

void SetUpApplicationIdentity() {
    QApplication::setApplicationName(QStringLiteral("tslink"));
    // The task bar matches windows to tslink.desktop by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("tslink"));
    QApplication::setWindowIcon(AppIcon());
}
