#include "interchange/Data_format.h"

#include "records/NumText.h"
#include "records/String_func.h"

const char kDxfHead[] = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
const char kDxfTail[] = "0\r\nENDSEC\r\n0\r\nEOF";
const char kImportFilterText[] =
    "Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV";
const char kPolarFilterText[] = "Polar Format Dat(*.dat)|*.dat";

namespace {

const char kExportFilterBase[] = "Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV|"
                                 "AutoCAD DXF File(*.DXF)|*.DXF";

// The five fields of a coordinate line, indexed as the record table and the
// user format number them: 0 PT, 1 N, 2 E, 3 Z, 4 CODE.
struct Fields {
    std::string f[5];
};

Fields ReadFields(const std::string& line) {
    Fields r;
    r.f[0] = CoordLinePT(line);
    r.f[1] = CoordLineN(line);
    r.f[2] = CoordLineE(line);
    r.f[3] = CoordLineZ(line);
    r.f[4] = CoordLineCode(line);
    return r;
}

void AppendPts(std::string& out, const Fields& r) {
    out += r.f[0];
    out += ',';
    out += r.f[2];
    out += ',';
    out += r.f[1];
    out += ',';
    out += r.f[3];
    out += ',';
    out += r.f[4];
}

void AppendQuoted(std::string& out, const std::string& field) {
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendCsv(std::string& out, const Fields& r) {
    AppendQuoted(out, r.f[0]);
    out += ',';
    AppendQuoted(out, r.f[1]);
    out += ',';
    AppendQuoted(out, r.f[2]);
    out += ',';
    AppendQuoted(out, r.f[3]);
    if (!r.f[4].empty()) {
        out += ',';
        AppendQuoted(out, r.f[4]);
    }
}

void AppendDxf(std::string& out, const Fields& r) {
    const std::string& e = r.f[2];
    const std::string& n = r.f[1];
    const std::string& z = r.f[3];
    out += "0\r\nPOINT\r\n8\r\npoint\r\n10\r\n";
    out += e;
    out += "\r\n20\r\n";
    out += n;
    out += "\r\n30\r\n";
    out += z;
    out += "\r\n0\r\nTEXT\r\n8\r\nPT#\r\n10\r\n";
    out += e;
    out += "\r\n20\r\n";
    out += n;
    out += "\r\n30\r\n";
    out += z;
    out += "\r\n40\r\n0.2\r\n1\r\n";
    out += r.f[0];
}

void AppendDecimal(std::string& out, long long v) {
    char buf[24];
    int len = 0;
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        buf[len++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) out += '-';
    while (len) out += buf[--len];
}

// A field index outside 0..4 (never produced by the settings file or the
// dialog) selects an empty field instead of reading past the record.
const std::string& UserField(const Fields& r, int index) {
    static const std::string empty;
    return (index >= 0 && index < 5) ? r.f[index] : empty;
}

void AppendUser(std::string& out, const Fields& r, long long seq, const USER_DEF_FORMAT& fmt) {
    if (fmt.AddSeqNumber == 1) {
        AppendDecimal(out, seq);
        out += ',';
    }
    for (int k = 0; k < 4; ++k) {
        if (k) out += ',';
        out += UserField(r, fmt.FieldOrder[k]);
    }
    const std::string& last = UserField(r, fmt.FieldOrder[4]);
    if (!last.empty()) {
        out += ',';
        out += last;
    }
}

bool IsCsvBlank(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

std::string Cut(std::string s, std::size_t width) {
    if (s.size() > width) s.resize(width);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Export

std::string ExportPtsLine(const std::string& line) {
    std::string out;
    AppendPts(out, ReadFields(line));
    return out;
}

std::string ExportCsvLine(const std::string& line) {
    std::string out;
    AppendCsv(out, ReadFields(line));
    return out;
}

std::string ExportDxfEntities(const std::string& line) {
    std::string out;
    AppendDxf(out, ReadFields(line));
    return out;
}

std::string ExportUserLine(const std::string& line, long long seq, const USER_DEF_FORMAT& fmt) {
    std::string out;
    AppendUser(out, ReadFields(line), seq, fmt);
    return out;
}

std::string ExportCoordFile(const std::vector<std::string>& lines, ExportFormat format,
                            const USER_DEF_FORMAT& userFormat) {
    std::string out;
    std::size_t perLine = format == ExportFormat::Dxf ? 160 : 64;
    out.reserve(lines.size() * perLine + sizeof kDxfHead + sizeof kDxfTail);
    if (format == ExportFormat::Dxf) out += kDxfHead;
    long long seq = 0;
    for (const std::string& line : lines) {
        ++seq;
        const Fields r = ReadFields(line);
        switch (format) {
        case ExportFormat::Pts: AppendPts(out, r); break;
        case ExportFormat::Csv: AppendCsv(out, r); break;
        case ExportFormat::Dxf: AppendDxf(out, r); break;
        case ExportFormat::User: AppendUser(out, r, seq, userFormat); break;
        }
        out += "\r\n";
    }
    if (format == ExportFormat::Dxf) out += kDxfTail;
    return out;
}

std::string ExportFilterText(const USER_DEF_FORMAT& userFormat) {
    std::string filter = kExportFilterBase;
    filter += '|';
    filter += userFormat.DefName;
    filter += "(User's)|";
    filter += userFormat.DefFileExt.empty() ? std::string("*.*") : "*." + userFormat.DefFileExt;
    return filter;
}

std::string ExportDefaultExt(const USER_DEF_FORMAT& userFormat) {
    return userFormat.DefFileExt.empty() ? std::string() : std::string("*.pts");
}

// ---------------------------------------------------------------------------
// Import

std::string ImportPtsLine(const std::string& text) {
    // File order PT, E, N, Z, CODE; widths and which fields are coordinates.
    static const std::size_t kWidth[5] = {8, 11, 11, 11, 8};
    static const bool kCoord[5] = {false, true, true, true, false};
    std::string field[5];
    bool have[5] = {false, false, false, false, false};

    std::size_t pos = 0;
    int taken = 0;
    for (; taken < 5; ++taken) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) break;
        std::string& f = field[taken];
        for (std::size_t i = pos; i < comma && f.size() < kWidth[taken]; ++i)
            if (text[i] != ' ') f += text[i];
        if (kCoord[taken]) {
            double v = ReadDecimal(f);
            if (v > 10000000.0 || v < -1000000.0) f = "0";
        }
        have[taken] = true;
        pos = comma + 1;
    }
    if (taken < 5) {
        std::size_t rest = text.size() - pos;
        if (rest <= kWidth[taken]) {
            field[taken] = text.substr(pos);
            have[taken] = true;
        }
    }
    for (int k = 0; k < 5; ++k)
        if (!have[k] && kCoord[k]) field[k] = "0";
    return MakeCoordLine(TrimText(field[0]), TrimText(field[4]), TrimText(field[2]), TrimText(field[1]),
                         TrimText(field[3]));
}

std::vector<std::string> SplitCsvItems(const std::string& text) {
    std::vector<std::string> items;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && IsCsvBlank(text[i])) ++i;
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && !IsCsvBlank(text[i])) item += text[i++];
        }
        items.push_back(std::move(item));
        while (i < n && IsCsvBlank(text[i])) ++i;
        if (i < n && text[i] == ',') {
            ++i;
            while (i < n && IsCsvBlank(text[i])) ++i;
        }
    }
    return items;
}

std::string ImportCsvLine(const std::string& text) {
    const std::vector<std::string> items = SplitCsvItems(text);
    std::string f[5];
    for (std::size_t k = 0; k < 5 && k < items.size(); ++k) f[k] = TrimText(items[k]);
    for (int k = 1; k <= 3; ++k)
        if (f[k].empty()) f[k] = "0.000";
    // Cut each item to what the coordinate line reads back, as the .pts import
    // does, so a long item cannot shift the fields after it.
    return MakeCoordLine(Cut(f[0], 8), Cut(f[4], 8), Cut(f[1], 11), Cut(f[2], 11), Cut(f[3], 11));
}

std::vector<std::string> ImportLines(const std::vector<std::string>& lines, ImportFormat format) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& l : lines)
        out.push_back(format == ImportFormat::Pts ? ImportPtsLine(l) : ImportCsvLine(l));
    return out;
}
