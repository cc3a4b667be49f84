// Nikon RAW data format V2.00.
//
// One record a line, comma-separated, the record type first:
//   CO,text                       a comment; the header's comments give
//                                 the units: "Dist Units: Metres|Feet|US
//                                 Feet", "Angle Units: DDDMMSS|Degrees|Gons|
//                                 Mils", "Zero VA: Zenith|Horizon",
//                                 "Coord Order: NEZ|ENZ"
//   UP, MP, CC, RE,pt,id,N,E,Z,code   coordinate points (uploaded, manual,
//                                 calculated, resection)
//   ST,stn,id,bs,id,hi,bsazim,bsha    a station set-up and its backsight
//   F1, F2,pt,ht,sd,ha,va,time    shots to the backsight, faces one and two
//   SS,pt,ht,sd,ha,va,time,code   sideshots
//   CP,pt,id,ht,sd,ha,va,time,code    control points
//   SO,pt,sopt,ht,sd,ha,va,time   stakeout shots
// A station's coordinates are those of the last coordinate record of its
// point. Angles written DDDMMSS are DDD.MMSS numbers. Every other record
// type is named in the notices.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fieldfiles/FieldModules.h"
#include "records/NumText.h"

namespace {

std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

bool Number(std::string_view text, double& value, int& decimals) {
    if (text.empty()) return false;
    const std::size_t n = ScanDecimal(text.data(), text.size(), value);
    if (n != text.size()) return false;
    const std::size_t dot = text.find('.');
    decimals = dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
    if (decimals > 9) decimals = 9;
    return true;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

class NikonReader : public FieldReader {
public:
    void Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) override;
    std::string Summary() const override {
        return std::string("distances in ") + FieldLengthUnitName(length_) + ", angles in " +
               FieldAngleUnitName(angle_) + (vertical_ == FieldVertical::Zenith ? ", VA from the zenith" : ", VA from the horizon") +
               (enz_ ? ", coordinates E N Z" : ", coordinates N E Z");
    }

private:
    std::string_view Part(std::size_t i) const { return i < parts_.size() ? Trim(parts_[i]) : std::string_view(); }
    void Length(FieldLength& out, std::size_t i, const char* what, unsigned long long line) {
        double v = 0;
        int d = 0;
        const std::string_view t = Part(i);
        if (t.empty()) return;
        if (!Number(t, v, d)) {
            notices.Add(std::string(what) + " is not a number: not read", line, "record " + type_);
            return;
        }
        out.Set(v, length_, d);
    }
    void Angle(FieldAngle& out, std::size_t i, const char* what, unsigned long long line) {
        double v = 0;
        int d = 0;
        const std::string_view t = Part(i);
        if (t.empty()) return;
        if (!Number(t, v, d)) {
            notices.Add(std::string(what) + " is not a number: not read", line, "record " + type_);
            return;
        }
        out.Set(v, angle_, d);
    }
    void Units(std::string_view comment, unsigned long long line);

    FieldLengthUnit length_ = FieldLengthUnit::Metre;
    FieldAngleUnit angle_ = FieldAngleUnit::DegreeDms;
    FieldVertical vertical_ = FieldVertical::Zenith;
    bool enz_ = false;
    bool unitsSaid_ = false;
    std::unordered_map<std::string, FieldRecord> known_; // coordinates by point
    std::vector<std::string_view> parts_;
    std::string type_;
    FieldRecord r_;
};

void NikonReader::Units(std::string_view c, unsigned long long line) {
    const std::size_t colon = c.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view key = Trim(c.substr(0, colon)), value = Trim(c.substr(colon + 1));
    auto unknown = [&] {
        notices.Add("\"" + std::string(key) + ": " + std::string(value) + "\" not known: the default kept", line,
                    "record CO");
    };
    if (key == "Dist Units") {
        unitsSaid_ = true;
        if (Contains(value, "US")) length_ = FieldLengthUnit::UsFoot;
        else if (Contains(value, "Feet") || Contains(value, "feet")) length_ = FieldLengthUnit::Foot;
        else if (Contains(value, "Metre") || Contains(value, "Meter")) length_ = FieldLengthUnit::Metre;
        else unknown();
    } else if (key == "Angle Units") {
        unitsSaid_ = true;
        if (Contains(value, "DDDMMSS") || Contains(value, "DMS")) angle_ = FieldAngleUnit::DegreeDms;
        else if (Contains(value, "Gon") || Contains(value, "Grad")) angle_ = FieldAngleUnit::Gon;
        else if (Contains(value, "Mil")) angle_ = FieldAngleUnit::Mil;
        else if (Contains(value, "Deg")) angle_ = FieldAngleUnit::Degree;
        else unknown();
    } else if (key == "Zero VA") {
        if (Contains(value, "Zenith")) vertical_ = FieldVertical::Zenith;
        else if (Contains(value, "Horizon")) vertical_ = FieldVertical::Elevation;
        else unknown();
    } else if (key == "Coord Order") {
        if (value == "NEZ") enz_ = false;
        else if (value == "ENZ") enz_ = true;
        else unknown();
    }
}

void NikonReader::Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) {
    text = Trim(text);
    if (text.empty()) return;
    parts_.clear();
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        parts_.push_back(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    type_.assign(Trim(parts_[0]));
    r_.Clear();
    r_.line = number;
    r_.type = type_;
    auto observation = [&](std::size_t pt, std::size_t ht, std::size_t code) {
        if (!unitsSaid_)
            notices.Add("no unit comments before this record: distances read as metres, angles as DDD.MMSS", number,
                        "record " + type_);
        r_.kind = FieldRecordKind::Observation;
        r_.name.assign(Part(pt));
        Length(r_.th, ht, "target height", number);
        Length(r_.sd, ht + 1, "slope distance", number);
        Angle(r_.ha, ht + 2, "horizontal angle", number);
        Angle(r_.va, ht + 3, "vertical angle", number);
        r_.vertical = vertical_;
        if (code) r_.code.assign(Part(code));
    };
    if (type_ == "CO") {
        r_.kind = FieldRecordKind::Note;
        r_.text.assign(Trim(text.substr(text.find(',') + 1)));
        Units(r_.text, number);
    } else if (type_ == "UP" || type_ == "MP" || type_ == "CC" || type_ == "RE") {
        r_.kind = FieldRecordKind::Point;
        r_.name.assign(Part(1));
        Length(enz_ ? r_.e : r_.n, 3, enz_ ? "easting" : "northing", number);
        Length(enz_ ? r_.n : r_.e, 4, enz_ ? "northing" : "easting", number);
        Length(r_.z, 5, "elevation", number);
        r_.code.assign(Part(6));
        if (r_.HasCoordinates()) known_[r_.name] = r_;
    } else if (type_ == "ST") {
        r_.kind = FieldRecordKind::Station;
        r_.name.assign(Part(1));
        Length(r_.ih, 5, "instrument height", number);
        auto k = known_.find(r_.name);
        if (k != known_.end()) {
            r_.n = k->second.n;
            r_.e = k->second.e;
            r_.z = k->second.z;
            r_.borrowed = true;
        }
        sink(r_);
        // Its backsight, as a record of its own.
        const FieldRecord station = r_;
        r_.Clear();
        r_.line = number;
        r_.type = type_;
        r_.kind = FieldRecordKind::Backsight;
        r_.from = station.name;
        r_.name.assign(Part(3));
        Angle(r_.azimuth, 6, "backsight azimuth", number);
        Angle(r_.ha, 7, "backsight horizontal angle", number);
        k = known_.find(r_.name);
        if (k != known_.end()) {
            r_.n = k->second.n;
            r_.e = k->second.e;
            r_.z = k->second.z;
            r_.borrowed = true;
        }
        if (r_.name.empty()) return;
    } else if (type_ == "F1" || type_ == "F2") {
        observation(1, 2, 0);
    } else if (type_ == "SS") {
        observation(1, 2, 7);
    } else if (type_ == "CP") {
        observation(1, 3, 8);
    } else if (type_ == "SO") {
        observation(1, 3, 0);
    } else {
        notices.Add("record type " + type_ + " not read", number, "record " + type_);
        return;
    }
    sink(r_);
}

// A Nikon RAW file starts with its format comment.
FieldMatch Identify(std::string_view head) {
    std::size_t start = 0;
    while (start < head.size() && (head[start] == '\r' || head[start] == '\n' || head[start] == ' ')) ++start;
    const std::string_view line = head.substr(start, 40);
    if (line.substr(0, 28) == "CO,Nikon RAW data format V2.") return FieldMatch::Unmistakable;
    return line.substr(0, 3) == "CO," ? FieldMatch::Maybe : FieldMatch::No;
}

} // namespace

FieldFormat NikonFieldFormat() {
    FieldFormat f;
    f.key = "nikon";
    f.label = "Nikon RAW V2.00";
    f.extensions = "raw";
    f.identify = Identify;
    f.reader = [] { return std::unique_ptr<FieldReader>(new NikonReader()); };
    return f;
}
