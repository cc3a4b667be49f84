/*
 * Keeps a vector of steps, an index that splits done steps from undone ones, and an optional saved
 * index. Do, Undo and Redo move the index and truncate, merge or erase steps, and they keep the
 * saved index in line with each of these moves; the listener is called after every change.
 * Modified compares the saved index with the current one, so the saved index is reset whenever the
 * state it named is erased.
 */
#include "job/History.h"

#include <utility>

// A limit of zero or less falls back to kDefaultLimit.
JobHistory::JobHistory(JobDocument& doc, int limit)
    : m_doc(doc), m_limit(static_cast<std::size_t>(limit > 0 ? limit : kDefaultLimit)) {}

void JobHistory::SetPlaces(std::function<Place()> current, std::function<void(Place)> restore) {
    m_current = std::move(current);
    m_restore = std::move(restore);
}

// Without a place callback, every step records the default place.
JobHistory::Place JobHistory::Here() const { return m_current ? m_current() : Place(); }

void JobHistory::Changed() {
    if (m_changed) m_changed();
}

void JobHistory::Do(std::unique_ptr<JobCommand> command, const std::function<void()>& followUp) {
    if (!command) return;
    Step step;
    // The place before is taken before the command runs; the place after is taken once followUp
    // has moved the cursor.
    step.before = Here();
    command->Redo(m_doc);
    // Whether the command changed nothing is asked right after its run, before followUp.
    step.obsolete = command->Obsolete();
    if (followUp) followUp();
    step.after = Here();
    step.command = std::move(command);

    // The steps undone are gone; so is a saved point among them.
    const bool droppedUndone = m_steps.size() > m_index;
    m_steps.resize(m_index);
    // A saved index past the cut names a dropped state, so the job stays modified until the next
    // save.
    if (m_saved && *m_saved > m_index) m_saved.reset();

    // Typing on in the same cell: the newest step takes the edit, unless
    // the job was saved right after it (the saved state must stay one undo
    // away).
    if (m_index > 0 && (!m_saved || *m_saved != m_index)) {
        Step& top = m_steps[m_index - 1];
        const int id = top.command->Id();
        // An Id of -1 never merges.
        if (id != -1 && id == step.command->Id() && top.command->MergeWith(*step.command)) {
            top.obsolete = top.command->Obsolete();
            if (top.obsolete) {
                // The merged edits give the cell back its old text: no step.
                m_steps.pop_back();
                --m_index;
            }
            Changed();
            return;
        }
    }
    if (step.obsolete) {
        // A step that changes nothing is not kept; the listener hears of it only if undone steps
        // were dropped.
        if (droppedUndone) Changed();
        return;
    }
    m_steps.push_back(std::move(step));
    if (m_steps.size() > m_limit) {
        const std::size_t drop = m_steps.size() - m_limit;
        m_steps.erase(m_steps.begin(), m_steps.begin() + static_cast<std::ptrdiff_t>(drop));
        if (m_saved) {
            // Trimming shifts the saved index down: with 101 steps and a limit of 100, a saved
            // index of 5 becomes 4, and a saved index of 0 is reset because its state was the one
            // removed.
            if (*m_saved < drop) m_saved.reset();
            else *m_saved -= drop;
        }
    }
    m_index = m_steps.size();
    Changed();
}

std::string JobHistory::UndoText() const { return CanUndo() ? m_steps[m_index - 1].command->Text() : std::string(); }

std::string JobHistory::RedoText() const { return CanRedo() ? m_steps[m_index].command->Text() : std::string(); }

bool JobHistory::Undo() {
    if (!CanUndo()) return false;
    const std::size_t at = m_index - 1;
    Step& step = m_steps[at];
    if (!step.obsolete) {
        step.command->Undo(m_doc);
        if (m_restore) m_restore(step.before);
    }
    // A step marked obsolete is removed rather than left for redo.
    if (step.obsolete) {
        m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(at));
        if (m_saved && *m_saved > at) m_saved.reset();
    }
    m_index = at;
    Changed();
    return true;
}

bool JobHistory::Redo() {
    if (!CanRedo()) return false;
    const std::size_t at = m_index;
    Step& step = m_steps[at];
    if (!step.obsolete) {
        step.command->Redo(m_doc);
        step.obsolete = step.command->Obsolete();
        if (m_restore) m_restore(step.after);
    }
    if (step.obsolete) {
        // Done again, the step turned out to change nothing: it goes.
        m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(at));
        if (m_saved && *m_saved > at) m_saved.reset();
    } else {
        // Only a step that still changes something moves the index; an erased step leaves it, so
        // the next undone step moves into its place.
        m_index = at + 1;
    }
    Changed();
    return true;
}

void JobHistory::Clear() {
    m_steps.clear();
    m_index = 0;
    // Zero rather than empty: a fresh history stands at its saved point.
    m_saved = 0;
    Changed();
}

void JobHistory::SetSavedPoint() {
    m_saved = m_index;
    Changed();
}

void JobHistory::ForgetSavedPoint() {
    m_saved.reset();
    Changed();
}
