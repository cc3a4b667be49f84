// What a download's journal records about the download before its records,
// filled the same way for the transfer dialog and tslink-cli download, and
// put back the same way by File > Recover download... and tslink-cli
// recover.
#pragma once

#include <string>

#include "link/DownloadJournal.h"

// The header of a download starting now: `program` ("tslink",
// "tslink-cli") with the version, the job's unit, the raw decode state as
// it is now, and the file the download writes ("" when it writes none, as
// in the window), made absolute so a recovery from another folder still
// knows where the download was going.
JournalInfo DownloadJournalInfo(const std::string& program, int unit, const std::string& output);

// Puts the raw decode state back to what it was when the journal's download
// started, so its raw records are listed again as the download listed them.
void RestoreJournalDecodeState(const JournalInfo& info);
