// Windows builds of tslink-cli have no serial port layer yet: the transfer
// commands say so instead of failing in an obscure way.
#include "cli/commands.h"

#include <cstdio>

namespace {
int Unavailable(const char* name) {
    std::fprintf(stderr, "tslink-cli %s: serial transfers are not available in this Windows build\n", name);
    return 1;
}
} // namespace

int CmdDownload(int, char**) { return Unavailable("download"); }
int CmdUpload(int, char**) { return Unavailable("upload"); }
int CmdCapture(int, char**) { return Unavailable("capture"); }
