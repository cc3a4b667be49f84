// JobUndoCommand: one job command (records/JobDocument.h) on a QUndoStack.
// The stack calls redo() when the command is pushed and undo()/redo() as the
// user steps back and forth; each runs the job command on the document.
// Typing in one cell merges into one step through the command's own merge;
// a step that changes nothing is dropped by the stack (obsolete).
#pragma once

#include <QUndoCommand>
#include <functional>
#include <memory>

#include "records/JobDocument.h"

// The cursor cell of the record table (record rows from 1).
struct JobCursor {
    int col = 0;
    int row = 1;
};

class JobUndoCommand : public QUndoCommand {
public:
    // `restore` puts the cursor back after every undo and every redo but
    // the first (the command's own work places it then).
    JobUndoCommand(JobDocument& doc, std::unique_ptr<JobCommand> command, JobCursor before,
                   std::function<void(JobCursor)> restore);

    // Runs once, right after the first redo: the window's follow-up of the
    // command (views, totals, where the cursor goes). The cursor it leaves
    // is where a later redo puts it.
    void SetFollowUp(std::function<JobCursor()> followUp) { m_followUp = std::move(followUp); }

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void SyncFromCommand();

    JobDocument& m_doc;
    std::unique_ptr<JobCommand> m_command;
    JobCursor m_before, m_after;
    std::function<void(JobCursor)> m_restore;
    std::function<JobCursor()> m_followUp;
    bool m_done = false;
};
