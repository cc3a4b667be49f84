// tslink-gis-reader: reads a GIS file with GDAL for tslink and tslink-cli,
// in a process of its own, so a reader that never finishes a damaged file
// (or a named pipe nobody writes to) holds nothing but this process, which
// the program stops at its time limit or when the user cancels.
//
//   tslink-gis-reader layers FILE
//   tslink-gis-reader import FILE CRS LAYER   (CRS, LAYER: "" for none)
//
// The answer goes to standard output as frames (GisReaderFrames.h); what
// GDAL or anything else would print there goes to standard error instead.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

#include "interchange/gis/GisExchange.h"
#include "interchange/gis/GisReaderFrames.h"

namespace {

int g_out = -1;

void Send(char tag, const std::string& payload) {
    const std::string bytes = gisreader::Frame(tag, payload);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(g_out, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(3); // the program is gone
        done += static_cast<std::size_t>(n);
    }
}

int Finish(bool ok, const std::string& error) {
    Send(ok ? gisreader::kDone : gisreader::kError, ok ? std::string() : error);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    g_out = ::dup(STDOUT_FILENO);
    if (g_out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 3;
    const std::string what = argc > 1 ? argv[1] : "";
    std::string error;
    if (what == "layers" && argc == 3) {
        std::vector<GisLayerInfo> layers;
        const bool ok = ListGisLayers(argv[2], layers, error);
        for (const GisLayerInfo& l : layers) Send(gisreader::kLayer, (l.points ? "1" : "0") + l.name);
        return Finish(ok, error);
    }
    if (what == "import" && argc == 5) {
        GisImportOptions options;
        options.crs = argv[3];
        options.layer = argv[4];
        GisImportReport report;
        const bool ok = ImportGisFile(
            argv[2], options, [](const std::string& line) { Send(gisreader::kPoint, line); }, report, error);
        for (const std::string& n : report.notices) Send(gisreader::kNotice, n);
        return Finish(ok, error);
    }
    const char usage[] = "usage: tslink-gis-reader layers FILE | import FILE CRS LAYER\n";
    (void)!::write(STDERR_FILENO, usage, sizeof usage - 1);
    return 2;
}
