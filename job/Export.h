// What an export takes besides the job, made the one way for the window's
// Export and tslink-cli export.
#pragma once

#include <string>

#include "interchange/Settings.h"

// The user-defined format of the settings file at `settingsPath`, or the
// default one when there is no such file or it holds no valid format.
// False, with the system's reason, only when the file is there but cannot
// be read.
bool LoadExportUserFormat(const std::string& settingsPath, USER_DEF_FORMAT& format, std::string& error);

// The GIS layer an export of the job file `jobFile` writes: the file's name
// without its extension ("site" for /data/site.BDT, "Job1" for Job1).
std::string ExportLayerName(const std::string& jobFile);
