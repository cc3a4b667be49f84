// Sokkia SDR33 (and the older SDR2x it grew from).
//
// One record a line in fixed columns: the record type (2 digits), a
// two-letter derivation code (KI keyboard input, TP, F1/F2 face one or two,
// MC, NM ...), then fields. SDR33 point numbers are 16 characters and
// numbers 16; SDR2x point numbers 4 and numbers 10. The header says which.
//
//   00 header   ver (5-20) "SDR33V04-01" or "SDR20V03-05"; angle unit (41)
//               1 degrees, 2 gon, 4 mil; distance unit (42) 1 m, 2 ft;
//               coordinate order (45) 1 N E Z, 2 E N Z
//   01 instrument   vertical angle zero (51): 1 zenith, 2 horizon
//   02 station  point, N, E, elevation, instrument height, description
//   03 target   target height (for the observations after it)
//   07 backsight  station, backsight point, azimuth, horizontal circle
//   08 coordinates  point, N, E, elevation, description
//   09 observation  station, point, slope distance, vertical angle,
//                   horizontal angle, description
//   13 note     text
// (N and E trade places under coordinate order 2.) Angles are decimal
// numbers in the header's unit; distances and coordinates in its distance
// unit. Every other record type is named in the notices and left out.
#include <string>
#include <string_view>

#include "fieldfiles/FieldModules.h"
#include "fieldfiles/FieldText.h"

namespace {

// Columns `from`-`to` (from 1, both included) of the line, trimmed; what
// the line holds of them.
std::string_view Cols(std::string_view line, std::size_t from, std::size_t to) {
    if (line.size() < from) return std::string_view();
    return TrimField(line.substr(from - 1, to - from + 1));
}

// The header's and the instrument record's settings, one column each.
const FieldSetting<FieldAngleUnit> kAngleUnits[] = {
    {"1", FieldAngleUnit::Degree}, {"2", FieldAngleUnit::Gon}, {"4", FieldAngleUnit::Mil}};
const FieldSetting<FieldLengthUnit> kLengthUnits[] = {{"1", FieldLengthUnit::Metre}, {"2", FieldLengthUnit::Foot}};
const FieldSetting<bool> kOrders[] = {{"1", false}, {"2", true}};
const FieldSetting<FieldVertical> kVerticals[] = {{"1", FieldVertical::Zenith}, {"2", FieldVertical::Elevation}};

class SdrReader : public FieldReader {
public:
    void Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) override;
    std::string Summary() const override {
        return std::string(wide_ ? "SDR33 (16-character point numbers)" : "SDR2x (4-character point numbers)") +
               ", angles in " + (units_.angleKnown ? FieldAngleUnitName(units_.angle) : "an unknown unit") +
               ", distances in " + FieldLengthUnitName(units_.length) +
               (units_.enz ? ", coordinates E N Z" : ", coordinates N E Z");
    }

private:
    // Field k (from 0) after the record type: point numbers and numbers
    // have the widths of the file's kind.
    struct Layout {
        std::size_t id, num;
    };
    Layout L() const { return wide_ ? Layout{16, 16} : Layout{4, 10}; }

    bool wide_ = true;
    FieldUnits units_;
    FieldSetup setup_;
    std::string type_;
    FieldRecord r_;
};

