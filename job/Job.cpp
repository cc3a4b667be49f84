#include "job/Job.h"

#include <utility>

#include "job/Download.h"
#include "records/FileIO.h"

namespace {

// A job file longer than the row limit: the rows kept, and what of the file
// was left out without being read.
std::string CutNotice(const OpenResult& r, int rowLimit) {
    const std::string limit = std::to_string(rowLimit);
    std::string text = "The file holds more than " + limit + " records; only the first " + limit + " were loaded.";
    if (r.fileBytes > r.keptBytes)
        text += "\nLeft out, not read: line " + std::to_string(rowLimit + 1) + " to the end of the file, " +
                std::to_string(r.fileBytes - r.keptBytes) + " of its " + std::to_string(r.fileBytes) + " bytes.";
    return text;
}

}  // namespace

Job::Job(int rowLimit, bool undoable) : m_doc(rowLimit), m_history(m_doc), m_undoable(undoable) {
    m_doc.SetRawLister(ListMeasurementRecord);
}

void Job::New() {
    m_doc.NewJob();
    m_history.Clear();
}

OpenOutcome Job::Open(const std::string& path) {
    OpenOutcome out;
    if (!m_doc.OpenFile(path, out.result, out.error)) {
        out.ok = false;
        return out;
    }
    m_history.Clear();
    if (out.result.cut) out.notices.push_back(CutNotice(out.result, m_doc.RowLimit()));
    if (out.result.rejected) out.notices.push_back("The file is not a valid measurement file.");
    return out;
}

OpenOutcome Job::OpenJobLines(const std::string& path, std::vector<std::string> lines, bool cut) {
    OpenOutcome out;
    out.result = m_doc.OpenJobLines(path, std::move(lines), cut);
    m_history.Clear();
    if (out.result.cut) out.notices.push_back(CutNotice(out.result, m_doc.RowLimit()));
    return out;
}

OpenOutcome Job::OpenListing(const std::string& path, std::vector<std::string> lines) {
    OpenOutcome out;
    out.result = m_doc.OpenListing(path, std::move(lines));
    m_history.Clear();
    return out;
}

bool Job::WouldOverwriteOtherWork(const std::string& path) const {
    if (!path.empty() && (m_doc.JobPath().empty() || !IsSameFile(m_doc.JobPath(), path))) return false;
    return m_doc.ChangedOnDisk();
}

JobOutcome Job::Save() {
    JobOutcome out;
    if (!m_doc.Save(out.error)) {
        out.ok = false;
        return out;
    }
    m_history.SetSavedPoint();
    out.written = m_doc.JobPath();
    return out;
}

JobOutcome Job::SaveAs(const std::string& path, bool firstType) {
    JobOutcome out;
    if (!m_doc.SaveAs(path, firstType, out.error)) {
        out.ok = false;
        return out;
    }
    m_history.SetSavedPoint();
    out.written = path;
    return out;
}

void Job::Do(std::unique_ptr<JobCommand> command, const std::function<void()>& followUp) {
    if (m_undoable) {
        m_history.Do(std::move(command), followUp);
        return;
    }
    m_doc.Apply(std::move(command));
    if (followUp) followUp();
    m_history.ForgetSavedPoint();
}
