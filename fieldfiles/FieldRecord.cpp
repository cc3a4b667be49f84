#include "fieldfiles/FieldRecord.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "records/NumText.h"

const char* FieldRecordKindName(FieldRecordKind kind) {
    switch (kind) {
    case FieldRecordKind::Point: return "point";
    case FieldRecordKind::Station: return "station";
    case FieldRecordKind::Backsight: return "backsight";
    case FieldRecordKind::Observation: return "observation";
    case FieldRecordKind::Note: return "note";
    }
    return "?";
}

namespace {

// Each unit: its name in the listing and how many degrees (angles) or
// metres (lengths) one of it is.
struct UnitRow {
    std::string_view name;
    double factor;
};
const UnitRow kAngleUnits[] = {
    {"gon", 0.9},
    {"deg", 1.0},
    {"dms", 1.0}, // DDD.MMSSs: read by DmsToDegrees, not by the factor
    {"mil", 360.0 / 6400.0},
};
const UnitRow kLengthUnits[] = {
    {"m", 1.0},
    {"ft", 0.3048},
    {"usft", 1200.0 / 3937.0},
};

const UnitRow& Row(FieldAngleUnit unit) { return kAngleUnits[static_cast<int>(unit)]; }
const UnitRow& Row(FieldLengthUnit unit) { return kLengthUnits[static_cast<int>(unit)]; }

// The file's own number, unit and decimals of a value.
template <typename Value, typename Unit>
void Keep(Value& v, double value, Unit unit, int decimals) {
    v.set = true;
    v.shown = value;
    v.unit = unit;
    v.decimals = decimals;
}

} // namespace

const char* FieldAngleUnitName(FieldAngleUnit unit) { return Row(unit).name.data(); }

const char* FieldLengthUnitName(FieldLengthUnit unit) { return Row(unit).name.data(); }

double MetresPerUnit(FieldLengthUnit unit) { return Row(unit).factor; }

double DmsToDegrees(double dms) {
    const bool negative = dms < 0;
    // The minutes and seconds are read from the number's digits rounded to
    // a tenth of a millisecond of arc, so 10.3000 is 10 degrees 30 minutes
    // however the double happens to lie.
    const double a = std::fabs(dms);
    double whole = std::floor(a);
    long long rest = std::llround((a - whole) * 1e8); // MMSSssss
    if (rest >= 100000000LL) {
        whole += 1;
        rest -= 100000000LL;
    }
    const double minutes = static_cast<double>(rest / 1000000);
    const double seconds = static_cast<double>(rest % 1000000) / 10000.0;
    const double degrees = whole + minutes / 60.0 + seconds / 3600.0;
    return negative ? -degrees : degrees;
}

void FieldAngle::Set(double value, FieldAngleUnit u, int d) {
    Keep(*this, value, u, d);
    degrees = u == FieldAngleUnit::DegreeDms ? DmsToDegrees(value) : value * Row(u).factor;
}

void FieldLength::Set(double value, FieldLengthUnit u, int d) {
    Keep(*this, value, u, d);
    metres = value * Row(u).factor;
}

void FieldRecord::Clear() {
    kind = FieldRecordKind::Note;
    line = 0;
    type.clear();
    name.clear();
    code.clear();
    from.clear();
    // A value not set holds its defaults (only Set gives it others), so
    // only the values set are written back: most records set few.
    for (FieldLength* v : {&n, &e, &z, &sd, &hd, &vd, &ih, &th})
        if (v->set) *v = FieldLength();
    for (FieldAngle* v : {&ha, &va, &azimuth})
        if (v->set) *v = FieldAngle();
    vertical = FieldVertical::Zenith;
    text.clear();
    borrowed = false;
}

namespace {

// "  LABEL text"
void Field(std::string& out, std::string_view label, const std::string& text) {
    if (text.empty()) return;
    out.append("  ", 2).append(label.data(), label.size()).append(" ", 1).append(text);
}

// "  LABEL 12.345 m": made in one piece, then appended.
template <typename Value>
void Field(std::string& out, std::string_view label, const Value& v) {
    if (!v.set) return;
    char buf[64];
    char* p = buf;
    *p++ = ' ';
    *p++ = ' ';
    std::memcpy(p, label.data(), label.size());
    p += label.size();
    *p++ = ' ';
    char* const end = PutFixed(p, v.shown, v.decimals);
    if (!end) {
        out.append(buf, static_cast<std::size_t>(p - buf));
        out += FormatFixed(v.shown, v.decimals);
        p = buf;
    } else {
        p = end;
    }
    *p++ = ' ';
    const std::string_view unit = Row(v.unit).name;
    std::memcpy(p, unit.data(), unit.size());
    p += unit.size();
    out.append(buf, static_cast<std::size_t>(p - buf));
}

} // namespace

void AppendFieldListing(std::string& out, const FieldRecord& r) {
    char number[24];
    out.append(number, static_cast<std::size_t>(std::to_chars(number, number + sizeof number, r.line).ptr - number));
    out += "  ";
    out += FieldRecordKindName(r.kind);
    Field(out, "type", r.type);
    Field(out, r.kind == FieldRecordKind::Station ? "STN" : "PT", r.name);
    Field(out, "FROM", r.from);
    Field(out, "CODE", r.code);
    Field(out, "N", r.n);
    Field(out, "E", r.e);
    Field(out, "Z", r.z);
    Field(out, "AZ", r.azimuth);
    Field(out, "HA", r.ha);
    Field(out, r.vertical == FieldVertical::Zenith ? "ZA" : "VA", r.va);
    Field(out, "SD", r.sd);
    Field(out, "HD", r.hd);
    Field(out, "VD", r.vd);
    Field(out, "IH", r.ih);
    Field(out, "TH", r.th);
    Field(out, "TEXT", r.text);
}
