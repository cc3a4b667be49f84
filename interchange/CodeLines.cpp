/*
 * Reads the code table CSV into a map from code to layer and line flag, joins coded points into
 * polylines as they arrive in job order, and writes those polylines as DXF entities.
 * CodeLineBuilder::Add uses the optional table and its map of open lines, keyed by base code, to
 * decide whether a point starts, joins or ends a line. Finish then returns every line of two or
 * more vertices and clears the builder for reuse. AppendDxfCodeLines takes Finish's output and
 * writes each vertex from its original texts, not from its numbers.
 */
#include "interchange/CodeLines.h"

#include "interchange/Data_format.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/NumText.h"
#include "records/CoordLine.h"

namespace {

enum class Control { None, Start, End, Close };

// Splits "KERB.S" into KERB and its control; a code without one of the
// three suffixes, or with nothing before it, is a plain code.
Control SplitCode(std::string_view code, std::string_view& base) {
    base = code;
    // A code shorter than three bytes cannot hold a base plus a two-byte suffix: "K.S" gives base
    // K, while ".S" stays a plain code.
    if (code.size() < 3 || code[code.size() - 2] != '.') return Control::None;
    Control c = Control::None;
    switch (code.back()) {
    case 'S': case 's': c = Control::Start; break;
    case 'E': case 'e': c = Control::End; break;
    case 'C': case 'c': c = Control::Close; break;
    default: return Control::None;
    }
    base = code.substr(0, code.size() - 2);
    return c;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

bool CodeTable::Parse(const std::string& bytes, std::string& error) {
    // Cleared first so a failed or repeated Parse never leaves entries from an earlier table.
    entries_.clear();
    std::vector<std::string> lines = SplitTextLines(bytes);
    std::size_t first = 0;
    // A byte order mark from a spreadsheet is no part of the header.
    if (!lines.empty() && lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0) lines[0].erase(0, 3);
    auto items = [](const std::string& line) {
        std::vector<std::string> out(1);
        for (char c : line) {
            if (c == ',') out.emplace_back();
            else out.back() += c;
        }
        for (std::string& s : out) s = TrimText(s);
        return out;
    };
    // The whole header line is trimmed and lowered, not each name, so "Code,Layer,Line" passes but
    // blanks around a comma fail.
    if (lines.empty() || Lower(TrimText(lines[0])) != "code,layer,line") {
        error = "line 1 is not the header code,layer,line";
        return false;
    }
    first = 1;
    for (std::size_t i = first; i < lines.size(); ++i) {
        // Blank lines after the header are skipped, not refused.
        if (TrimText(lines[i]).empty()) continue;
        std::vector<std::string> f = items(lines[i]);
        std::string yes = f.size() == 3 ? Lower(f[2]) : "";
        // Items are trimmed and yes/no is read in any case; a line with an extra comma gives four
        // items and is refused.
        if (f.size() != 3 || f[0].empty() || (yes != "yes" && yes != "no")) {
            error = "line " + std::to_string(i + 1) + " is not code,layer,yes or code,layer,no: " + lines[i];
            // A refused table leaves no entries, so a caller has either the whole table or none of
            // it.
            entries_.clear();
            return false;
        }
        // A code listed twice keeps its last line.
        entries_[f[0]] = CodeTableEntry{f[1], yes == "yes"};
    }
    return true;
}

bool CodeTable::Load(const std::string& path, std::string& error) {
    std::string bytes;
    // Parse runs only when the read succeeded, so `error` holds the reason from whichever step
    // failed.
    return ReadWholeFile(path, bytes, error) && Parse(bytes, error);
}

const CodeTableEntry* CodeTable::Find(std::string_view code) const {
    // The std::less<> comparator lets the string_view be looked up without building a std::string.
    auto it = entries_.find(code);
    return it == entries_.end() ? nullptr : &it->second;
}

void CodeLineBuilder::Add(std::string_view pt, std::string_view code, std::string_view n, std::string_view e,
                          std::string_view z) {
    Add(pt, code, n, e, z, ReadDecimal(std::string(n)), ReadDecimal(std::string(e)), ReadDecimal(std::string(z)));
}

void CodeLineBuilder::Add(std::string_view pt, std::string_view code, std::string_view n, std::string_view e,
                          std::string_view z, double nv, double ev, double zv) {
    std::string_view base;
    Control control = SplitCode(code, base);
    const CodeTableEntry* entry = table_ ? table_->Find(base) : nullptr;
    auto open = open_.find(base);
    // A plain code with no open line joins nothing unless the table marks it linear; such a point
    // produces no vertex at all.
    if (control == Control::None && open == open_.end() && !(entry && entry->line)) return;
    // A start on an open base only drops it from open_; the earlier line stays in lines_ with the
    // vertices it has, so it ends rather than being lost.
    if (control == Control::Start && open != open_.end()) {
        open_.erase(open);
        open = open_.end();
    }
    // An end or close with no open line also starts a line here, which then ends at once with one
    // vertex and is reported by Finish.
    if (open == open_.end()) {
        CodeLine line;
        line.code = std::string(base);
        // The layer falls back to the base code when the table has no entry or gives an empty
        // layer.
        line.layer = entry && !entry->layer.empty() ? entry->layer : line.code;
        lines_.push_back(std::move(line));
        open = open_.emplace(std::string(base), lines_.size() - 1).first;
    }
    CodeLine& line = lines_[open->second];
    CodeLineVertex v;
    v.pt = std::string(pt);
    v.n = std::string(n);
    v.e = std::string(e);
    v.z = std::string(z);
    v.nv = nv;
    v.ev = ev;
    v.zv = zv;
    line.vertices.push_back(std::move(v));
    if (control == Control::End || control == Control::Close) {
        line.closed = control == Control::Close;
        open_.erase(open);
    }
}

std::vector<CodeLine> CodeLineBuilder::Finish(std::vector<std::string>& notices) {
    std::vector<CodeLine> out;
    for (CodeLine& line : lines_) {
        if (line.vertices.size() >= 2) {
            out.push_back(std::move(line));
            continue;
        }
        // Every stored line got its first vertex in the same Add that created it, so vertices[0]
        // exists here.
        notices.push_back("line of " + line.code + " with one point only, not drawn: " + line.vertices[0].pt);
    }
    // Clearing both readies the builder for another job; lines still open are finished as they
    // stand.
    lines_.clear();
    open_.clear();
    return out;
}

namespace {

// A layer name DXF readers take: the characters they refuse become "_".
std::string DxfLayer(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes below 0x20 are control characters; bytes above 0x7F pass unchanged.
        if (u < 0x20 || std::string_view("<>/\\\":;?*|=,`").find(c) != std::string_view::npos) c = '_';
    }
    // An empty name would give an empty group 8 value, so it becomes "_".
    return out.empty() ? "_" : out;
}

} // namespace

void AppendDxfCodeLines(std::string& out, const std::vector<CodeLine>& lines) {
    for (const CodeLine& line : lines) {
        const std::string layer = DxfLayer(line.layer);
        // Group 66 = 1 announces that VERTEX entities follow; the polyline's own point is the
        // origin.
        out += "0\r\nPOLYLINE\r\n8\r\n" + layer + "\r\n66\r\n1\r\n10\r\n0.0\r\n20\r\n0.0\r\n30\r\n0.0\r\n70\r\n";
        // Flag 8 marks a 3D polyline; adding the closed bit 1 gives 9.
        out += line.closed ? "9" : "8";
        out += "\r\n";
        for (const CodeLineVertex& v : line.vertices) {
            // The coordinates are the job's texts, so the DXF carries the job's own digits rather
            // than a reformatted double.
            out += "0\r\nVERTEX\r\n8\r\n" + layer + "\r\n10\r\n" + v.e + "\r\n20\r\n" + v.n + "\r\n30\r\n" + v.z +
                   "\r\n70\r\n32\r\n";
        }
        out += "0\r\nSEQEND\r\n8\r\n" + layer + "\r\n";
    }
}
