// What an upload sends and whether it may go: the one check of the window's
// Upload (before the transfer dialog opens, and again in it once the unit
// may have changed) and of tslink-cli upload.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "link/LinkProtocol.h"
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

// The job's side of an upload (the link's LinkJob): the job's lines as they
// are when it is made (after PrepareUpload), sent in the job's unit as it
// is when each goes (the link settings may change it before the first).
// Nothing comes back into it.
class UploadSender : public LinkJob {
public:
    explicit UploadSender(const JobDocument& from) : m_from(from), m_lines(from.Lines()) {}

    int CoordUnit() const override { return m_from.CoordUnit(); }
    void AppendLine(const std::string&) override {}
    void AppendRawRecord(const std::string&) override {}
    void ClearRawStream() override {}
    void SetRawMode(int) override {}
    std::size_t LineCount() const override { return m_lines.size(); }
    std::string Line(std::size_t index) const override { return m_lines.at(index); }

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    const JobDocument& m_from;
    std::vector<std::string> m_lines;
};
