// Main window start-up, views, hints and the idle recount.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "app/Prompter.h"
#include "app/rivare_main.h"

TEST(MainWindow, StartsWithTheUntitledFirstJob) {
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Job1--TS Coord. data file"));
    EXPECT_EQ(form.JobName, "Job1");
    EXPECT_EQ(form.Untitled, 1);
    EXPECT_EQ(form.CoordMode, 1);
    EXPECT_EQ(form.RowCount(), 3001);
    EXPECT_EQ(form.StatusPanelText(1), QStringLiteral("Total:"));
    EXPECT_EQ(form.StatusPanelText(2), QStringLiteral("Row:"));
    EXPECT_EQ(form.Cell(0, 0), "        PT");
    EXPECT_EQ(form.Cell(4, 0), "      CODE");
    EXPECT_FALSE(form.Modified());
}
