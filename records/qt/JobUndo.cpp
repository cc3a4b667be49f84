#include "records/qt/JobUndo.h"

JobUndoCommand::JobUndoCommand(JobDocument& doc, std::unique_ptr<JobCommand> command, JobCursor before,
                               std::function<void(JobCursor)> restore)
    : m_doc(doc), m_command(std::move(command)), m_before(before), m_after(before),
      m_restore(std::move(restore)) {}

void JobUndoCommand::SyncFromCommand() {
    setText(QString::fromLatin1(m_command->Text().c_str()));
    setObsolete(m_command->Obsolete());
}

void JobUndoCommand::redo() {
    m_command->Redo(m_doc);
    SyncFromCommand();
    if (!m_done) {
        m_done = true;
        if (m_followUp) m_after = m_followUp();
        m_followUp = nullptr;
        return;
    }
    if (m_restore) m_restore(m_after);
}

void JobUndoCommand::undo() {
    m_command->Undo(m_doc);
    if (m_restore) m_restore(m_before);
}

int JobUndoCommand::id() const { return m_command->Id(); }

bool JobUndoCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = dynamic_cast<const JobUndoCommand*>(other);
    if (!next || !m_command->MergeWith(*next->m_command)) return false;
    SyncFromCommand();
    return true;
}
