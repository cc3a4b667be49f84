// The one guard of every command that reads one file and writes another
// (tslink-cli's conversions, recover, the window's Export): an output that
// is the input, or any other file the command reads, would replace it while
// it is still being read, or replace the open job with something else. A
// format of several files (a Shapefile) writes several outputs, and each of
// them is checked.
#pragma once

#include <string>
#include <vector>

// A file a command reads or writes, and how the message names it: an
// input "the input file site.BDT", "the code table codes.csv"; an output
// "site.shp", "site.dbf (a file of the Shapefile site.shp)".
struct GuardedFile {
    std::string path;
    std::string name;
};

// Why no output may be written while the command reads the inputs (one of
// them is an input: the same regular file by path, symbolic link or hard
// link, or a standard stream redirected onto it: pass "/dev/stdin" or
// "/dev/stdout"), or "" when they may. The first output that is an input
// is named: "site.dbf is the input file site.dbf; nothing was written".
std::string OutputIsInputReason(const std::vector<GuardedFile>& inputs, const std::vector<GuardedFile>& outputs);

// One input and one output: "site.BDT is the input file site.BDT; nothing
// was written".
std::string OutputIsInputReason(const std::string& inputPath, const std::string& inputName,
                                const std::string& outputPath, const std::string& outputName);

// The outputs of an export or import writing `files` (ExportedFiles: the
// file named first, then the others of its set), named after `name`, the
// first file's name in the message.
std::vector<GuardedFile> OutputFiles(const std::vector<std::string>& files, const std::string& name);