void SdrReader::Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) {
    if (TrimField(text).empty()) return;
    if (text.size() < 4 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') {
        notices.Add("not an SDR record: not read", number);
        return;
    }
    type_.assign(text.substr(0, 4));
    const int kind = (text[0] - '0') * 10 + (text[1] - '0');
    r_.Clear();
    r_.line = number;
    r_.type = type_;
    const Layout l = L();
    std::size_t col = 5; // the first field's column
    auto field = [&](std::size_t width) {
        std::string_view v = Cols(text, col, col + width - 1);
        col += width;
        return v;
    };
    auto id = [&]() { return field(l.id); };
    auto num = [&]() { return field(l.num); };
    auto rest = [&](std::size_t width) { return field(width); };
    const FieldPlace at{notices, number, type_};
    // A setting's one column; `otherwise` where the line ends before it.
    auto column = [&](std::size_t c, char otherwise) { return std::string(1, text.size() >= c ? text[c - 1] : otherwise); };
    switch (kind) {
    case 0: {
        const std::string_view ver = Cols(text, 5, 20);
        if (ver.substr(0, 4) == "SDR2") wide_ = false;
        else if (ver.substr(0, 5) == "SDR33") wide_ = true;
        else at.Tell("a header of an unknown version: read as SDR33");
        units_.angleKnown =
            ReadSetting(kAngleUnits, column(41, '?'), units_.angle, "angle unit", "angles not read", at);
        units_.lengthKnown =
            ReadSetting(kLengthUnits, column(42, '?'), units_.length, "distance unit", "lengths not read", at);
        ReadSetting(kOrders, column(45, '1'), units_.enz, "coordinate order", "read as N E Z", at);
        r_.kind = FieldRecordKind::Note;
        r_.text = std::string(ver);
        break;
    }
    case 1:
        ReadSetting(kVerticals, column(51, '1'), units_.vertical, "vertical angle zero", "read as zenith", at);
        r_.kind = FieldRecordKind::Note;
        r_.text = std::string(Cols(text, 6, 21));
        break;
    case 2: {
        r_.kind = FieldRecordKind::Station;
        r_.name.assign(id());
        const std::string_view a = num(), b = num(), c = num();
        units_.Coordinates(r_, a, b, c, at);
        units_.Length(r_.ih, num(), "instrument height", at);
        r_.code.assign(rest(16));
        setup_.Occupy(r_);
        break;
    }
    case 3:
        r_.kind = FieldRecordKind::Note;
        units_.Length(r_.th, wide_ ? rest(16) : rest(10), "target height", at);
        setup_.target = r_.th;
        break;
    case 7:
        r_.kind = FieldRecordKind::Backsight;
        r_.from.assign(id());
        r_.name.assign(id());
        units_.Angle(r_.azimuth, num(), "azimuth", at);
        units_.Angle(r_.ha, num(), "horizontal angle", at);
        break;
    case 8: {
        r_.kind = FieldRecordKind::Point;
        r_.name.assign(id());
        const std::string_view a = num(), b = num(), c = num();
        units_.Coordinates(r_, a, b, c, at);
        r_.code.assign(rest(16));
        break;
    }
    case 9:
        r_.kind = FieldRecordKind::Observation;
        r_.from.assign(id());
        r_.name.assign(id());
        units_.Length(r_.sd, num(), "slope distance", at);
        units_.Angle(r_.va, num(), "vertical angle", at);
        r_.vertical = units_.vertical;
        units_.Angle(r_.ha, num(), "horizontal angle", at);
        r_.code.assign(rest(16));
        setup_.Observe(r_);
        break;
    case 13:
        r_.kind = FieldRecordKind::Note;
        r_.text.assign(TrimField(text.substr(4)));
        break;
    default:
        at.Tell("record type " + std::string(text.substr(0, 2)) + " not read");
        return;
    }
    sink(r_);
}

// The first line is the header: "00NM" and the download version.
FieldMatch Identify(std::string_view head) {
    std::size_t start = 0;
    while (start < head.size() && (head[start] == '\r' || head[start] == '\n')) ++start;
    const std::string_view line = head.substr(start, 24);
    if (line.substr(0, 4) != "00NM") return FieldMatch::No;
    return line.substr(4, 3) == "SDR" ? FieldMatch::Unmistakable : FieldMatch::Maybe;
}

} // namespace

FieldFormat SdrFieldFormat() {
    FieldFormat f;
    f.key = "sdr";
    f.label = "Sokkia SDR33/SDR2x";
    f.extensions = "sdr";
    f.identify = Identify;
    f.reader = [] { return std::unique_ptr<FieldReader>(new SdrReader()); };
    return f;
}
