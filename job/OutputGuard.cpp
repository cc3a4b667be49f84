#include "job/OutputGuard.h"

#include "records/FileIO.h"

std::string OutputIsInputReason(const std::string& inputPath, const std::string& inputName,
                                const std::string& outputPath, const std::string& outputName) {
    if (inputPath.empty() || outputPath.empty() || !IsSameFile(inputPath, outputPath)) return std::string();
    return outputName + " is the input file " + inputName + "; nothing was written";
}
