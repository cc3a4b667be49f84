// Job: one job as the window and tslink-cli both keep it: the document
// (records/JobDocument.h) with its history, its row limit and its raw
// lister. Its operations are the job's commands, each written once here;
// each returns what it did (what was written, what to tell, what was left
// out and why), and the front ends render that: the window as messages,
// the table and its caption, tslink-cli as lines on stderr.
//
// The questions a command may need answered (save the changes? which file?)
// are the front end's: it asks them before or after calling in, through
// its own prompts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interchange/FormatRegistry.h"
#include "interchange/Settings.h"
#include "job/Download.h"
#include "job/FieldFileJobs.h"
#include "job/History.h"
#include "job/Import.h"
#include "records/JobDocument.h"

// What an operation did.
struct JobOutcome {
    // False: nothing was done (or, for a file command, nothing written);
    // `error` says why.
    bool ok = true;
    std::string error;
    // The file written, "" when none.
    std::string written;
    // What to tell, in tslink-cli's words.
    std::vector<std::string> notices;
};

// An operation's notices as one text, one a line: what a message box
// shows of what tslink-cli prints line by line. `asSentences`: each starts
// with a capital, as a notice shown on its own does (tslink-cli prints it
// after "FILE: " as it is).
std::string JoinedNotices(const std::vector<std::string>& notices, bool asSentences = false);

// What Open did: the file's kind, a cut at the row limit, a refused
// measurement file (OpenResult), with `notices` saying so.
struct OpenOutcome : JobOutcome {
    OpenResult result;
};

// What Import did: the reader's outcome (a whole file refused by its
// header: `read.refusal`, the job unchanged, so the front end can ask and
// import again) and the records it refused, named line by line.
struct ImportResult : JobOutcome {
    ImportOutcome read;
    std::string refusedNotice;  // "" when none was refused
};

// What an import of another instrument's field file did: the reader's
// outcome (`read`: how the read ended and why it stopped; not ok when it
// did not end), the rows past the row limit, and `notices` what tslink-cli
// import tells (the reader's notices, then the points it left out).
struct FieldImportResult : JobOutcome {
    FieldReadOutcome read;
    unsigned long long leftOut = 0;
};

// What Export did: `notices` the exporter's, `leftOutNotice` the records
// no format could take, named.
struct ExportResult : JobOutcome {
    std::string leftOutNotice;
};

// What taking a download did: when the table could not hold every point,
// `allLines` holds every point that came (for WriteAllPoints).
struct DownloadResult : JobOutcome {
    std::vector<std::string> allLines;
};

// What a recovery did: the download taken as DownloadResult says, from
// `journal` as it was read. A capture's journal holds bytes, not records:
// `captured` has them and the job is left as it was.
struct RecoverResult : DownloadResult {
    Journal journal;
    std::string journalPath; // the journal read
    std::string captured;
};

class Job {
public:
    // `rowLimit`: the rows the job's table holds (the window's 15999), or
    // JobDocument::kNoRowLimit (tslink-cli: a file has no row limit).
    // `undoable` false: edits run once and are not kept (tslink-cli), so a
    // whole-job step keeps no copy of the job before it and a job of any
    // size takes no more memory than it holds.
    explicit Job(int rowLimit = kMaxRecordRows, bool undoable = true);
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    JobDocument& Doc() { return m_doc; }
    const JobDocument& Doc() const { return m_doc; }
    JobHistory& History() { return m_history; }
    const JobHistory& History() const { return m_history; }
    // Whether the job has changes not on the disk (the history says).
    bool Modified() const { return m_history.Modified(); }
    // The job is still the one the program started with or New made:
    // untitled and unchanged. A download or a recovery starts on it as it
    // is, on any other job after New.
    bool Fresh() const { return m_doc.Untitled() == 1 && !Modified(); }

