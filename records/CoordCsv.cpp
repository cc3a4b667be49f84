#include "records/CoordCsv.h"

#include "records/NumText.h"
#include "records/CoordLine.h"

namespace {

constexpr int kFieldCount = 5;
constexpr std::size_t kWidth[kFieldCount] = {8, 8, 11, 11, 11}; // PT, CODE, N, E, Z

// A field followed by a comma: N, E or Z above 10000000 or below -1000000.
bool OutOfRangeInner(const std::string& field) {
    double v = ReadDecimal(field);
    return v > 10000000.0 || v < -1000000.0;
}

// The last field: the same range, with both ends out.
bool OutOfRangeLast(const std::string& field) {
    double v = ReadDecimal(field);
    return v >= 10000000.0 || v <= -1000000.0;
}

} // namespace

std::string ParseCoordCsv(const std::string& text) {
    std::string field[kFieldCount];
    bool set[kFieldCount] = {false, false, false, false, false};
    int f = 0;
    std::size_t rest = 0; // start of the unread text
    for (;;) {
        std::size_t comma = text.find(',', rest);
        if (comma == std::string::npos || f >= kFieldCount) break;
        std::string& out = field[f];
        for (std::size_t i = rest; i < comma && out.size() < kWidth[f]; ++i)
            if (text[i] != ' ') out += text[i];
        if (f >= 2 && OutOfRangeInner(out)) out = "0";
        set[f] = true;
        rest = comma + 1;
        ++f;
    }
    // An instrument pads its record on the right: trailing blanks and NULs
    // are no part of the last field (as blanks are none of the fields
    // before it), so "12.345" and 40 blanks is Z 12.345, not a field too
    // long to take.
    std::size_t end = text.size();
    while (end > rest && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
    if (f < kFieldCount && end - rest <= kWidth[f]) {
        field[f] = text.substr(rest, end - rest);
        if (f >= 2 && OutOfRangeLast(field[f])) field[f] = "0";
        set[f] = true;
    }
    for (int i = 0; i < kFieldCount; ++i)
        if (!set[i]) field[i] = i < 2 ? " " : "0";
    return MakeCoordLine(TrimText(field[0]), TrimText(field[1]), TrimText(field[2]), TrimText(field[3]),
                         TrimText(field[4]));
}
