// Who the program is to the desktop and the shell: `tslink --help` and
// `tslink --version` (answered before any display is needed), the
// application and desktop-file names the task bar groups windows by, and
// the window icon.
#pragma once

#include <QIcon>
#include <string>
#include <vector>

// When `args` (without the program name) ask for help or the version,
// fills `text` with the answer for standard output and returns true.
bool AnswerInfoOption(const std::vector<std::string>& args, std::string& text);

// Application name "tslink", desktop file name "tslink" (tslink.desktop),
// and the window icon of every window.
void SetUpApplicationIdentity();

// The program's icon: the installed theme icon "tslink" when there is one,
// else the same picture built into the program (a build tree).
QIcon AppIcon();
