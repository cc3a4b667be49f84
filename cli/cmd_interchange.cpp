#include "cli/commands.h"

int CmdExport(int, char**) { return UsageError("export", "not available in this build yet"); }

int CmdImport(int, char**) { return UsageError("import", "not available in this build yet"); }
