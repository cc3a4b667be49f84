/*
 * Helpers shared by the text-record readers: they trim and split fields, parse numbers along with
 * the decimals they were written with, and read each length or angle field into a record through
 * ReadValue in the file's units. A field that is not a number, or that is in a unit the settings
 * left unknown, is reported through FieldPlace::Tell, which names the line and the record type.
 */
#include "fieldfiles/FieldText.h"

#include "records/NumText.h"

std::string_view TrimField(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

void SplitFields(std::string_view text, std::vector<std::string_view>& parts) {
    parts.clear();
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        // Empty fields are kept: "a,,b" gives three parts. Empty text still gives one empty part,
        // so parts[0] always exists after a call.
        parts.push_back(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) return;
        at = comma + 1;
    }
}

std::string_view FirstLine(std::string_view head) {
    std::size_t start = 0;
    while (start < head.size() && (head[start] == '\r' || head[start] == '\n' || head[start] == ' ')) ++start;
    std::size_t end = start;
    while (end < head.size() && head[end] != '\r' && head[end] != '\n') ++end;
    return head.substr(start, end - start);
}

bool ReadNumber(std::string_view text, double& value, int& decimals) {
    if (text.empty()) return false;
    const std::size_t n = ScanDecimal(text.data(), text.size(), value);
    if (n != text.size()) return false;
    const std::size_t dot = text.find('.');
    // The digits after the dot are counted: for "12.345" the dot is at 2 of 6 characters, giving 6
    // - 2 - 1 = 3 decimals.
    decimals = dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
    if (decimals > 9) decimals = 9;
    return true;
}

void FieldPlace::Tell(const std::string& what) const {
    if (!notices.Again(what)) notices.Add(what, line, "record " + std::string(type));
}

namespace {

// A field into a length or an angle in `unit`; an empty field is not
// given, and one that cannot be read is told.
template <typename Value, typename Unit>
void ReadValue(Value& out, std::string_view text, std::string_view what, Unit unit, bool known,
               const char* unknown, const FieldPlace& at) {
    if (text.empty()) return;
    double value = 0;
    int decimals = 0;
    // The number is checked before the unit, so a bad number gets its own notice even in an
    // unknown unit.
    if (!ReadNumber(text, value, decimals)) at.Tell(std::string(what) + " is not a number: not read");
    else if (!known) at.Tell(unknown);
    else out.Set(value, unit, decimals);
}

} // namespace

void FieldUnits::Length(FieldLength& out, std::string_view text, std::string_view what, const FieldPlace& at) const {
    ReadValue(out, text, what, length, lengthKnown, "lengths in a distance unit the settings do not name: not read",
              at);
}

void FieldUnits::Angle(FieldAngle& out, std::string_view text, std::string_view what, const FieldPlace& at) const {
    ReadValue(out, text, what, angle, angleKnown, "angles in an angle unit the settings do not name: not read", at);
}

void FieldUnits::Coordinates(FieldRecord& r, std::string_view first, std::string_view second, std::string_view third,
                             const FieldPlace& at) const {
    // With enz set, the first field is the easting and the second the northing.
    Length(enz ? r.e : r.n, first, enz ? "easting" : "northing", at);
    Length(enz ? r.n : r.e, second, enz ? "northing" : "easting", at);
    Length(r.z, third, "elevation", at);
}
