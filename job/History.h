// JobHistory: the undo history of one job document. Every edit the user may
// take back is a step here (records/JobDocument.h makes them as
// JobCommands); the history runs them, takes them back and runs them again,
// merges typing in one cell into one step, and keeps the saved point. The
// job is modified exactly when the history stands away from its saved
// point: the history is the only thing that says whether a job is modified.
//
// A front end adapts it: the window's Edit menu shows CanUndo()/UndoText()
// and calls Undo()/Redo(); the window hands in where its cursor is, so each
// step can put the cursor back where the step was made (Place).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/JobDocument.h"

class JobHistory {
public:
    // Steps kept: the oldest go when more are made.
    static constexpr int kDefaultLimit = 100;

    // Where the user was when a step was made or after it (the window's
    // cursor cell: column 0..4, record row from 1).
    struct Place {
        int col = 0;
        int row = 1;
        bool operator==(const Place& o) const { return col == o.col && row == o.row; }
    };

    explicit JobHistory(JobDocument& doc, int limit = kDefaultLimit);
    JobHistory(const JobHistory&) = delete;
    JobHistory& operator=(const JobHistory&) = delete;

    // `current` tells where the user is now; `restore` puts the user back
    // there after every undo and every redo (none given: places are not
    // kept).
    void SetPlaces(std::function<Place()> current, std::function<void(Place)> restore);
    // Told after every change of the history (a step made, undone, redone,
    // merged, the history cleared, the saved point moved).
    void SetListener(std::function<void()> changed) { m_changed = std::move(changed); }

    // Runs `command` and keeps it as the newest step; the steps that were
    // undone are gone. `followUp` runs right after the command's first run
    // (views, totals, where the cursor goes); the place it leaves is where
    // a redo puts the user. An edit of the same cell in the same stay of
    // the cursor merges into the newest step, unless that step is the saved
    // point; a step that changes nothing is dropped.
    void Do(std::unique_ptr<JobCommand> command, const std::function<void()>& followUp = {});

    bool CanUndo() const { return m_index > 0; }
    bool CanRedo() const { return m_index < m_steps.size(); }
    // What Undo / Redo would take back or do again: "Erase row 12"; "" when
    // there is nothing.
    std::string UndoText() const;
    std::string RedoText() const;
    // Takes the newest step back / does the next undone step again; false
    // when there is none.
    bool Undo();
    bool Redo();
    // The steps kept (undone ones included).
    std::size_t Count() const { return m_steps.size(); }

    // A new history at its saved point (New, Open): nothing to undo, not
    // modified.
    void Clear();
    // The job as it now stands is what is on the disk (Save, Save As).
    void SetSavedPoint();
    // No step leads back to what is on the disk any more: modified until
    // the next save.
    void ForgetSavedPoint();
    // Whether the job differs from what was last opened or saved.
    bool Modified() const { return !m_saved || *m_saved != m_index; }

private:
    struct Step {
        std::unique_ptr<JobCommand> command;
        Place before, after;
        bool obsolete = false;
    };
    Place Here() const;
    void Changed();

    JobDocument& m_doc;
    std::size_t m_limit;
    std::vector<Step> m_steps;
    std::size_t m_index = 0;  // steps done: the next undo takes m_steps[m_index - 1]
    // The index the saved job stands at; none when that state was dropped.
    std::optional<std::size_t> m_saved = std::size_t{0};
    std::function<Place()> m_current;
    std::function<void(Place)> m_restore;
    std::function<void()> m_changed;
};
