// Lines from field codes: coded points joined into the lines a drawing
// shows (kerbs, fences, building outlines), for the DXF and GIS exports.
//
// Line control in the code, in job order:
//   BASE.S  starts a line of BASE (a BASE line still open ends first);
//   BASE    joins the open BASE line;
//   BASE.E  joins it and ends it;
//   BASE.C  joins it, ends it and closes it back to its first point.
// The suffix letter may be upper or lower case; the line's code is BASE.
// Lines of different bases run side by side. A code table can make a code
// linear without suffixes: every point of that code joins the open line of
// it, or starts one. A line of one point is not drawn and is named in the
// notices.
//
// The table is a CSV file whose first line is the header code,layer,line;
// each further line gives a code, the layer its lines go on (empty: the
// code itself) and yes or no.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct CodeTableEntry {
    std::string layer; // empty: the base code
    bool line = false;
};

class CodeTable {
public:
    // Reads the table's bytes. False with `error` naming the line for a
    // file without the header or a line that is not code,layer,line with
    // line yes or no.
    bool Parse(const std::string& bytes, std::string& error);
    // Parse of the file at `path`; the error is the system's reason or the
    // line at fault.
    bool Load(const std::string& path, std::string& error);
    const CodeTableEntry* Find(std::string_view code) const;
    bool Empty() const { return entries_.empty(); }

private:
    std::map<std::string, CodeTableEntry, std::less<>> entries_;
};

struct CodeLineVertex {
    std::string pt;
    std::string n, e, z; // the job's texts, as the points are written
    double nv = 0, ev = 0, zv = 0;
};

struct CodeLine {
    std::string code;  // the base code: KERB, not KERB.S
    std::string layer; // the table's layer for it, else the base code
    bool closed = false;
    std::vector<CodeLineVertex> vertices;
};

// Joins points into lines as they come, in job order.
class CodeLineBuilder {
public:
    explicit CodeLineBuilder(const CodeTable* table = nullptr) : table_(table) {}
    // One point whose N, E and Z are numbers.
    void Add(std::string_view pt, std::string_view code, std::string_view n, std::string_view e,
             std::string_view z);
    // The same with the numbers the vertex is to have (a GIS file's
    // coordinates after their transformation), the texts kept as given.
    void Add(std::string_view pt, std::string_view code, std::string_view n, std::string_view e,
             std::string_view z, double nv, double ev, double zv);
    // Ends the lines still open. The lines of two points or more, in the
    // order they were started; each line of one point is named in
    // `notices` instead.
    std::vector<CodeLine> Finish(std::vector<std::string>& notices);
    bool Empty() const { return lines_.empty(); }

private:
    const CodeTable* table_;
    std::vector<CodeLine> lines_;        // every line started, in order
    std::map<std::string, std::size_t, std::less<>> open_; // base -> index in lines_
};

// Each line as a 3D POLYLINE entity (flag 8, and 1 when closed) with its
// VERTEX entities (flag 32) and SEQEND, on the line's layer, the vertices
// at x = E, y = N, z = Z as the job's texts give them.
void AppendDxfCodeLines(std::string& out, const std::vector<CodeLine>& lines);
