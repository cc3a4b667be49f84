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
#include "records/NumText.h"

namespace {

std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

// The field codes, two-letter ones first so that "EL" is not "E".
const char* const kCodes[] = {"OP", "FP", "BP", "BS", "BC", "AR", "AL", "AZ", "DR", "DL", "ZE", "VA", "CE",
                              "SD", "HD", "HI", "HR", "EL", "PN", "UN", "AU", "AD", "SF", "EC", "EO", "NM",
                              "DT", "TM", "--", "N",  "E"};

struct Rw5Field {
    std::string_view code, value;
};

// Splits a record's fields after the type into code and value.
bool SplitField(std::string_view text, Rw5Field& f) {
    text = Trim(text);
    for (const char* c : kCodes) {
        const std::string_view code(c);
        if (text.substr(0, code.size()) == code) {
            f.code = code;
            f.value = Trim(text.substr(code.size()));
            return true;
        }
    }
    return false;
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

class Rw5Reader : public FieldReader {
public:
    void Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) override;
    void Finish(const FieldRecordSink& sink) override { Release(sink); }
    std::string Summary() const override {
        if (!mode_) return "no mode record: distances in metres, angles in degrees DDD.MMSS";
        return std::string("distances in ") + FieldLengthUnitName(length_) + ", angles in " +
               (angle_ == FieldAngleUnit::Gon ? "gon" : "degrees DDD.MMSS");
    }

private:
    void NeedMode(unsigned long long line) {
        if (!mode_)
            notices.Add("no mode record (MO) before this record: distances read as metres, angles as degrees "
                        "DDD.MMSS",
                        line, "record " + type_);
    }
    void Length(FieldLength& out, std::string_view v, unsigned long long line, std::string_view code) {
        double x = 0;
        int d = 0;
        if (!Number(v, x, d)) return Bad(line, code);
        out.Set(x, length_, d);
    }
    void Angle(FieldAngle& out, std::string_view v, unsigned long long line, std::string_view code) {
        double x = 0;
        int d = 0;
        if (!Number(v, x, d)) return Bad(line, code);
        out.Set(x, angle_, d);
    }
    void Bad(unsigned long long line, std::string_view code) {
        notices.Add("field " + std::string(code) + " is not a number: not read", line, "record " + type_);
    }

    bool mode_ = false;
    FieldLengthUnit length_ = FieldLengthUnit::Metre;
    FieldAngleUnit angle_ = FieldAngleUnit::DegreeDms;
    FieldLength rod_;       // the last HR
    std::string station_;   // the last OC's point
    std::string type_;
    std::vector<std::string_view> parts_;
    std::vector<FieldRecord> held_;
    FieldRecord r_;

    void Release(const FieldRecordSink& sink);
};

void Rw5Reader::Line(std::string_view text, unsigned long long number, const FieldRecordSink& sink) {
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

    if (type_.substr(0, 2) == "--") {
        r_.kind = FieldRecordKind::Note;
        r_.type = "--";
        r_.text.assign(Trim(text.substr(2)));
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
        notices.Add("record type " + type_ + " not read", number, "record " + type_);
        return;
    }
    if (r_.kind != FieldRecordKind::Note) NeedMode(number);

    for (std::size_t i = 1; i < parts_.size(); ++i) {
        Rw5Field f;
        if (Trim(parts_[i]).empty()) continue;
        if (!SplitField(parts_[i], f)) {
            notices.Add("a field of no known code not read", number, "record " + type_);
            continue;
        }
        const std::string_view c = f.code;
        bool taken = true;
        if (c == "--") {
            if (r_.kind == FieldRecordKind::Note) r_.text.assign(f.value);
            else r_.code.assign(f.value);
        } else if (type_ == "MO") {
            if (c == "UN") {
                mode_ = true;
                if (f.value == "0") length_ = FieldLengthUnit::Foot;
                else if (f.value == "1") length_ = FieldLengthUnit::Metre;
                else if (f.value == "2") length_ = FieldLengthUnit::UsFoot;
                else notices.Add("distance unit UN" + std::string(f.value) + " not known: metres kept", number,
                                 "record MO");
            } else if (c == "AU") {
                mode_ = true;
                if (f.value == "0") angle_ = FieldAngleUnit::DegreeDms;
                else if (f.value == "1") angle_ = FieldAngleUnit::Gon;
                else notices.Add("angle unit AU" + std::string(f.value) + " not known: degrees kept", number,
                                 "record MO");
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
            Length(c == "N" ? r_.n : c == "E" ? r_.e : r_.z, f.value, number, c);
        } else if (type_ == "LS" && (c == "HI" || c == "HR")) {
            Length(c == "HI" ? r_.ih : r_.th, f.value, number, c);
            if (c == "HR") rod_ = r_.th;
        } else if (type_ == "BK" && c == "BP") {
            r_.name.assign(f.value);
        } else if (type_ == "BK" && c == "BS") {
            Angle(r_.azimuth, f.value, number, c);
        } else if (type_ == "BK" && c == "BC") {
            Angle(r_.ha, f.value, number, c);
        } else if (shot && c == "FP") {
            r_.name.assign(f.value);
        } else if (shot && c == "AR") {
            Angle(r_.ha, f.value, number, c);
        } else if (shot && c == "AL") {
            // An angle left is the full circle less the angle right.
            FieldAngle left;
            Angle(left, f.value, number, c);
            if (left.set && angle_ == FieldAngleUnit::Gon) r_.ha.Set(400.0 - left.shown, FieldAngleUnit::Gon, left.decimals);
            else if (left.set) r_.ha.Set(360.0 - left.degrees, FieldAngleUnit::Degree, 6);
        } else if (shot && c == "ZE") {
            Angle(r_.va, f.value, number, c);
            r_.vertical = FieldVertical::Zenith;
        } else if (shot && c == "VA") {
            Angle(r_.va, f.value, number, c);
            r_.vertical = FieldVertical::Elevation;
        } else if (shot && c == "CE") {
            Length(r_.vd, f.value, number, c);
        } else if (shot && c == "SD") {
            Length(r_.sd, f.value, number, c);
        } else if (shot && c == "HD") {
            Length(r_.hd, f.value, number, c);
        } else {
            taken = false;
        }
        if (!taken) notices.Add("field " + std::string(c) + " not read", number, "record " + type_);
    }
    if (type_ == "OC") station_ = r_.name;
    if (shot) {
        if (!r_.th.set) r_.th = rod_;
        if (r_.from.empty()) r_.from = station_;
    }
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
    std::size_t start = 0;
    while (start < head.size() && (head[start] == '\r' || head[start] == '\n' || head[start] == ' ')) ++start;
    std::size_t end = start;
    while (end < head.size() && head[end] != '\r' && head[end] != '\n') ++end;
    const std::string_view line = head.substr(start, end - start);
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
