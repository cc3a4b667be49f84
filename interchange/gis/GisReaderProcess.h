// Runs tslink-gis-reader (GisReaderMain.cpp) and watches it: the programs'
// side of the GIS reader process (see GisModule.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ReaderWatch;

// The reader program: $TSLINK_GIS_READER when set, else beside the GIS
// module ($TSLINK_GIS_MODULE's folder, the program's folder, then
// ../libexec/tslink). Empty with `error` when there is none.
std::string FindGisReader(std::string& error);

// Runs the reader with `args` and hands each frame it sends to `frame`.
// True when it ends with kDone; false with `error` when it ends with
// kError (its text), or gives no answer: stopped at the watch's time limit
// or by its keepWaiting, crashed, or sent what is not frames (and the
// watch's stop says which).
bool RunGisReader(const std::vector<std::string>& args, const ReaderWatch& watch,
                  const std::function<void(char tag, const std::string& payload)>& frame, std::string& error);
