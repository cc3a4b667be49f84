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

#include "job/History.h"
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

// What Open did: the file's kind, a cut at the row limit, a refused
// measurement file (OpenResult), with `notices` saying so.
struct OpenOutcome : JobOutcome {
    OpenResult result;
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
    // measurement document, the records).
    JobOutcome SaveAs(const std::string& path, bool firstType);
    // The bytes Save would write now (the table rebuilt into lines first).
    std::string SaveBytes() { return m_doc.SaveBytes(); }

    // ---- Edits (steps of the history) --------------------------------------
    // Runs an edit as a step (see JobHistory::Do).
    void Do(std::unique_ptr<JobCommand> command, const std::function<void()>& followUp = {});
    // Update: the table rebuilt from its complete rows.
    void Update(const std::function<void()>& followUp = {}) { Do(m_doc.UpdateCommand(), followUp); }

private:
    JobDocument m_doc;
    JobHistory m_history;
    bool m_undoable;
};
