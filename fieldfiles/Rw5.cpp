// Carlson RW5 (SurvCE raw data).
//
// One record a line, comma-separated: the record type, then fields that
// each start with a field code of one or two capital letters ("OP1",
// "N 5000.000", "EL100.0", "--a note"):
//
//   MO  mode: UN distance unit (0 feet, 1 metres, 2 US feet), AU angle
//       unit (0 degrees DDD.MMSS, 1 gon)
//   OC  occupy point: OP point, N, E, EL, -- note           -> station
//   LS  line of sight: HI instrument height, HR rod height  (held)
//   BK  backsight: OP station, BP back point, BS azimuth, BC back circle
//   SS, TR, BD, BR, FD, FR  shots: OP station, FP point, AR angle right
//       (or AL angle left), ZE zenith (or VA vertical angle, CE change of
//       elevation), SD slope (or HD horizontal) distance, -- note
//   SP  store point: PN point, N, E, EL, -- note          -> point
//   JB  job; -- a note line                                -> notes
// Every other record type, and field codes a record does not take (AZ,
// DR, DL on a shot ...), are named in the notices.
#include <string>
#include <string_view>
#include <vector>

#include "fieldfiles/FieldModules.h"
#include "fieldfiles/FieldText.h"

namespace {

// The field codes, two-letter ones first so that "EL" is not "E".
const char* const kCodes[] = {"OP", "FP", "BP", "BS", "BC", "AR", "AL", "AZ", "DR", "DL", "ZE", "VA", "CE",
                              "SD", "HD", "HI", "HR", "EL", "PN", "UN", "AU", "AD", "SF", "EC", "EO", "NM",
                              "DT", "TM", "--", "N",  "E"};

struct Rw5Field {
    std::string_view code, value;
};

// Splits a record's fields after the type into code and value.
bool SplitField(std::string_view text, Rw5Field& f) {
    text = TrimField(text);
    for (const char* c : kCodes) {
        const std::string_view code(c);
        if (text.substr(0, code.size()) == code) {
            f.code = code;
            f.value = TrimField(text.substr(code.size()));
            return true;
        }
    }
    return false;
}

// The mode record's units.
const FieldSetting<FieldLengthUnit> kLengthUnits[] = {
    {"0", FieldLengthUnit::Foot}, {"1", FieldLengthUnit::Metre}, {"2", FieldLengthUnit::UsFoot}};
const FieldSetting<FieldAngleUnit> kAngleUnits[] = {{"0", FieldAngleUnit::DegreeDms}, {"1", FieldAngleUnit::Gon}};

FieldUnits Rw5Defaults() {
    FieldUnits u;
    u.angle = FieldAngleUnit::DegreeDms;
    return u;
}

class Rw5Reader : public FieldReader {
public:
    void Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) override;
    void Finish(const FieldRecordSink& sink) override { Release(sink); }
    std::string Summary() const override {
        if (!mode_) return "no mode record: distances in metres, angles in degrees DDD.MMSS";
        return std::string("distances in ") + FieldLengthUnitName(units_.length) + ", angles in " +
               (units_.angle == FieldAngleUnit::Gon ? "gon" : "degrees DDD.MMSS");
    }

private:
    bool mode_ = false;
    FieldUnits units_ = Rw5Defaults();
    FieldSetup setup_;      // the last OC's point, the last HR
    std::string type_;
    std::vector<std::string_view> parts_;
    std::vector<FieldRecord> held_;
    FieldRecord r_;

    void Release(const FieldRecordSink& sink);
};

