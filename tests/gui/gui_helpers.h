// Shared helpers of the GUI tests: a main window whose dialogs are answered
// by a scripted prompter, and small file helpers.
#pragma once

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "records/qt/Prompter.h"
#include "app/rivare_main.h"
#include "records/CoordLine.h"

// Failures show texts as texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// What the window remembers per user (recent files, the last folder, its
// geometry) starts empty for every test.
struct FreshUserPrefs {
    FreshUserPrefs() {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tslink"), QStringLiteral("tslink"))
            .clear();
    }
};

struct Harness {
    FreshUserPrefs prefs;
    ScriptedPrompter prompter;
    ScopedPrompter scope{&prompter};
    TForm1 form;

    // Shown and active, for tests that type into the cell editor.
    void ShowActive() {
        form.show();
        form.activateWindow();
        (void)QTest::qWaitForWindowActive(&form);
    }
};

inline std::string ReadBytes(const QString& path) {
    std::ifstream in(path.toLocal8Bit().constData(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const QString& path, const std::string& bytes) {
    std::ofstream out(path.toLocal8Bit().constData(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// n coordinate lines P1.. with growing values, each ended by CR LF.
inline std::string CoordFileBytes(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) {
        s += MakeCoordLine("P" + std::to_string(i), "C", std::to_string(1000 + i) + ".5",
                           std::to_string(2000 + i) + ".25", "3.125");
        s += "\r\n";
    }
    return s;
}

// A raw measurement record: kind byte first, the rest zero.
inline std::string RawRecord(unsigned char kind) {
    std::string r(42, '\0');
    r[0] = static_cast<char>(kind);
    return r;
}
