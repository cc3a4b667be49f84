// The job the undo benchmarks edit: 15999 complete records but every 50th,
// which lacks its N, so Update has rows to drop.
#pragma once

#include <string>

#include "records/CoordLine.h"
#include "records/JobText.h"

inline std::string UndoBenchJobBytes(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) {
        const std::string north = i % 50 == 0 ? "" : std::to_string(4000000 + i) + ".123";
        s += MakeCoordLine("PT" + std::to_string(i), "CODE", north, std::to_string(500000 + i) + ".456", "123.789");
        s += "\r\n";
    }
    return s;
}
