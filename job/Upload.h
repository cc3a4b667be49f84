// What an upload sends and whether it may go: the one check of the window's
// Upload (before the transfer dialog opens, and again in it once the unit
// may have changed) and of tslink-cli upload.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "records/JobDocument.h"

struct UploadPlan {
    // The row (from 1) each line to send comes from, in order: the line of
    // the file a job opened from a file holds it at.
    std::vector<std::size_t> rows;
    // "" when every value can go; otherwise the message naming each value
    // the instrument cannot take and that nothing was sent.
    std::string refusal;
};

// Rebuilds `doc`'s lines from its complete rows among the rows that count
// (as the record table does before an upload: gaps closed, fields cut, an
// empty Z "0.000") and checks every N, E and Z the instrument must take in
// `unit`. The lines to send are then doc.Lines().
UploadPlan PrepareUpload(JobDocument& doc, int unit);

// The check alone, for lines already rebuilt: "" when every value of
// `lines` can go in `unit`, otherwise the refusal naming each one by its
// row in `rows` (by its place from 1 without one).
std::string UploadRefusal(const std::vector<std::string>& lines, int unit, const std::vector<std::size_t>& rows = {});
