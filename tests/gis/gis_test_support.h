// Helpers of the GIS tests: a scratch folder, outside programs run with
// their output captured, and small jobs written as job files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "records/JobText.h"
#include "records/String_func.h"

namespace gistest {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/tslink-gis-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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

} // namespace gistest
