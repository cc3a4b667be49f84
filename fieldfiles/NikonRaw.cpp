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
#include "fieldfiles/FieldText.h"

namespace {

// The header comments' settings, each known by a word it holds (the first
// row that fits: "US Feet" before "Feet").
const FieldSetting<FieldLengthUnit> kLengthUnits[] = {{"US", FieldLengthUnit::UsFoot},
                                                      {"Feet", FieldLengthUnit::Foot},
                                                      {"feet", FieldLengthUnit::Foot},
                                                      {"Metre", FieldLengthUnit::Metre},
                                                      {"Meter", FieldLengthUnit::Metre}};
const FieldSetting<FieldAngleUnit> kAngleUnits[] = {
    {"DDDMMSS", FieldAngleUnit::DegreeDms}, {"DMS", FieldAngleUnit::DegreeDms}, {"Gon", FieldAngleUnit::Gon},
    {"Grad", FieldAngleUnit::Gon},          {"Mil", FieldAngleUnit::Mil},       {"Deg", FieldAngleUnit::Degree}};
const FieldSetting<FieldVertical> kVerticals[] = {{"Zenith", FieldVertical::Zenith},
                                                  {"Horizon", FieldVertical::Elevation}};
const FieldSetting<bool> kOrders[] = {{"NEZ", false}, {"ENZ", true}};

FieldUnits NikonDefaults() {
    FieldUnits u;
    u.angle = FieldAngleUnit::DegreeDms;
    return u;
}

class NikonReader : public FieldReader {
public:
    void Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) override;
    std::string Summary() const override {
        return std::string("distances in ") + FieldLengthUnitName(units_.length) + ", angles in " +
               FieldAngleUnitName(units_.angle) +
               (units_.vertical == FieldVertical::Zenith ? ", VA from the zenith" : ", VA from the horizon") +
               (units_.enz ? ", coordinates E N Z" : ", coordinates N E Z");
    }

private:
    std::string_view Part(std::size_t i) const { return i < parts_.size() ? TrimField(parts_[i]) : std::string_view(); }
    void Units(std::string_view comment, const FieldPlace& at);
    // A station's or backsight's coordinates: those of the last coordinate
    // record of its point.
    void Borrow(FieldRecord& r) const {
        const auto k = known_.find(r.name);
        if (k == known_.end()) return;
        r.n = k->second.n;
        r.e = k->second.e;
        r.z = k->second.z;
        r.borrowed = true;
    }

    FieldUnits units_ = NikonDefaults();
    bool unitsSaid_ = false;
    FieldSetup setup_;
    std::unordered_map<std::string, FieldRecord> known_; // coordinates by point
    std::vector<std::string_view> parts_;
    std::string type_;
    FieldRecord r_;
};

void NikonReader::Units(std::string_view c, const FieldPlace& at) {
    const std::size_t colon = c.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view key = TrimField(c.substr(0, colon)), value = TrimField(c.substr(colon + 1));
    if (key == "Dist Units") {
        unitsSaid_ = true;
        ReadSetting(kLengthUnits, value, units_.length, "distance unit", "the default kept", at, true);
    } else if (key == "Angle Units") {
        unitsSaid_ = true;
        ReadSetting(kAngleUnits, value, units_.angle, "angle unit", "the default kept", at, true);
    } else if (key == "Zero VA") {
        ReadSetting(kVerticals, value, units_.vertical, "vertical angle zero", "the default kept", at, true);
    } else if (key == "Coord Order") {
        ReadSetting(kOrders, value, units_.enz, "coordinate order", "the default kept", at);
    }
}

void NikonReader::Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) {
    text = TrimField(text);
    if (text.empty()) return;
    SplitFields(text, parts_);
    type_.assign(TrimField(parts_[0]));
    r_.Clear();
    r_.line = number;
    r_.type = type_;
    const FieldPlace at{notices, number, type_};
    auto observation = [&](std::size_t pt, std::size_t ht, std::size_t code) {
        if (!unitsSaid_) at.Tell("no unit comments before this record: distances read as metres, angles as DDD.MMSS");
        r_.kind = FieldRecordKind::Observation;
        r_.name.assign(Part(pt));
        units_.Length(r_.th, Part(ht), "target height", at);
        units_.Length(r_.sd, Part(ht + 1), "slope distance", at);
        units_.Angle(r_.ha, Part(ht + 2), "horizontal angle", at);
        units_.Angle(r_.va, Part(ht + 3), "vertical angle", at);
        r_.vertical = units_.vertical;
        if (code) r_.code.assign(Part(code));
        setup_.Observe(r_);
    };
    if (type_ == "CO") {
        r_.kind = FieldRecordKind::Note;
        r_.text.assign(TrimField(text.substr(text.find(',') + 1)));
        Units(r_.text, at);
    } else if (type_ == "UP" || type_ == "MP" || type_ == "CC" || type_ == "RE") {
        r_.kind = FieldRecordKind::Point;
        r_.name.assign(Part(1));
        units_.Coordinates(r_, Part(3), Part(4), Part(5), at);
        r_.code.assign(Part(6));
        if (r_.HasCoordinates()) known_[r_.name] = r_;
    } else if (type_ == "ST") {
        r_.kind = FieldRecordKind::Station;
        r_.name.assign(Part(1));
        units_.Length(r_.ih, Part(5), "instrument height", at);
        Borrow(r_);
        setup_.Occupy(r_);
        sink(r_);
        // Its backsight, as a record of its own.
        r_.Clear();
        r_.line = number;
        r_.type = type_;
        r_.kind = FieldRecordKind::Backsight;
        r_.from = setup_.station;
        r_.name.assign(Part(3));
        units_.Angle(r_.azimuth, Part(6), "backsight azimuth", at);
        units_.Angle(r_.ha, Part(7), "backsight horizontal angle", at);
        Borrow(r_);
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
        at.Tell("record type " + type_ + " not read");
        return;
    }
    sink(r_);
}

// A Nikon RAW file starts with its format comment.
FieldMatch Identify(std::string_view head) {
    const std::string_view line = FirstLine(head);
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
