#include "job/FieldImport.h"

#include "records/LineReader.h"
#include "records/NumText.h"
#include "records/String_func.h"

namespace {

constexpr double kJobMax = 10000000.0;
constexpr double kJobMin = -1000000.0;
constexpr std::size_t kNameBytes = 8;
constexpr std::size_t kNumberBytes = 11;

bool HasControl(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
    return false;
}

const char* const kUnitWord[3] = {"m", "ft", "usft"};

} // namespace

struct FieldImport::Impl {
    Impl(const FieldFormat& format, int u)
        : unit(u < 0 || u > 2 ? 0 : u), reader(format, [this](const FieldRecord& r) { Record(r); }) {}

    // The value in the job's unit: the file's own number when the file
    // holds the job's unit, so nothing is lost going through metres.
    double InJobUnit(const FieldLength& v) const {
        if (unit == 0) return v.metres;
        if ((unit == 1 && v.unit == FieldLengthUnit::Foot) || (unit == 2 && v.unit == FieldLengthUnit::UsFoot))
            return v.shown;
        const long double factor = unit == 1 ? kFeetPerMetreIntl : kFeetPerMetreUS;
        return static_cast<double>(static_cast<long double>(v.metres) * factor);
    }

    void Refuse(const FieldRecord& r, const std::string& why) {
        refused.Add(why, r.line, r.name.empty() ? std::string() : "point " + ShowName(r.name));
    }

    static std::string ShowName(const std::string& name) {
        std::string s;
        for (char c : name) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (b < 32 || b == 127) {
                static const char kHex[] = "0123456789ABCDEF";
                s += "\\x";
                s += kHex[b >> 4];
                s += kHex[b & 15];
            } else {
                s += c;
            }
        }
        return s;
    }

    void Record(const FieldRecord& r) {
        if (!r.HasCoordinates() || r.borrowed) return;
        if (r.name.empty()) return Refuse(r, "a point without a name left out");
        if (HasControl(r.name)) return Refuse(r, "a point name with a control character left out");
        if (HasControl(r.code)) return Refuse(r, "a code with a control character left out");
        const FieldLength* values[3] = {&r.n, &r.e, &r.z};
        static const char* const kAxis[3] = {"N", "E", "Z"};
        for (int k = 0; k < 3; ++k) {
            if (!values[k]->set) {
                text[k] = "0.000";
                noHeight.Add("points without a height take Z 0.000", r.line, "point " + ShowName(r.name));
                continue;
            }
            const double v = InJobUnit(*values[k]);
            text[k] = FormatFixed(v, 3);
            if (!(v <= kJobMax && v >= kJobMin) || text[k].size() > kNumberBytes)
                return Refuse(r, std::string("a point whose ") + kAxis[k] + " lies outside the job's range (-1000000 to 10000000 " +
                                     kUnitWord[unit] + ") left out");
        }
        name = r.name;
        if (name.size() > kNameBytes) {
            cuts.Add("point names longer than 8 bytes cut to 8", r.line, "point " + ShowName(r.name));
            name.resize(kNameBytes);
        }
        code = r.code;
        if (code.size() > kNameBytes) {
            cuts.Add("codes longer than 8 bytes cut to 8", r.line, "point " + ShowName(r.name));
            code.resize(kNameBytes);
        }
        *out += MakeCoordLine(name, code, text[0], text[1], text[2]);
        *out += "\r\n";
        ++points;
    }

    int unit;
    FieldFileReader reader;
    std::string* out = nullptr;
    long long points = 0;
    std::string text[3], name, code;
    FieldNotices cuts, noHeight, refused;
};

FieldImport::FieldImport(const FieldFormat& format, int unit) : impl_(new Impl(format, unit)) {}

FieldImport::~FieldImport() = default;

bool FieldImport::Feed(std::string_view piece, std::string& out) {
    impl_->out = &out;
    return impl_->reader.Feed(piece);
}

bool FieldImport::Finish(std::string& out) {
    impl_->out = &out;
    return impl_->reader.Finish();
}

long long FieldImport::Points() const { return impl_->points; }

unsigned long long FieldImport::LongLine() const { return impl_->reader.LongLine(); }

std::vector<std::string> FieldImport::Notices() const {
    std::vector<std::string> all = impl_->reader.Notices();
    for (const FieldNotices* n : {&impl_->cuts, &impl_->noHeight})
        for (std::string& t : n->Texts()) all.push_back(std::move(t));
    return all;
}

std::vector<std::string> FieldImport::Refused() const { return impl_->refused.Texts(); }

std::string ImportFieldBytes(const FieldFormat& format, std::string_view bytes, int unit,
                             std::vector<std::string>* notices, std::vector<std::string>* refused) {
    FieldImport job(format, unit);
    std::string out;
    const bool whole = job.Feed(bytes, out) && job.Finish(out);
    if (notices) {
        *notices = job.Notices();
        if (!whole) notices->push_back(LongLineReason(job.LongLine()) + "; the rest of the file is not read");
    }
    if (refused) *refused = job.Refused();
    return out;
}
