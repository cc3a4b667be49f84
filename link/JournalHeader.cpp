/*
 * Builds a download journal header from the program name with TSLINK_VERSION appended, the unit,
 * three fields of the shared raw decode state and the absolute output path. Restoring writes those
 * same three fields back into that shared state, the counterpart of reading them here.
 */
#include "link/JournalHeader.h"

#include <filesystem>
#include <system_error>

#include "rawconv/rawconv.h"
#include "records/Utf8Path.h"

namespace {

// An empty path stays empty, and if making it absolute fails, the path is returned unchanged
// rather than dropped.
std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), ec);
    return ec ? path : Utf8FromPath(absolute);
}

} // namespace

JournalInfo DownloadJournalInfo(const std::string& program, int unit, const std::string& output) {
    JournalInfo info;
    info.program = program + " " + TSLINK_VERSION;
    info.unit = unit;
    const RawDecodeState& decode = TheRawDecodeState();
    info.bigEndian = decode.BigEndian;
    info.angleUnit = decode.AngleUnit;
    info.lengthUnit = decode.LengthUnit;
    info.output = AbsolutePath(output);
    return info;
}

void RestoreJournalDecodeState(const JournalInfo& info) {
    RawDecodeState& decode = TheRawDecodeState();
    decode.BigEndian = info.bigEndian;
    decode.AngleUnit = info.angleUnit;
    decode.LengthUnit = info.lengthUnit;
}
