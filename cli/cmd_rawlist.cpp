#include "cli/commands.h"

int CmdList(int, char**) { return UsageError("list", "not available in this build yet"); }

int CmdPolar(int, char**) { return UsageError("polar", "not available in this build yet"); }
