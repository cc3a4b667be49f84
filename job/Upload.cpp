/*
 * Gathers the rows an upload sends and checks their values before anything goes. PrepareUpload
 * notes the complete rows in the table, rebuilds the document's lines and passes both to
 * UploadRefusal, which also serves alone for lines already rebuilt.
 */
#include "job/Upload.h"

#include <algorithm>

#include "link/InstrumentCodec.h"
#include "link/LinkSession.h"
#include "records/EditRules.h"
#include "records/JobText.h"

UploadPlan PrepareUpload(JobDocument& doc, int unit) {
    UploadPlan plan;
    // Counts all record rows, or only the first RowLimit of them when a limit is set: a limit of
    // 50 with 80 rows checks rows 1 to 50.
    const int counted = doc.RowLimit() == JobDocument::kNoRowLimit ? doc.RecordRows()
                                                                    : std::min(doc.RowLimit(), doc.RecordRows());
    for (int r = 1; r <= counted; ++r) {
        const JobDocument::Row& cells = doc.RowCells(r);
        if (IsCompleteRow(RecordRow{cells[kColPT], cells[kColN], cells[kColE], cells[kColZ], cells[kColCode]}))
            plan.rows.push_back(static_cast<std::size_t>(r));
    }
    // Rows are collected from the table first; TableToLines then rebuilds the lines that the check
    // and the sender read.
    doc.TableToLines();
    plan.refusal = UploadRefusal(doc.Lines(), unit, plan.rows);
    return plan;
}

std::string UploadRefusal(const std::vector<std::string>& lines, int unit, const std::vector<std::size_t>& rows) {
    const std::vector<UnsendableValue> refused = FindUnsendableLines(lines, unit);
    // An empty string means every value can be sent.
    return refused.empty() ? std::string() : UploadRefusalMessage(refused, rows);
}
