#include "cli/commands.h"

int CmdDownload(int, char**) { return UsageError("download", "not available in this build yet"); }

int CmdUpload(int, char**) { return UsageError("upload", "not available in this build yet"); }
