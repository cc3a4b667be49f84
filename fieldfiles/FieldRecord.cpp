#include "fieldfiles/FieldRecord.h"

#include <cmath>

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

const char* FieldAngleUnitName(FieldAngleUnit unit) {
    switch (unit) {
    case FieldAngleUnit::Gon: return "gon";
    case FieldAngleUnit::Degree: return "deg";
    case FieldAngleUnit::DegreeDms: return "dms";
    case FieldAngleUnit::Mil: return "mil";
    }
    return "?";
}

const char* FieldLengthUnitName(FieldLengthUnit unit) {
    switch (unit) {
    case FieldLengthUnit::Metre: return "m";
    case FieldLengthUnit::Foot: return "ft";
    case FieldLengthUnit::UsFoot: return "usft";
    }
    return "?";
}

double MetresPerUnit(FieldLengthUnit unit) {
    switch (unit) {
    case FieldLengthUnit::Metre: return 1.0;
    case FieldLengthUnit::Foot: return 0.3048;
    case FieldLengthUnit::UsFoot: return 1200.0 / 3937.0;
    }
    return 1.0;
}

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
    set = true;
    shown = value;
    unit = u;
    decimals = d;
    switch (u) {
    case FieldAngleUnit::Gon: degrees = value * 0.9; break;
    case FieldAngleUnit::Degree: degrees = value; break;
    case FieldAngleUnit::DegreeDms: degrees = DmsToDegrees(value); break;
    case FieldAngleUnit::Mil: degrees = value * (360.0 / 6400.0); break;
    }
}

void FieldLength::Set(double value, FieldLengthUnit u, int d) {
    set = true;
    shown = value;
    unit = u;
    decimals = d;
    metres = u == FieldLengthUnit::Metre ? value : value * MetresPerUnit(u);
}

void FieldRecord::Clear() {
    kind = FieldRecordKind::Note;
    line = 0;
    type.clear();
    name.clear();
    code.clear();
    from.clear();
    n = e = z = sd = hd = vd = ih = th = FieldLength();
    ha = va = azimuth = FieldAngle();
    vertical = FieldVertical::Zenith;
    text.clear();
    borrowed = false;
}

namespace {

void Field(std::string& out, const char* label, const std::string& text) {
    if (text.empty()) return;
    out += "  ";
    out += label;
    out += ' ';
    out += text;
}

void Field(std::string& out, const char* label, const FieldLength& v) {
    if (!v.set) return;
    out += "  ";
    out += label;
    out += ' ';
    out += FormatFixed(v.shown, v.decimals);
    out += ' ';
    out += FieldLengthUnitName(v.unit);
}

void Field(std::string& out, const char* label, const FieldAngle& v) {
    if (!v.set) return;
    out += "  ";
    out += label;
    out += ' ';
    out += FormatFixed(v.shown, v.decimals);
    out += ' ';
    out += FieldAngleUnitName(v.unit);
}

} // namespace

void AppendFieldListing(std::string& out, const FieldRecord& r) {
    out += std::to_string(r.line);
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