void Rw5Reader::Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) {
    text = TrimField(text);
    if (text.empty()) return;
    SplitFields(text, parts_);
    type_.assign(TrimField(parts_[0]));
    r_.Clear();
    r_.line = number;
    r_.type = type_;
    const FieldPlace at{notices, number, type_};

    if (type_.substr(0, 2) == "--") {
        r_.kind = FieldRecordKind::Note;
        r_.type = "--";
        r_.text.assign(TrimField(text.substr(2)));
        Release(sink);
        sink(r_);
        return;
    }
    const bool shot = type_ == "SS" || type_ == "TR" || type_ == "BD" || type_ == "BR" || type_ == "FD" ||
                      type_ == "FR";
    if (type_ == "MO") r_.kind = FieldRecordKind::Note;
    else if (type_ == "OC") r_.kind = FieldRecordKind::Station;
    else if (type_ == "SP") r_.kind = FieldRecordKind::Point;
    else if (type_ == "BK") r_.kind = FieldRecordKind::Backsight;
    else if (shot) r_.kind = FieldRecordKind::Observation;
    else if (type_ == "LS" || type_ == "JB") r_.kind = FieldRecordKind::Note;
    else {
        at.Tell("record type " + type_ + " not read");
        return;
    }
    if (r_.kind != FieldRecordKind::Note && !mode_)
        at.Tell("no mode record (MO) before this record: distances read as metres, angles as degrees DDD.MMSS");

    std::string what;
    for (std::size_t i = 1; i < parts_.size(); ++i) {
        Rw5Field f;
        if (TrimField(parts_[i]).empty()) continue;
        if (!SplitField(parts_[i], f)) {
            at.Tell("a field of no known code not read");
            continue;
        }
        const std::string_view c = f.code;
        what.assign("field ").append(c.data(), c.size());
        bool taken = true;
        if (c == "--") {
            if (r_.kind == FieldRecordKind::Note) r_.text.assign(f.value);
            else r_.code.assign(f.value);
        } else if (type_ == "MO") {
            if (c == "UN") {
                mode_ = true;
                ReadSetting(kLengthUnits, f.value, units_.length, "distance unit", "the unit before it kept", at);
            } else if (c == "AU") {
                mode_ = true;
                ReadSetting(kAngleUnits, f.value, units_.angle, "angle unit", "the unit before it kept", at);
            }
            if (!r_.text.empty()) r_.text += ' ';
            r_.text.append(parts_[i].data(), parts_[i].size());
        } else if (type_ == "JB") {
            if (!r_.text.empty()) r_.text += ' ';
            r_.text.append(parts_[i].data(), parts_[i].size());
        } else if (c == "OP" && (type_ == "OC")) {
            r_.name.assign(f.value);
        } else if (c == "OP") {
            r_.from.assign(f.value);
        } else if (c == "PN" && type_ == "SP") {
            r_.name.assign(f.value);
        } else if ((c == "N" || c == "E" || c == "EL") && (type_ == "OC" || type_ == "SP")) {
            units_.Length(c == "N" ? r_.n : c == "E" ? r_.e : r_.z, f.value, what, at);
        } else if (type_ == "LS" && (c == "HI" || c == "HR")) {
            units_.Length(c == "HI" ? r_.ih : r_.th, f.value, what, at);
            if (c == "HR") setup_.target = r_.th;
        } else if (type_ == "BK" && c == "BP") {
            r_.name.assign(f.value);
        } else if (type_ == "BK" && c == "BS") {
            units_.Angle(r_.azimuth, f.value, what, at);
        } else if (type_ == "BK" && c == "BC") {
            units_.Angle(r_.ha, f.value, what, at);
        } else if (shot && c == "FP") {
            r_.name.assign(f.value);
        } else if (shot && c == "AR") {
            units_.Angle(r_.ha, f.value, what, at);
        } else if (shot && c == "AL") {
            // An angle left is the full circle less the angle right.
            FieldAngle left;
            units_.Angle(left, f.value, what, at);
            if (left.set && units_.angle == FieldAngleUnit::Gon)
                r_.ha.Set(400.0 - left.shown, FieldAngleUnit::Gon, left.decimals);
            else if (left.set) r_.ha.Set(360.0 - left.degrees, FieldAngleUnit::Degree, 6);
        } else if (shot && c == "ZE") {
            units_.Angle(r_.va, f.value, what, at);
            r_.vertical = FieldVertical::Zenith;
        } else if (shot && c == "VA") {
            units_.Angle(r_.va, f.value, what, at);
            r_.vertical = FieldVertical::Elevation;
        } else if (shot && c == "CE") {
            units_.Length(r_.vd, f.value, what, at);
        } else if (shot && c == "SD") {
            units_.Length(r_.sd, f.value, what, at);
        } else if (shot && c == "HD") {
            units_.Length(r_.hd, f.value, what, at);
        } else {
            taken = false;
        }
        if (!taken) at.Tell(what + " not read");
    }
    if (type_ == "OC") setup_.Occupy(r_);
    if (shot) setup_.Observe(r_);
    // A station's instrument height comes in a line of sight record after
    // it (and after its backsight): the station and its backsights wait
    // for the first record that is neither, and take the height with them.
    if (type_ == "OC") {
        Release(sink);
        held_.push_back(r_);
        return;
    }
    if (!held_.empty() && (type_ == "BK" || type_ == "LS")) {
        if (type_ == "LS" && r_.ih.set) held_.front().ih = r_.ih;
        held_.push_back(r_);
        return;
    }
    Release(sink);
    sink(r_);
}

void Rw5Reader::Release(const FieldRecordSink& sink) {
    for (const FieldRecord& r : held_) sink(r);
    held_.clear();
}

// RW5 files start with a job, mode, note or occupy record whose fields
// carry RW5's field codes.
FieldMatch Identify(std::string_view head) {
    const std::string_view line = FirstLine(head);
    if (line.substr(0, 5) == "JB,NM" || line.substr(0, 5) == "MO,AD" || line.substr(0, 5) == "MO,UN" ||
        line.substr(0, 5) == "OC,OP")
        return FieldMatch::Unmistakable;
    if (line.substr(0, 3) == "JB," || line.substr(0, 3) == "MO,") return FieldMatch::Maybe;
    return FieldMatch::No;
}

} // namespace

FieldFormat Rw5FieldFormat() {
    FieldFormat f;
    f.key = "rw5";
    f.label = "Carlson RW5";
    f.extensions = "rw5";
    f.identify = Identify;
    f.reader = [] { return std::unique_ptr<FieldReader>(new Rw5Reader()); };
    return f;
}
