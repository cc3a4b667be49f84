/*
 * Refuses a command's output when it is a file the command reads: each non-empty output is
 * compared through IsSameFile with each non-empty input, and the first match gives the message.
 */
#include "job/OutputGuard.h"

#include "records/FileIO.h"

std::string OutputIsInputReason(const std::vector<GuardedFile>& inputs, const std::vector<GuardedFile>& outputs) {
    for (const GuardedFile& out : outputs) {
        if (out.path.empty()) continue;
        for (const GuardedFile& in : inputs)
            if (!in.path.empty() && IsSameFile(in.path, out.path))
                return out.name + " is " + in.name + "; nothing was written";
    }
    return std::string();
}

std::string OutputIsInputReason(const std::string& inputPath, const std::string& inputName,
                                const std::string& outputPath, const std::string& outputName) {
    return OutputIsInputReason({{inputPath, "the input file " + inputName}}, {{outputPath, outputName}});
}

std::vector<GuardedFile> OutputFiles(const std::vector<std::string>& files, const std::string& name) {
    std::vector<GuardedFile> out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The first file takes the caller's name and each later one its path with the set named,
        // e.g. {"site.shp", "site.dbf"} and "site.shp" give "site.dbf (a file of site.shp)".
        if (i == 0) out.push_back({files[i], name});
        else out.push_back({files[i], files[i] + " (a file of " + name + ")"});
    }
    return out;
}
