// Helpers of the GIS tests: a scratch folder, outside programs run with
// their output captured, and small jobs written as job files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "interchange/FormatRegistry.h"
#include "interchange/gis/GisExchange.h"
#include "interchange/gis/GisModule.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/CoordLine.h"
#include "tests/support/sim_process.h"

namespace gistest {

using e2e::ReadFile;
using e2e::TempDir;

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A word for the shell, in single quotes.
inline std::string Sh(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

struct Result {
    int status;
    std::string out;
};

// Runs a shell command line under `timeout`, standard output captured and
// standard error appended to it.
inline Result Shell(const std::string& command) {
    Result r{-1, ""};
    std::FILE* p = ::popen(("timeout 120 sh -c " + Sh(command) + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

inline bool HaveProgram(const std::string& name) {
    return Shell("command -v " + name + " >/dev/null").status == 0;
}

// Debian's Python, which has pyshp (python3-pyshp); another python3 first
// on the PATH may not.
inline std::string PythonWith(const std::string& module) {
    for (const char* py : {"/usr/bin/python3", "python3"})
        if (Shell(std::string(py) + " -c " + Sh("import " + module)).status == 0) return py;
    return "";
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!text.empty() && text.back() == sep) parts.push_back("");
    return parts;
}

// A job file of the rows (PT, N, E, Z, CODE), each line ended by CR LF.
inline std::string JobBytes(const std::vector<RecordRow>& rows) {
    std::string bytes;
    for (const RecordRow& r : rows) bytes += MakeCoordLine(r.pt, r.code, r.n, r.e, r.z) + "\r\n";
    return bytes;
}

// The GIS module these tests were built with (the programs find theirs
// beside them); set before the module is first used.
inline void UseBuiltGisModule() { ::setenv("TSLINK_GIS_MODULE", TSLINK_GIS_MODULE_PATH, 0); }

// What an export through the format table did.
struct Exported {
    bool ok = false;
    std::string error;     // the reason, when not ok
    std::string errorPath; // the file it is about
    long long written = 0;
    std::vector<std::string> leftOut; // DescribeLeftOut of each record left out
    std::vector<std::string> notices;
};

// Exports a job file in a GIS format as tslink-cli does: through the
// format table (interchange/FormatRegistry.h), the layer named after the
// job.
inline Exported ExportJobFile(const std::string& key, const std::string& crs, const std::string& job,
                              const std::string& out) {
    UseBuiltGisModule();
    RegisterGisFormats();
    Exported r;
    std::string bytes;
    r.errorPath = job;
    if (!ReadWholeFile(job, bytes, r.error)) return r;
    ExportSettings settings;
    settings.crs = crs;
    settings.layer = std::filesystem::path(job).stem().string();
    JobExport exporter(*FindInterchangeFormat(key), settings);
    std::string none;
    r.errorPath = out;
    r.ok = exporter.Open(out, r.error) && exporter.Feed(bytes, none, r.error) && exporter.Finish(none, r.error) &&
           exporter.Commit(r.error);
    r.written = exporter.Written();
    for (const LeftOutRecord& l : exporter.LeftOut()) r.leftOut.push_back(DescribeLeftOut(l));
    r.notices = exporter.Notices();
    return r;
}

} // namespace gistest
