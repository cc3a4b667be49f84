#include "job/Job.h"

#include <utility>

#include "job/Download.h"
#include "job/OutputGuard.h"
#include "link/JournalHeader.h"
#include "rawconv/RawFileText.h"
#include "records/FileIO.h"
#include "records/JobText.h"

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

std::string JoinedNotices(const std::vector<std::string>& notices, bool asSentences) {
    std::string text;
    for (std::string n : notices) {
        if (asSentences && !n.empty() && n[0] >= 'a' && n[0] <= 'z') n[0] = static_cast<char>(n[0] - 'a' + 'A');
        text += (text.empty() ? "" : "\n") + n;
    }
    return text;
}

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

std::string Job::WrongFileKind(const std::string& path, const std::string& name) const {
    const ReceivedKind kind = KindReceived(m_doc.CoordMode(), m_doc.RawMode());
    if (kind == ReceivedKind::Observations) return std::string();
    const std::string why = WrongFileKindReason(kind, path, name);
    if (why.empty()) return why;
    return "the job holds " + std::string(ReceivedKindText(kind)) + "; " + why + "; save it as " + FilesForKind(kind);
}

JobOutcome Job::SaveAs(const std::string& path, bool firstType) {
    JobOutcome out;
    out.error = WrongFileKind(path, PathFileName(path));
    if (!out.error.empty() || !m_doc.SaveAs(path, firstType, out.error)) {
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

// ---------------------------------------------------------------------------
// Interchange.
ImportResult Job::Import(const InterchangeFormat& format, const std::string& path, const ImportSettings& settings,
                         const std::function<void()>& followUp) {
    ImportResult out;
    const std::size_t limit = m_doc.RowLimit() == JobDocument::kNoRowLimit ? static_cast<std::size_t>(-1)
                                                                           : static_cast<std::size_t>(m_doc.RowLimit());
    if (!ImportForTable(format, path, settings, limit, out.read, out.error)) {
        out.ok = false;
        return out;
    }
    if (out.read.refusal != CsvFileRefusal::None) return out;
    out.notices = out.read.notices;
    const std::vector<RefusedRecord>& refused = out.read.refused;
    if (!refused.empty()) {
        out.refusedNotice = std::to_string(refused.size()) + (refused.size() == 1 ? " record was" : " records were") +
                            " refused and left out:";
        for (std::size_t i = 0; i < refused.size() && i < 20; ++i) out.refusedNotice += "\n" + DescribeRefused(refused[i]);
        if (refused.size() > 20) out.refusedNotice += "\n...";
    }
    // The imported records live only in the job until saved: the step
    // marks it modified.
    Do(m_doc.ImportCommand(std::move(out.read.lines), path), followUp);
    return out;
}

FieldImportResult Job::ImportFieldFile(const FieldFormat& format, const std::string& path,
                                       const std::function<void()>& followUp) {
    FieldImportResult out;
    FieldTableLines got;
    const std::size_t limit = m_doc.RowLimit() == JobDocument::kNoRowLimit ? static_cast<std::size_t>(-1)
                                                                           : static_cast<std::size_t>(m_doc.RowLimit());
    out.read = ImportFieldForTable(path, format.key, m_doc.CoordUnit(), limit, path, got);
    if (!out.read.Ok()) {
        out.ok = false;
        out.error = out.read.error;
        return out;
    }
    out.leftOut = got.leftOut;
    // What tslink-cli import tells on standard error: its notices, then the
    // points it left out.
    out.notices = out.read.notices;
    out.notices.insert(out.notices.end(), out.read.refused.begin(), out.read.refused.end());
    Do(m_doc.ImportCommand(std::move(got.lines), path), followUp);
    return out;
}

namespace {

// The export's lines on their way to the file.
class FileSink : public TextSink {
public:
    explicit FileSink(AtomicFileWriter& file) : file_(file) {}
    bool Write(const char* data, std::size_t size, std::string& error) override {
        return file_.Write(data, size, error);
    }

private:
    AtomicFileWriter& file_;
};

}  // namespace

ExportResult Job::Export(const InterchangeFormat& format, const ExportSettings& settings, const std::string& path) {
    ExportResult out;
    // Written over the file the job was opened from, the export would
    // replace the job: refused by the guard every tslink-cli conversion runs.
    out.error = OutputIsInputReason(m_doc.JobPath(), m_doc.JobPath(), path, path);
    if (!out.error.empty()) {
        out.ok = false;
        return out;
    }
    if (m_doc.CoordMode() == 1) m_doc.TableToLines();
    // A text format's whole file is built first and then put in place in
    // one step; a file format writes beside the target and puts its file in
    // place at Commit. Either way a failure leaves any old file as it was.
    JobExport job(format, settings);
    std::string bytes;
    out.ok = job.Open(path, out.error) && job.Feed(JoinLinesCRLF(m_doc.Lines()), bytes, out.error) &&
             job.Finish(bytes, out.error);
    if (out.ok) out.ok = job.IsText() ? WriteFileAtomic(path, bytes, out.error) : job.Commit(out.error);
    if (!out.ok) return out;
    out.written = path;
    if (!job.LeftOut().empty()) out.leftOutNotice = LeftOutMessage(job.LeftOut());
    out.notices = job.Notices();
    return out;
}

JobOutcome Job::ExportMeasurements(const std::string& path) {
    JobOutcome out;
    out.error = OutputIsInputReason(m_doc.JobPath(), m_doc.JobPath(), path, path);
    if (!out.error.empty()) {
        out.ok = false;
        return out;
    }
    // The lines go to the file as they are made: stations that share a link
    // byte can make the export far larger than the records.
    AtomicFileWriter file(path);
    FileSink sink(file);
    RawMemorySource source(m_doc.RawStream());
    out.ok = file.Open(out.error) && WriteRawExport(source, sink, out.error) == RawTextFailure::None &&
             file.Commit(out.error);
    if (out.ok) out.written = path;
    return out;
}

// ---------------------------------------------------------------------------
// Link.
DownloadResult Job::TakeDownload(DownloadReceiver& received, int coordMode, const std::function<void()>& followUp) {
    DownloadResult out;
    if (!Fresh()) New();
    // The table holds its row limit: what it cannot hold is never dropped
    // without a word.
    std::vector<std::string>& lines = received.m_lines;
    const int limit = m_doc.RowLimit();
    if (coordMode == 1 && limit != JobDocument::kNoRowLimit && lines.size() > static_cast<std::size_t>(limit)) {
        out.allLines = lines;
        lines.resize(static_cast<std::size_t>(limit));
    }
    // What came from the instrument is unsaved work: one step, which marks
    // the job modified and can be undone.
    Do(m_doc.DownloadCommand(std::move(lines), std::move(received.m_rawStream), received.m_rawMode, coordMode),
       followUp);
    lines.clear();
    received.m_rawStream.clear();
    return out;
}

std::string Job::FileBytesFor(const std::string& path) {
    const std::string suffix = PathSuffix(path);
    return m_doc.SaveAsBytes(suffix == "TSM" || suffix == "tsm");
}

bool Job::RecoveredFileBytes(const RecoverResult& got, const std::string& outPath, const std::string& outName,
                             std::string& bytes, std::string& error) {
    // Never over the journal read (a file named in a dialog or on the
    // command line); standard output cannot be it.
    if (!outPath.empty() && outPath != "-") {
        error = OutputIsInputReason(got.journalPath, got.journalPath, outPath, outName);
        if (!error.empty()) return false;
    }
    if (got.journal.info.capture) {
        bytes = got.captured;
        return true;
    }
    const ReceivedKind kind = KindReceived(m_doc.CoordMode(), m_doc.RawMode());
    const std::string wrongKind = WrongFileKindReason(kind, outPath, outName);
    if (!wrongKind.empty()) {
        error = "the journal holds " + std::string(ReceivedKindText(kind)) + "; " + wrongKind + "; write them to " +
                FilesForKind(kind);
        return false;
    }
    bytes = FileBytesFor(outPath);
    return true;
}

JobOutcome Job::WriteAllPoints(std::vector<std::string> lines, const std::string& path) const {
    JobOutcome out;
    // The points as a download of them alone would write them: a file has
    // no row limit.
    Job all(JobDocument::kNoRowLimit, false);
    all.Do(all.m_doc.DownloadCommand(std::move(lines), std::string(), 0, 1));
    out.ok = WriteFileAtomic(path, all.FileBytesFor(path), out.error);
    if (out.ok) out.written = path;
    return out;
}

RecoverResult Job::Recover(const std::string& path, const std::function<void()>& followUp) {
    RecoverResult out;
    out.journalPath = path;
    Journal& journal = out.journal;
    auto refuse = [&out](std::string error) {
        out.ok = false;
        out.error = std::move(error);
        return out;
    };
    std::string error;
    if (!ReadJournal(path, journal, error)) return refuse(path + ": " + error);
    if (journal.info.capture) {
        // A capture's journal gives back the bytes that came, as they came.
        out.captured = journal.CapturedBytes();
        if (out.captured.empty()) return refuse(path + " holds no byte");
        return out;
    }
    if (journal.RecordCount() == 0) return refuse(path + " holds no record");
    // The records are rendered again as the download rendered them: in its
    // unit, raw records listed from the decode state it started with.
    RestoreJournalDecodeState(journal.info);
    m_doc.SetCoordUnit(journal.info.unit);
    DownloadReceiver received(m_doc);
    const int coordMode = ReplayJournal(journal, received);
    static_cast<DownloadResult&>(out) = TakeDownload(received, coordMode, followUp);
    // The lines the journal lost are named; the records around them are in
    // the job all the same.
    if (!journal.Whole()) {
        std::string text = JournalLeftOutText(journal) + "; the records around them were recovered:";
        for (const DamagedJournalLine& line : journal.damaged) text += "\n" + DescribeDamagedLine(line);
        out.notices.push_back(text);
    }
    return out;
}
