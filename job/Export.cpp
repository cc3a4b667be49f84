/*
 * Loads the export's user format, falling back to the default, and names the GIS layer after the
 * job file's stem.
 */
#include "job/Export.h"

#include "records/Utf8Path.h"

bool LoadExportUserFormat(const std::string& settingsPath, USER_DEF_FORMAT& format, std::string& error) {
    error.clear();
    if (LoadUserDefFormat(settingsPath, format, error)) return true;
    // A failure with no error means no file or no valid format, so the default is used; a failure
    // with an error is a read failure.
    if (!error.empty()) return false;
    format = DefaultUserDefFormat();
    return true;
}

std::string ExportLayerName(const std::string& jobFile) { return Utf8FromPath(PathFromUtf8(jobFile).stem()); }