    // ---- File commands (each starts a new history or moves its saved point)
    // New: an empty untitled coordinate job "Job<n>".
    void New();
    // Open `path` by its extension: a job file (cut at the row limit, then
    // untitled), a measurement file (a wrong one refused: an empty,
    // untitled text document) or a text file. Not ok when the file cannot
    // be read; the job is then unchanged.
    OpenOutcome Open(const std::string& path);
    // A job file whose lines the caller read (standard input, say), named
    // `path`.
    OpenOutcome OpenJobLines(const std::string& path, std::vector<std::string> lines, bool cut = false);
    // Open of another instrument's field file as its listing (`lines`): an
    // untitled text job whose data come from `path`; a new history.
    OpenOutcome OpenListing(const std::string& path, std::vector<std::string> lines);
    // Save needs a name first (Save acts as Save As).
    bool NeedsName() const { return m_doc.Untitled() == 1; }
    // Whether writing `path` (the job's own file, or "" for JobPath) would
    // lose what another program wrote there since the job opened or saved
    // it.
    bool WouldOverwriteOtherWork(const std::string& path = std::string()) const;
    // Save to JobPath (the job must have one: NeedsName() false).
    JobOutcome Save();
    // Save As `path`; `firstType`: the dialog's first file type (for a
    // measurement document, the records). Not ok, nothing written, when
    // `path` is a file of another kind than the job (WrongFileKind).
    JobOutcome SaveAs(const std::string& path, bool firstType);
    // Why the job may not be written to `path` (named `name`), "" when it
    // may: raw measurements never go into a coordinate job file (.BDT),
    // nor coordinates into a measurement file (.TSM); either would open as
    // garbage, and a download refuses them alike. Text is saved under any
    // name (coordinate lines kept as text are a job again). "the job holds
    // raw measurements; raw.BDT is a coordinate job and is left unchanged;
    // save it as a .TSM or .TXT file".
    std::string WrongFileKind(const std::string& path, const std::string& name) const;
    // The bytes Save would write now (the table rebuilt into lines first).
    std::string SaveBytes() { return m_doc.SaveBytes(); }

    // ---- Edits (steps of the history) --------------------------------------
    // Runs an edit as a step (see JobHistory::Do).
    void Do(std::unique_ptr<JobCommand> command, const std::function<void()>& followUp = {});
    // Update: the table rebuilt from its complete rows.
    void Update(const std::function<void()>& followUp = {}) { Do(m_doc.UpdateCommand(), followUp); }

    // ---- Interchange -------------------------------------------------------
    // Import `path` in `format` as one step: the job replaced by what the
    // file holds (cut at the row limit, the cut told), untitled, its data
    // from `path`. A file that cannot be read is not ok and changes nothing
    // (the front end decides whether its import empties the table:
    // ImportFailed); a file refused as a whole changes nothing.
    ImportResult Import(const InterchangeFormat& format, const std::string& path, const ImportSettings& settings,
                        const std::function<void()>& followUp = {});
    // Import of another instrument's field file at `path` as `format` (the
    // file type chosen), in the job's unit, as Import does: one step, the
    // job untitled, its data from `path`; a file that cannot be read is not
    // ok and changes nothing (ImportFailed empties the table).
    FieldImportResult ImportFieldFile(const FieldFormat& format, const std::string& path,
                                      const std::function<void()>& followUp = {});
    // An import whose file could not be read or was refused: the table
    // emptied, as one step.
    void ImportFailed() { Do(m_doc.ImportFailedCommand()); }
    // Export of the job's complete records to `path` in `format`, by the
    // exporter tslink-cli export runs; never over the job's own file.
    ExportResult Export(const InterchangeFormat& format, const ExportSettings& settings, const std::string& path);
    // A measurement job's records as the polar listing (File > Export of a
    // *.TSM job).
    JobOutcome ExportMeasurements(const std::string& path);

    // ---- Link --------------------------------------------------------------
    // What a download (or a recovered journal) brought into `received`
    // becomes the job, of the kind the transfer handed back (`coordMode`):
    // on a new job unless this one is Fresh(), one step. Coordinates beyond
    // the row limit are left out of the table (and kept in the result).
    DownloadResult TakeDownload(DownloadReceiver& received, int coordMode, const std::function<void()>& followUp = {});
    // The journal at `path` replayed as its download went (in its unit, raw
    // records listed from the decode state it started with, RawMode from
    // the job's) and taken as that download; its damaged lines told. Not ok
    // when it cannot be read or holds nothing ("J holds no record").
    RecoverResult Recover(const std::string& path, const std::function<void()>& followUp = {});
    // The bytes a download or a recovery writes to `path`: what Save As
    // writes there with the file type its name says (a measurement file,
    // *.TSM, takes the raw records; any other name the lines), each line of
    // the job (tslink-cli's job has no row limit).
    std::string FileBytesFor(const std::string& path);
    // What recover writes to `outPath` (named `outName` in the messages)
    // from `got`, this job's Recover: a capture's bytes as they came, a
    // download's records as its download would have written them. False,
    // with the reason, for a file of another kind than the data ("the
    // journal holds raw measurements; x.BDT is a coordinate job and is left
    // unchanged; write them to a .TSM or .TXT file"), and for the journal
    // itself ("J is the input file J; nothing was written").
    bool RecoveredFileBytes(const RecoverResult& got, const std::string& outPath, const std::string& outName,
                            std::string& bytes, std::string& error);
    // Every point of a download the table cut, written as a job file.
    JobOutcome WriteAllPoints(std::vector<std::string> lines, const std::string& path) const;

private:
    JobDocument m_doc;
    JobHistory m_history;
    bool m_undoable;
};
