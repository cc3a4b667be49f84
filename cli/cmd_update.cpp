// tslink-cli update: a job file rebuilt as the main window rebuilds it with
// Record > Update and writes it with Save, through the same job object.
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/InOut.h"
#include "cli/commands.h"
#include "job/Job.h"

int CmdUpdate(int argc, char** argv) {
    std::string input, output;
    CommandLine cl("update",
                   "Rebuilds a job (*.BDT) as Record > Update and Save in tslink do: the complete "
                   "records (PT, N and E filled) in their order, PT and CODE cut to 8 characters, "
                   "N, E and Z to 11, an empty Z written as 0.000.",
                   {"tslink-cli update site.BDT -o site-clean.BDT", "tslink-cli update - < site.BDT > clean.BDT"});
    cl.Input(input, "IN.BDT", "The job file");
    cl.Output(output, "The job file to write");
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;

    // No table behind the command, so no row limit: every line of the file
    // is a row (the window keeps 15999; up to that size the bytes are the
    // same). A line longer than any record is refused by its number.
    std::vector<std::string> lines;
    std::string error;
    if (!ReadInputLines(input, std::numeric_limits<std::size_t>::max(), lines, error)) {
        PrintError("update", InputName(input) + ": " + error);
        return kExitFailed;
    }
    Job job(JobDocument::kNoRowLimit, false);
    job.OpenJobLines(input, std::move(lines));
    job.Update();
    // Coordinates never go into a measurement file, as Save As refuses.
    if (const std::string why = job.WrongFileKind(output, OutputName(output)); !why.empty()) {
        PrintError("update", why);
        return kExitFailed;
    }
    if (!WriteOutput(output, job.SaveBytes(), error)) {
        PrintError("update", OutputName(output) + ": " + error);
        return kExitFailed;
    }
    PrintDetail("update", std::to_string(job.Doc().Lines().size()) + " records written to " + OutputName(output));
    return kExitDone;
}
