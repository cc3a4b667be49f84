// The one guard of every command that reads one file and writes another
// (tslink-cli's conversions, recover, the window's Export): an output that
// is the input would replace the input while it is still being read, or
// replace the open job with something else.
#pragma once

#include <string>

// Why `outputPath` must not be written while `inputPath` is the input (the
// same regular file by path, symbolic link or hard link, or a standard
// stream redirected onto it: pass "/dev/stdin" or "/dev/stdout"), or "" when
// it may be. The names are those the message shows: "site.BDT is the input
// file site.BDT; nothing was written".
std::string OutputIsInputReason(const std::string& inputPath, const std::string& inputName,
                                const std::string& outputPath, const std::string& outputName);
