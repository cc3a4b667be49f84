/*
 * Puts one JobCommand on a QUndoStack. redo and undo run the command on the shared document.
 * SyncFromCommand copies the command's step name, shown through StepText, and its obsolete flag
 * after each redo and merge. The first redo runs the follow-up once and keeps the cursor it
 * returns; later redos restore that cursor, and undos restore the one given at construction.
 */
#include "records/qt/JobUndo.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// The job document names its steps in English ("Erase row 12"); the
// window shows them in its own language, one pattern a kind of step. With
// no translation the name stays exactly as the document gave it.
QString StepText(const std::string& text) {
    static const struct {
        const char* pattern;
        const char* shown;
    } kSteps[] = {
        {"^Edit (\\S+) of row (\\d+)$", QT_TRANSLATE_NOOP("JobUndoCommand", "Edit %1 of row %2")},
        {"^Erase row (\\d+)$", QT_TRANSLATE_NOOP("JobUndoCommand", "Erase row %1")},
        {"^Update (\\d+) records?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Update %1 records")},
        {"^Clear (\\d+) records?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Clear %1 records")},
        {"^Import (\\d+) records?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Import %1 records")},
        {"^Compute coordinates: (\\d+) points?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Compute coordinates: %1 points")},
        {"^Download (\\d+) measurement records?$",
         QT_TRANSLATE_NOOP("JobUndoCommand", "Download %1 measurement records")},
        {"^Download (\\d+) records?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Download %1 records")},
        {"^Download (\\d+) lines?$", QT_TRANSLATE_NOOP("JobUndoCommand", "Download %1 lines")},
    };
    // Latin-1 maps each byte to one character, so the English name is never rejected as bad
    // encoding.
    const QString english = QString::fromLatin1(text.c_str());
    for (const auto& step : kSteps) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(step.pattern)).match(english);
        if (!m.hasMatch()) continue;
        const QString shown = QCoreApplication::translate("JobUndoCommand", step.shown);
        // Without a translation the English text returns as it was, which keeps a singular such as
        // "Import 1 record" instead of turning it into "Import 1 records".
        if (shown == QLatin1String(step.shown)) return english;
        QString out = shown;
        // Captures fill the placeholders in order: "Edit N of row 12" gives %1 = "N" and %2 =
        // "12".
        for (int k = 1; k <= m.lastCapturedIndex(); ++k) out = out.arg(m.captured(k));
        return out;
    }
    return english;
}

}  // namespace

JobUndoCommand::JobUndoCommand(JobDocument& doc, std::unique_ptr<JobCommand> command, JobCursor before,
                               std::function<void(JobCursor)> restore)
    : m_doc(doc), m_command(std::move(command)), m_before(before), m_after(before),
      m_restore(std::move(restore)) {}

void JobUndoCommand::SyncFromCommand() {
    setText(StepText(m_command->Text()));
    setObsolete(m_command->Obsolete());
}

void JobUndoCommand::redo() {
    m_command->Redo(m_doc);
    SyncFromCommand();
    // The first redo is the push itself, and the window places the cursor then. The follow-up is
    // cleared so it can never run twice.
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
    // QUndoStack offers a merge only between commands with the same id other than -1. The job
    // command decides the rest; syncing afterwards lets a merged step that changes nothing turn
    // obsolete.
    if (!next || !m_command->MergeWith(*next->m_command)) return false;
    SyncFromCommand();
    return true;
}
