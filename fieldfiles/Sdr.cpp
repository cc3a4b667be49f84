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
#include "records/NumText.h"

namespace {

std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

// Columns `from`-`to` (from 1, both included) of the line, trimmed; what
// the line holds of them.
std::string_view Cols(std::string_view line, std::size_t from, std::size_t to) {
    if (line.size() < from) return std::string_view();
    return Trim(line.substr(from - 1, to - from + 1));
}

// A number field: the value and the decimals it was written with. False
// for an empty field or one that is not wholly a number.
bool Number(std::string_view text, double& value, int& decimals) {
    if (text.empty()) return false;
    const std::size_t n = ScanDecimal(text.data(), text.size(), value);
    if (n != text.size()) return false;
    const std::size_t dot = text.find('.');
    decimals = dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
    if (decimals > 9) decimals = 9;
    return true;
}

class SdrReader : public FieldReader {
public:
    void Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) override;
    std::string Summary() const override {
        return std::string(wide_ ? "SDR33 (16-character point numbers)" : "SDR2x (4-character point numbers)") +
               ", angles in " + (angleKnown_ ? FieldAngleUnitName(angle_) : "an unknown unit") + ", distances in " +
               FieldLengthUnitName(length_) + (enz_ ? ", coordinates E N Z" : ", coordinates N E Z");
    }

private:
    // Field k (from 0) after the record type: point numbers and numbers
    // have the widths of the file's kind.
    struct Layout {
        std::size_t id, num;
    };
    Layout L() const { return wide_ ? Layout{16, 16} : Layout{4, 10}; }

    void Length(FieldLength& out, std::string_view text, const char* what, unsigned long long line) {
        if (text.empty()) return;
        double v = 0;
        int d = 0;
        if (!Number(text, v, d)) {
            notices.Add(std::string(what) + " is not a number: not read", line, "record " + type_);
            return;
        }
        if (!lengthKnown_) {
            notices.Add("lengths in a distance unit the header does not name: not read", line, "record " + type_);
            return;
        }
        out.Set(v, length_, d);
    }
    void Angle(FieldAngle& out, std::string_view text, const char* what, unsigned long long line) {
        if (text.empty()) return;
        double v = 0;
        int d = 0;
        if (!Number(text, v, d)) {
            notices.Add(std::string(what) + " is not a number: not read", line, "record " + type_);
            return;
        }
        if (!angleKnown_) {
            notices.Add("angles in an angle unit the header does not name: not read", line, "record " + type_);
            return;
        }
        out.Set(v, angle_, d);
    }

    bool wide_ = true;
    bool enz_ = false;
    bool angleKnown_ = true;
    bool lengthKnown_ = true;
    FieldAngleUnit angle_ = FieldAngleUnit::Degree;
    FieldLengthUnit length_ = FieldLengthUnit::Metre;
    FieldVertical vertical_ = FieldVertical::Zenith;
    FieldLength target_;
    std::string type_;
    FieldRecord r_;
};

void SdrReader::Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) {
    if (Trim(text).empty()) return;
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
    std::size_t at = 5; // the first field's column
    auto id = [&]() {
        std::string_view v = Cols(text, at, at + l.id - 1);
        at += l.id;
        return v;
    };
    auto num = [&]() {
        std::string_view v = Cols(text, at, at + l.num - 1);
        at += l.num;
        return v;
    };
    auto rest = [&](std::size_t width) {
        std::string_view v = Cols(text, at, at + width - 1);
        at += width;
        return v;
    };
    auto coordinates = [&]() {
        const std::string_view a = num(), b = num(), c = num();
        Length(enz_ ? r_.e : r_.n, a, enz_ ? "easting" : "northing", number);
        Length(enz_ ? r_.n : r_.e, b, enz_ ? "northing" : "easting", number);
        Length(r_.z, c, "elevation", number);
    };

    switch (kind) {
    case 0: {
        const std::string_view ver = Cols(text, 5, 20);
        if (ver.substr(0, 4) == "SDR2") wide_ = false;
        else if (ver.substr(0, 5) == "SDR33") wide_ = true;
        else notices.Add("a header of an unknown version: read as SDR33", number, "record " + type_);
        const char ang = text.size() >= 41 ? text[40] : '?';
        const char dist = text.size() >= 42 ? text[41] : '?';
        const char coor = text.size() >= 45 ? text[44] : '1';
        angleKnown_ = true;
        if (ang == '1') angle_ = FieldAngleUnit::Degree;
        else if (ang == '2') angle_ = FieldAngleUnit::Gon;
        else if (ang == '4') angle_ = FieldAngleUnit::Mil;
        else {
            angleKnown_ = false;
            notices.Add(std::string("angle unit '") + ang + "' not known: angles not read", number,
                        "record " + type_);
        }
        lengthKnown_ = true;
        if (dist == '1') length_ = FieldLengthUnit::Metre;
        else if (dist == '2') length_ = FieldLengthUnit::Foot;
        else {
            lengthKnown_ = false;
            notices.Add(std::string("distance unit '") + dist + "' not known: lengths not read", number,
                        "record " + type_);
        }
        if (coor == '2') enz_ = true;
        else if (coor == '1') enz_ = false;
        else
            notices.Add(std::string("coordinate order '") + coor + "' not known: read as N E Z", number,
                        "record " + type_);
        r_.kind = FieldRecordKind::Note;
        r_.text = std::string(ver);
        break;
    }
    case 1: {
        const char zero = text.size() >= 51 ? text[50] : '1';
        if (zero == '2') vertical_ = FieldVertical::Elevation;
        else if (zero == '1') vertical_ = FieldVertical::Zenith;
        else notices.Add(std::string("vertical angle zero '") + zero + "' not known: read as zenith", number, "record " + type_);
        r_.kind = FieldRecordKind::Note;
        r_.text = std::string(Cols(text, 6, 21));
        break;
    }
    case 2:
        r_.kind = FieldRecordKind::Station;
        r_.name.assign(id());
        coordinates();
        Length(r_.ih, num(), "instrument height", number);
        r_.code.assign(rest(16));
        break;
    case 3:
        r_.kind = FieldRecordKind::Note;
        Length(r_.th, wide_ ? rest(16) : rest(10), "target height", number);
        target_ = r_.th;
        break;
    case 7:
        r_.kind = FieldRecordKind::Backsight;
        r_.from.assign(id());
        r_.name.assign(id());
        Angle(r_.azimuth, num(), "azimuth", number);
        Angle(r_.ha, num(), "horizontal angle", number);
        break;
    case 8:
        r_.kind = FieldRecordKind::Point;
        r_.name.assign(id());
        coordinates();
        r_.code.assign(rest(16));
        break;
    case 9:
        r_.kind = FieldRecordKind::Observation;
        r_.from.assign(id());
        r_.name.assign(id());
        Length(r_.sd, num(), "slope distance", number);
        Angle(r_.va, num(), "vertical angle", number);
        r_.vertical = vertical_;
        Angle(r_.ha, num(), "horizontal angle", number);
        r_.code.assign(rest(16));
        r_.th = target_;
        break;
    case 13:
        r_.kind = FieldRecordKind::Note;
        r_.text.assign(Trim(text.substr(4)));
        break;
    default:
        notices.Add("record type " + std::string(text.substr(0, 2)) + " not read", number, "record " + type_);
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
