// tslink-cli capture has no Windows port yet: it says so instead of
// failing in an obscure way.
#include "cli/commands.h"

#include <cstdio>

int CmdCapture(int, char**) {
    std::fprintf(stderr, "tslink-cli capture: not available in this Windows build yet\n");
    return 1;
}
