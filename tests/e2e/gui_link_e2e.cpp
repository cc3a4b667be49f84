// The GUI's Download and Upload commands end to end, offscreen: the main
// window, the transfer dialog and the settings dialog against tslink-sim on a
// pseudo-terminal. The settings dialog is closed with its close box after
// Commpara names the pseudo-terminal; message boxes are answered by the
// scripted prompter; pauses go to a recording sleeper.
#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/sim_process.h"

#include <QApplication>
#include <QProgressBar>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QTreeWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "records/qt/Prompter.h"
#include "app/rivare_main.h"
#include "app/UserPrefs.h"
#include "interchange/Settings.h"
#include "interchange/qt/AppSettings.h"
#include "link/Sleeper.h"
#include "link/qt/ComPort.h"
#include "link/qt/Unit3.h"
#include "link/qt/trans.h"
#include "link/qt/RecoverDialog.h"
#include "link/DownloadJournal.h"
#include "records/JobText.h"
#include "records/CoordLine.h"

namespace {

using e2e::ReadFile;
using e2e::Sim;
using e2e::TempDir;

// Every fixture path hangs off the data folder given at build time by TSLINK_TEST_DATA; the link
// tests' own files sit in its "link" subfolder.
const std::string kData = TSLINK_TEST_DATA;
const std::string kLinkData = kData + "/link";

// Records each pause the transfer code asks for instead of sleeping, so tests run at full speed
// and can still check the pauses, such as FormClose's 2000 ms one.
class NoPauses : public Sleeper {
public:
    std::vector<int> pauses;
    void Sleep(int ms) override { pauses.push_back(ms); }
};

// Acts on the settings dialog as soon as it is up (default: its close box).
class SettingsAnswer {
public:
    // Polls every 5 ms for the settings dialog as the active modal widget. It must be built before
    // the menu click, because that click blocks in the dialogs' own event loops and this timer
    // fires inside them. By default the dialog is dismissed with close(), its close box, not OK.
    explicit SettingsAnswer(std::function<void(TForm3&)> act = [](TForm3& d) { d.close(); })
        : act_(std::move(act)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<TForm3*>(QApplication::activeModalWidget())) {
                // The same dialog stays active across many ticks; without this guard act_ would
                // run on each tick and seen would count one dialog many times.
                if (d == last_) return;
                last_ = d;
                // seen counts distinct settings dialogs; seenCaption keeps the radio group's
                // title, "Convert coord.unit to" for a download and "... from" for an upload.
                ++seen;
                seenCaption = d->RadioGroup1->title();
                act_(*d);
            }
        });
        timer_.start();
    }
    int seen = 0;
    QString seenCaption;

private:
    std::function<void(TForm3&)> act_;
    QTimer timer_;
    TForm3* last_ = nullptr;
};

// Every download keeps a journal: each rig has a data folder of its own.
struct DataHome {
    // Points XDG_DATA_HOME at the rig's own folder for the rig's lifetime, so journals land under
    // dir/data. The old value is kept and restored, or the variable is unset if it was absent.
    explicit DataHome(const std::string& path) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved = old, had = true;
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~DataHome() {
        if (had) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }
    std::string saved;
    bool had = false;
};

// Member order matters: dir is built first because dataHome uses it, prompter before the
// ScopedPrompter that installs it, and form last so the window is made after the environment is
// set and is destroyed first. The constructor points the settings file and the sleeper at the rig,
// and the destructor undoes both while form still exists.
struct Rig {
    TempDir dir;
    DataHome dataHome{dir / "data"};
    ScriptedPrompter prompter;
    ScopedPrompter scoped{&prompter};
    NoPauses sleeper;
    TForm1 form;
    Rig() {
        SetAppSettingsPath(dir / "Commpara");
        TForm2::SetSleeper(&sleeper);
    }
    ~Rig() {
        TForm2::SetSleeper(nullptr);
        SetAppSettingsPath("");
    }
    // XDG_DATA_HOME is dir/data, so the journals kept by downloads sit in its tslink/downloads
    // folder.
    std::string JournalFolder() const { return dir / "data/tslink/downloads"; }
    // Writes the port section of the rig's Commpara file, which the settings dialog then shows. An
    // ASSERT here only leaves this helper, not the calling test.
    void NamePort(const std::string& device, BaudRate rate = BaudRate::Br9600) {
        PortSettings s;
        s.port = device;
        s.baudRate = rate;
        std::string error;
        ASSERT_TRUE(StorePortSettings(dir / "Commpara", s, error)) << error;
    }
};

std::vector<std::string> FileLines(const std::string& path) { return SplitTextLines(ReadFile(path)); }

// The temporary stream is flushed and closed at the end of the statement; binary mode keeps CR LF
// line ends as given.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One fresh rig and instrument per unit: 0 gives the metre file, 1 international feet and 2 US
// feet, all from the same job.BDT.
TEST(LinkGuiE2E, DownloadCoordinatesInEachUnit) {
    const struct {
        int unit;
        std::string expected;
    } cases[] = {
        {0, kLinkData + "/job.down_m.BDT"},
        {1, kLinkData + "/job.down_ft_intl.BDT"},
        {2, kLinkData + "/job.down_ft_us.BDT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        Rig rig;
        // The sim plays an instrument that sends job.BDT over a pseudo-terminal; an empty device
        // name means it did not start.
        Sim sim(rig.dir, {"download", kLinkData + "/job.BDT"});
        ASSERT_FALSE(sim.device.empty());
        rig.NamePort(sim.device);
        rig.form.Doc().SetCoordUnit(c.unit);
        SettingsAnswer closeBox;
        // Returns only when the transfer is over, with the settings and transfer dialogs having
        // run their own loops in between.
        rig.form.MenuReceiveClick();
        EXPECT_EQ(sim.Wait(), 0) << sim.Log();
        // Exactly one settings dialog, titled for a download, before the transfer.
        EXPECT_EQ(closeBox.seen, 1);
        EXPECT_EQ(closeBox.seenCaption, QStringLiteral("Convert coord.unit to"));
        EXPECT_EQ(rig.form.Doc().Lines(), FileLines(c.expected));
        EXPECT_EQ(rig.form.Doc().CoordMode(), 1);
        // job.BDT holds four points; the status bar's second panel reports them.
        EXPECT_EQ(rig.form.StatusPanelText(1), QStringLiteral("Total:4"));
        EXPECT_EQ(rig.form.Cell(0, 1), "P1");
        EXPECT_EQ(rig.form.Row(), 1);
        EXPECT_EQ(rig.form.Col(), 0);
        EXPECT_TRUE(rig.form.Modified()) << "downloaded points are unsaved work";
        EXPECT_TRUE(rig.prompter.messages.empty());
        // FormClose's pause after the end.
        ASSERT_FALSE(rig.sleeper.pauses.empty());
        // The pause checked here is the last one, so any earlier pauses do not matter.
        EXPECT_EQ(rig.sleeper.pauses.back(), 2000);
    }
}

// A measurement file comes back as a raw stream byte for byte, with raw mode on and coordinate
// mode off. Its listing matches the reference text, and the title names the job as a measurement
// data file.
TEST(LinkGuiE2E, DownloadMeasurementFileByteForByte) {
    Rig rig;
    Sim sim(rig.dir, {"download", kData + "/raw_sample.TSM"});
    ASSERT_FALSE(sim.device.empty());
    rig.NamePort(sim.device);
    SettingsAnswer closeBox;
    rig.form.MenuReceiveClick();
    EXPECT_EQ(sim.Wait(), 0) << sim.Log();
    EXPECT_EQ(rig.form.Doc().RawStream(), ReadFile(kData + "/raw_sample.TSM"));
    EXPECT_EQ(rig.form.Doc().CoordMode(), 0);
    EXPECT_EQ(rig.form.Doc().RawMode(), 1);
    EXPECT_EQ(rig.form.Doc().Lines(), FileLines(kData + "/raw_sample.list.txt"));
    EXPECT_TRUE(rig.form.Modified());
    EXPECT_EQ(rig.form.windowTitle(), QStringLiteral("Job1--TS Meas. Data File"));
}

// The same job uploaded in the default binary form and in text form. In the text case the sim
// corrupts echoes with probability 0.4 from seed 9, so lines are resent; the file the sim writes
// must still equal the reference.
TEST(LinkGuiE2E, UploadInBothForms) {
    const struct {
        std::vector<std::string> sim;
        std::string expected;
    } cases[] = {
        {{}, kLinkData + "/job.up_binary.BDT"},
        {{"--form", "text", "--faults", "0.4", "--seed", "9"}, kLinkData + "/job.up_text.BDT"},
    };
    for (const auto& c : cases) {
        Rig rig;
        // The sim writes what it receives to got.BDT, compared afterwards with the expected file.
        std::vector<std::string> args = {"upload", "-o", rig.dir / "got.BDT"};
        args.insert(args.end(), c.sim.begin(), c.sim.end());
        Sim sim(rig.dir, args);
        ASSERT_FALSE(sim.device.empty());
        rig.NamePort(sim.device, BaudRate::Br19200);
        // The lines are put into the table before sending, so the upload works from the grid as a
        // user would leave it.
        rig.form.Doc().SetLines(FileLines(kLinkData + "/job.BDT"));
        rig.form.LinesToTable();
        SettingsAnswer closeBox;
        rig.form.Menu_SendClick();
        EXPECT_EQ(sim.Wait(), 0) << sim.Log();
        // For an upload the dialog's radio group reads "from" instead of "to".
        EXPECT_EQ(closeBox.seenCaption, QStringLiteral("Convert coord.unit from"));
        EXPECT_EQ(ReadFile(rig.dir / "got.BDT"), ReadFile(c.expected));
        EXPECT_EQ(rig.form.Doc().CoordMode(), 1);
        EXPECT_TRUE(rig.prompter.messages.empty());
    }
}

// The upload dialog's progress bar counts the lines acknowledged out of the
// lines to send, once each even when echoes go wrong and lines are resent.
TEST(LinkGuiE2E, UploadProgressCountsAcknowledgedLines) {
    Rig rig;
    Sim sim(rig.dir, {"upload", "-o", rig.dir / "got.BDT", "--faults", "0.4", "--seed", "3"});
    ASSERT_FALSE(sim.device.empty());
    rig.NamePort(sim.device, BaudRate::Br19200);
    rig.form.Doc().SetLines(FileLines(kLinkData + "/job.BDT"));
    rig.form.LinesToTable();
    int maximum = -1;
    std::vector<int> values;
    SettingsAnswer closeBox([&](TForm3& d) {
        // qobject_cast gives null if the parent is not the transfer dialog; the dialog is closed
        // either way, so the transfer still goes on.
        auto* transfer = qobject_cast<TForm2*>(d.parentWidget());
        if (transfer && transfer->ProgressBar1) {
            maximum = transfer->ProgressBar1->maximum();
            QObject::connect(transfer->ProgressBar1, &QProgressBar::valueChanged,
                             [&](int v) { values.push_back(v); });
        }
        d.close();
    });
    rig.form.Menu_SendClick();
    EXPECT_EQ(sim.Wait(), 0) << sim.Log();
    // Four lines to send give maximum 4. With faults from seed 3 forcing resends, the values must
    // still rise 1, 2, 3, 4 with no repeats.
    EXPECT_EQ(maximum, 4);
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4}));
}

TEST(LinkGuiE2E, UploadRefusedBeforeAnythingOpens) {
    Rig rig;
    rig.form.Doc().SetLines({MakeCoordLine("P1", "", "1", "2", "3"), MakeCoordLine("FAR", "", "10000000", "2", "3"),
                             MakeCoordLine("EXP", "", "1", "2", "1e3")});
    rig.form.LinesToTable();
    SettingsAnswer closeBox;
    rig.form.Menu_SendClick();
    EXPECT_EQ(closeBox.seen, 0);
    // One warning lists every bad line, each on a line of its own, framed by newlines in the text.
    ASSERT_EQ(rig.prompter.messages.size(), 1u);
    EXPECT_EQ(rig.prompter.messages[0].caption, QStringLiteral("Warning"));
    const QString& text = rig.prompter.messages[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("\nline 2 (FAR), N \"10000000\": outside the range\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nline 3 (EXP), Z \"1e3\": not a plain decimal number\n"))) << text.toStdString();
}

// ForgetSavedPoint makes the one-point job count as unsaved, so the download first asks to save
// it; Cancel to that prompt must leave the job, its point and its job number as they were.
TEST(LinkGuiE2E, CancelledSavePromptStopsTheDownload) {
    Rig rig;
    rig.form.Doc().SetLines({MakeCoordLine("P1", "", "1", "2", "3")});
    rig.form.LinesToTable();
    rig.form.History().ForgetSavedPoint();
    rig.prompter.Answer(PromptAnswer::Cancel);
    SettingsAnswer closeBox;
    rig.form.MenuReceiveClick();
    EXPECT_EQ(closeBox.seen, 0) << "no transfer dialog opened";
    EXPECT_EQ(rig.prompter.messages.size(), 1u);
    EXPECT_EQ(rig.form.Cell(0, 1), "P1");
    EXPECT_TRUE(rig.form.Modified());
    EXPECT_EQ(rig.form.Doc().JobNumber(), 1);
}

// A port path that cannot exist: one message naming it, and the empty, unmodified job stays in
// coordinate mode.
TEST(LinkGuiE2E, PortThatWillNotOpenIsNamed) {
    Rig rig;
    rig.NamePort("/dev/tslink-no-such-port");
    rig.prompter.Answer(PromptAnswer::Ok);
    SettingsAnswer closeBox;
    rig.form.MenuReceiveClick();
    ASSERT_EQ(rig.prompter.messages.size(), 1u);
    EXPECT_TRUE(rig.prompter.messages[0].text.contains(QStringLiteral("/dev/tslink-no-such-port")));
    EXPECT_EQ(rig.form.Doc().CoordMode(), 1);
    EXPECT_TRUE(rig.form.Doc().Lines().empty());
    EXPECT_FALSE(rig.form.Modified());
}

// A download that receives nothing leaves the window's job as it was: a
// job opened from a file, or a changed job whose save prompt was answered
// No (its changes are not lost either). Nothing is sent on Cancel while
// waiting, and no journal is kept.
TEST(LinkGuiE2E, NothingReceivedKeepsTheJob) {
    // Run once with a job opened from a file, and once with that job changed and a No queued for
    // the save prompt the download raises.
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed job, No to the save prompt" : "job opened from a file");
        Rig rig;
        WriteFile(rig.dir / "site.BDT", ReadFile(kLinkData + "/job.BDT"));
        // The open-file prompt is answered with site.BDT, a copy of job.BDT in the rig's folder.
        rig.prompter.ChooseFile(QString::fromStdString(rig.dir / "site.BDT"));
        rig.form.MenuJobOpenClick();
        ASSERT_EQ(rig.form.Doc().JobName(), "site.BDT");
        if (changed) {
            rig.form.SetCell(0, 1, "CHANGED");
            ASSERT_TRUE(rig.form.Modified());
            rig.prompter.Answer(PromptAnswer::No);
        }
        // Snapshot the lines, first cell and title, so the job after the empty download can be
        // compared with the job before it.
        const std::vector<std::string> lines = rig.form.Doc().Lines();
        const std::string cell = rig.form.Cell(0, 1);
        const QString caption = rig.form.windowTitle();
        // An upload-mode sim never sends anything to a download; --verbose makes its log record
        // any byte the program sends, which is checked below.
        Sim sim(rig.dir, {"upload", "-o", rig.dir / "none.BDT", "--verbose"}); // says nothing to a download
        ASSERT_FALSE(sim.device.empty());
        rig.NamePort(sim.device);
        SettingsAnswer closeBox;
        // Ticks count only while the transfer dialog is active; on the fourth 50 ms tick, about
        // 200 ms in, its Button1 (Cancel) is clicked.
        QTimer cancel;
        cancel.setInterval(50);
        int ticks = 0;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<TForm2*>(QApplication::activeModalWidget())) {
                if (++ticks == 4) d->Button1->click();
            }
        });
        cancel.start();
        rig.form.MenuReceiveClick();
        // At least four ticks show the transfer dialog really was up and waiting when Cancel came.
        EXPECT_GE(ticks, 4);
        EXPECT_EQ(rig.form.Doc().Lines(), lines);
        EXPECT_EQ(rig.form.Cell(0, 1), cell);
        EXPECT_EQ(rig.form.windowTitle(), caption);
        EXPECT_EQ(rig.form.Doc().JobName(), "site.BDT");
        EXPECT_EQ(rig.form.Doc().JobNumber(), 1);
        EXPECT_EQ(rig.form.Modified(), changed);
        // The one message in the changed case is the save prompt answered No; an opened, unchanged
        // job raises none.
        EXPECT_EQ(rig.prompter.messages.size(), changed ? 1u : 0u);
        // The sim is stopped before its log is read.
        sim.Kill();
        EXPECT_EQ(sim.Log().find("program sent"), std::string::npos) << sim.Log();
        EXPECT_TRUE(ListJournals(rig.JournalFolder()).empty());
    }
}

// Picks the first journal in the recover dialog as soon as it is up.
class RecoverAnswer {
public:
    // Unlike SettingsAnswer there is no guard: each 5 ms tick while the recover dialog is active
    // records its row count and clicks OK. rows stays -1 if the dialog never came up.
    RecoverAnswer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<RecoverDialog*>(QApplication::activeModalWidget())) {
                rows = d->List1->topLevelItemCount();
                d->Buttons->button(QDialogButtonBox::Ok)->click();
            }
        });
        timer_.start();
    }
    int rows = -1;

private:
    QTimer timer_;
};

// File > Recover download... makes a journal into the job the download
// made, whoever made the journal: the window's own download (the same
// job), and tslink-cli's (Save As writes the bytes tslink-cli wrote).
TEST(LinkGuiE2E, RecoverDownloadMakesTheDownloadsJob) {
    {
        // The window's own download in US feet, then a new job set to metres; the recovered job
        // must bring back unit 2 from the journal, not the window's current unit.
        SCOPED_TRACE("a download of the window, in US feet");
        Rig rig;
        Sim sim(rig.dir, {"download", kLinkData + "/job.BDT"});
        ASSERT_FALSE(sim.device.empty());
        rig.NamePort(sim.device);
        rig.form.Doc().SetCoordUnit(2);
        SettingsAnswer closeBox;
        rig.form.MenuReceiveClick();
        const std::vector<std::string> downloaded = rig.form.Doc().Lines();
        ASSERT_EQ(downloaded, FileLines(kLinkData + "/job.down_ft_us.BDT"));
        ASSERT_EQ(ListJournals(rig.JournalFolder()).size(), 1u);
        rig.form.MenuJobNewClick();
        rig.prompter.Answer(PromptAnswer::No); // the downloaded job is not saved
        rig.form.Doc().SetCoordUnit(0);
        RecoverAnswer pick;
        rig.form.MenuJobRecoverClick();
        EXPECT_EQ(pick.rows, 1);
        EXPECT_EQ(rig.form.Doc().Lines(), downloaded);
        EXPECT_EQ(rig.form.Doc().CoordUnit(), 2) << "the download's unit";
        EXPECT_EQ(rig.form.StatusPanelText(1), QStringLiteral("Total:4"));
        EXPECT_TRUE(rig.form.Modified());
    }
    // tslink-cli downloads and writes the file and the journal. The window recovers that journal
    // and saves it with Save As, and the bytes must match what tslink-cli wrote. Filter 1 keeps
    // the measurement file, filter 2 asks for the listing.
    const struct {
        const char* legend;
        std::string instrument;
        const char* out;
        int filterIndex; // Save As file type: the first is the measurement file
    } cases[] = {
        {"coordinates from tslink-cli", kLinkData + "/job.BDT", "site.BDT", 1},
        {"raw records from tslink-cli", kData + "/raw_sample.TSM", "survey.TSM", 1},
        {"raw records from tslink-cli, as a listing", kData + "/raw_sample.TSM", "survey.TXT", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Rig rig;
        Sim sim(rig.dir, {"download", c.instrument});
        ASSERT_FALSE(sim.device.empty());
        // -q keeps the CLI quiet, -p is the sim's device and -o the file it writes. Its output
        // goes to files, and it must exit 0 within 60 s.
        pid_t pid = e2e::Spawn({TSLINK_CLI_PATH, "download", "-q", "-p", sim.device, "-o", rig.dir / c.out},
                               rig.dir / "cli.out", rig.dir / "cli.err");
        ASSERT_EQ(e2e::WaitExit(pid, 60000), 0) << ReadFile(rig.dir / "cli.err");
        RecoverAnswer pick;
        rig.form.MenuJobRecoverClick();
        ASSERT_EQ(pick.rows, 1);
        // The window's copy gets a "window-" prefix so it does not overwrite the CLI's file it is
        // compared with.
        rig.prompter.ChooseFile(QString::fromStdString(rig.dir / (std::string("window-") + c.out)), c.filterIndex);
        ASSERT_TRUE(rig.form.SaveAs());
        EXPECT_EQ(ReadFile(rig.dir / (std::string("window-") + c.out)), ReadFile(rig.dir / c.out));
    }
}

// A coordinate download longer than the table: the table keeps its 15999
// rows and the window says so, naming the journal that holds every point,
// and offers to save them all; the file then holds what tslink-cli writes.
TEST(LinkGuiE2E, DownloadPastTheTableLimitSaysWhereTheRestIs) {
    Rig rig;
    std::string job;
    // 21 points past the table limit; the message below shows 16020 sent and 15999 held.
    const int n = kMaxRecordRows + 21;
    for (int i = 1; i <= n; ++i)
        job += MakeCoordLine("P" + std::to_string(i), "", std::to_string(i) + ".250", "5.000", "1.000") + "\r\n";
    WriteFile(rig.dir / "instrument.BDT", job);
    Sim sim(rig.dir, {"download", rig.dir / "instrument.BDT"});
    ASSERT_FALSE(sim.device.empty());
    rig.NamePort(sim.device);
    // Yes accepts the offer to save every point, and all.BDT answers the save dialog that follows.
    rig.prompter.Answer(PromptAnswer::Yes);
    rig.prompter.ChooseFile(QString::fromStdString(rig.dir / "all.BDT"));
    SettingsAnswer closeBox;
    rig.form.MenuReceiveClick();
    EXPECT_EQ(sim.Wait(), 0) << sim.Log();
    EXPECT_EQ(rig.form.Doc().Lines().size(), static_cast<std::size_t>(kMaxRecordRows));
    EXPECT_EQ(rig.form.StatusPanelText(1), QStringLiteral("Total:15999"));
    ASSERT_EQ(rig.prompter.messages.size(), 1u);
    const std::vector<std::string> journals = ListJournals(rig.JournalFolder());
    ASSERT_EQ(journals.size(), 1u);
    const QString text = rig.prompter.messages[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("The instrument sent 16020 points; the table holds 15999"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(journals[0]))) << text.toStdString();
    // The saved file holds all 16020 points, byte for byte the instrument's file, not just the
    // rows the table kept.
    EXPECT_EQ(ReadFile(rig.dir / "all.BDT"), job);
    // The save dialog starts where the others do (never the program's
    // folder), and the folder chosen becomes the last one used.
    ASSERT_EQ(rig.prompter.saveRequests.size(), 1u);
    // The save dialog must not start in the program's folder, and the folder chosen becomes the
    // last folder used.
    EXPECT_NE(rig.prompter.saveRequests[0].initialDir, QCoreApplication::applicationDirPath());
    EXPECT_EQ(UserPrefs::LastFolder(), QString::fromStdString(rig.dir.path));
}

// The instrument stops right after 0xBB: the transfer sits in a block read
// whose limit is 23 s. The window goes on repainting and taking events all
// along (its event loop never waits long), and Cancel ends the transfer
// within half a second: the block is rejected, the record before it stays.
TEST(LinkGuiE2E, CancelDuringAStalledBlockReadAndTheWindowStaysLive) {
    Rig rig;
    // --stall-at 2 makes the sim stop sending mid-job, logging "stalled".
    Sim sim(rig.dir, {"download", kLinkData + "/job.BDT", "--stall-at", "2"});
    ASSERT_FALSE(sim.device.empty());
    rig.NamePort(sim.device);
    SettingsAnswer closeBox;
    using Clock = std::chrono::steady_clock;
    // lastTick starts at now so the first gap counts from the click; a default time point for
    // clicked or ended means that event never happened.
    Clock::time_point lastTick = Clock::now(), clicked{}, ended{};
    long longestGapMs = 0;
    TForm2* dialog = nullptr;
    QTimer watch;
    watch.setInterval(10);
    // Every 10 ms tick measures the gap since the last one; a long gap would mean the event loop
    // was blocked by the read.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longestGapMs = std::max<long>(
            longestGapMs, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTick).count()));
        lastTick = now;
        auto* d = qobject_cast<TForm2*>(QApplication::activeModalWidget());
        if (d && !dialog) {
            dialog = d;
            // The dialog closes once the worker is done (no pause here).
            QObject::connect(d, &QDialog::finished, [&] { ended = Clock::now(); });
        }
        // Once the sim logs "stalled", 30 more ticks, about 300 ms, pass before Cancel. settle is
        // static, so its count survives from one timer call to the next.
        if (d && clicked == Clock::time_point{} && sim.Log().find("stalled") != std::string::npos) {
            // Give the read time to start waiting, then Cancel.
            static int settle = 0;
            if (++settle == 30) {
                clicked = Clock::now();
                d->Button1->click();
            }
        }
    });
    watch.start();
    rig.form.MenuReceiveClick();
    ASSERT_NE(clicked, Clock::time_point{}) << "Cancel was never clicked: " << sim.Log();
    ASSERT_NE(ended, Clock::time_point{});
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - clicked).count(), 500);
    EXPECT_LT(longestGapMs, 250) << "the window's events waited";
    // Only the first record, the one before the rejected block, stays in the job.
    EXPECT_EQ(rig.form.Doc().Lines(), std::vector<std::string>{FileLines(kLinkData + "/job.down_m.BDT")[0]});
    // The sim exits 3 and logs the 0xFF the program sent when it stopped the transfer.
    EXPECT_EQ(sim.Wait(), 3) << "the instrument saw the program go: " << sim.Log();
    EXPECT_NE(sim.Log().find("the program sent 0xFF"), std::string::npos) << sim.Log();
}

// At 600 baud the records come slowly enough to click Cancel while Label3 reads 2. The job then
// keeps a leading run of the metre file: at least two records, fewer than all.
TEST(LinkGuiE2E, CancelMidDownloadKeepsTheRecordsTaken) {
    Rig rig;
    Sim sim(rig.dir, {"download", kLinkData + "/job.BDT", "--baud", "600"});
    ASSERT_FALSE(sim.device.empty());
    rig.NamePort(sim.device, BaudRate::Br600);
    SettingsAnswer closeBox;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<TForm2*>(QApplication::activeModalWidget()))
            if (d->Label3->text() == QStringLiteral("2")) d->Button1->click();
    });
    watch.start();
    rig.form.MenuReceiveClick();
    EXPECT_EQ(sim.Wait(), 3) << "the instrument saw the program stop: " << sim.Log();
    const std::vector<std::string> all = FileLines(kLinkData + "/job.down_m.BDT");
    ASSERT_GE(rig.form.Doc().Lines().size(), 2u);
    ASSERT_LT(rig.form.Doc().Lines().size(), all.size());
    EXPECT_EQ(rig.form.Doc().Lines(), std::vector<std::string>(all.begin(), all.begin() + rig.form.Doc().Lines().size()));
    EXPECT_EQ(rig.form.Doc().CoordMode(), 1);
    EXPECT_TRUE(rig.form.Modified());
}

// Kills the sim once Label3 reads 1. The label text is caught on finished, so it is the last
// message the dialog showed.
TEST(LinkGuiE2E, VanishedInstrumentIsACommunicationError) {
    // The instrument goes away in the middle of a slow download (as an
    // unplugged adapter does): "Communication error!", the two pauses, and
    // the records already taken stay in the job.
    Rig rig;
    Sim sim(rig.dir, {"download", kLinkData + "/job.BDT", "--baud", "600"});
    ASSERT_FALSE(sim.device.empty());
    rig.NamePort(sim.device, BaudRate::Br600);
    SettingsAnswer closeBox;
    QString lastLabel;
    TForm2* seen = nullptr;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<TForm2*>(QApplication::activeModalWidget())) {
            if (d != seen) {
                seen = d;
                // d is captured by value, and the label is read when the dialog finishes, after
                // the error text has been set.
                QObject::connect(d, &QDialog::finished, [&lastLabel, d] { lastLabel = d->Label1->text(); });
            }
            if (d->Label3->text() == QStringLiteral("1")) sim.Kill();
        }
    });
    watch.start();
    rig.form.MenuReceiveClick();
    EXPECT_EQ(lastLabel, QStringLiteral("Communication error!"));
    ASSERT_GE(rig.form.Doc().Lines().size(), 1u);
    EXPECT_EQ(rig.form.Doc().Lines()[0], FileLines(kLinkData + "/job.down_m.BDT")[0]);
    EXPECT_EQ(rig.form.Doc().CoordMode(), 1);
    // Exactly two 2000 ms pauses are asked for on this path.
    EXPECT_EQ(rig.sleeper.pauses, (std::vector<int>{2000, 2000}));
}

// The dialog's port on a pseudo-terminal, opened from its settings: a short
// block ends after the gap and is no line error; the far end going away is
// one, reported once.
TEST(LinkQtPort, ShortReadIsNoLineErrorButAVanishedDeviceIs) {
    // OpenRawPty puts the slave's name into the port's settings and returns the master end, which
    // plays the far end of the line.
    TComPort port;
    const int master = e2e::OpenRawPty(port.Settings.port);
    ASSERT_GE(master, 0);
    port.Settings.baudRate = BaudRate::Br19200;
    std::string error;
    ASSERT_TRUE(port.Open(error)) << error;
    ASSERT_EQ(::write(master, "0123456789", 10), 10);
    std::uint8_t buf[33];
    auto t0 = std::chrono::steady_clock::now();
    // The read asks for 33 bytes but gets the 10 sent: it returns after the inter-byte gap, at
    // least 190 ms and under 2 s, and this is no line error.
    EXPECT_EQ(port.Read(buf, sizeof buf), 10u);
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(190));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    std::string reason;
    EXPECT_FALSE(port.TakeLineError(reason));
    port.WriteByte(0xFF);
    char b = 0;
    ASSERT_EQ(::read(master, &b, 1), 1);
    // A byte written by the port arrives unchanged at the master.
    EXPECT_EQ(static_cast<unsigned char>(b), 0xFF);
    ::close(master);
    // With the master closed, up to 50 waits of 20 ms look for the line error; exactly one is
    // reported, and none after it.
    int lineErrors = 0;
    for (int i = 0; i < 50 && lineErrors == 0; ++i) {
        port.WaitForBytes(20);
        if (port.TakeLineError(reason)) ++lineErrors;
    }
    EXPECT_EQ(lineErrors, 1);
    EXPECT_FALSE(port.TakeLineError(reason));
}

// The port section's settings reach the line: 1.5 stop bits cannot be set
// on this system and the open says so, naming the port.
TEST(LinkQtPort, SettingsTheDriverCannotTakeAreNamed) {
    // Opening with 1.5 stop bits must fail, and the error names both the port and the setting.
    TComPort port;
    const int master = e2e::OpenRawPty(port.Settings.port);
    ASSERT_GE(master, 0);
    port.Settings.stopBits = StopBits::OnePointFive;
    std::string error;
    EXPECT_FALSE(port.Open(error));
    EXPECT_NE(error.find(port.Settings.port), std::string::npos) << error;
    EXPECT_NE(error.find("1.5 stop bits"), std::string::npos) << error;
    ::close(master);
}

// Stored 4800 baud and a port the system lacks, and unit 2. The true argument titles the radio
// group "from". Building the dialog already applies the stored port to port.Settings.
TEST(LinkSettingsDialog, PresetsAppliesAndStores) {
    Rig rig;
    TComPort port;
    PortSettings s;
    s.port = "ttyNOPE9";
    s.baudRate = BaudRate::Br4800;
    std::string error;
    ASSERT_TRUE(StorePortSettings(rig.dir / "Commpara", s, error));
    rig.form.Doc().SetCoordUnit(2);
    TForm3 dlg(port, rig.form.Doc(), true, rig.dir / "Commpara");
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(dlg.RadioGroup1->title(), QStringLiteral("Convert coord.unit from"));
    EXPECT_EQ(dlg.ComboBox2->currentText(), QStringLiteral("4800"));
    EXPECT_EQ(dlg.ComboBox1->currentIndex(), -1) << "a port the system lacks is not in the list";
    EXPECT_EQ(dlg.ComboBox1->currentText(), QStringLiteral("ttyNOPE9")) << "but it is the port in the field";
    EXPECT_EQ(dlg.RadioIndex(), 2);
    EXPECT_EQ(port.Settings.port, "ttyNOPE9");
    // OK with the field emptied: an error, nothing applied or stored.
    dlg.ComboBox1->setEditText(QStringLiteral("  "));
    dlg.RadioItems[0]->setChecked(true);
    rig.prompter.Answer(PromptAnswer::Ok);
    dlg.BitBtn1Click();
    EXPECT_EQ(rig.form.Doc().CoordUnit(), 2);
    ASSERT_EQ(rig.prompter.messages.size(), 1u);
    EXPECT_EQ(rig.prompter.messages[0].text, QStringLiteral("No serial port is selected."));
}

// First without a settings file: the field is editable and empty. Then each typed path is taken
// verbatim, stored, and shown by the next dialog.
TEST(LinkSettingsDialog, AnyTypedPortIsTakenAndStored) {
    Rig rig;
    {
        // No settings file: the design port COM1, which Linux lacks, is not
        // offered; the field is empty.
        TComPort port;
        TForm3 dlg(port, rig.form.Doc(), false, rig.dir / "Commpara");
        EXPECT_TRUE(dlg.ComboBox1->isEditable());
        EXPECT_EQ(dlg.ComboBox1->currentText(), QString());
    }
    const char* typed[] = {"/dev/pts/77", "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0", "rfcomm0"};
    for (const char* path : typed) {
        TComPort port;
        TForm3 dlg(port, rig.form.Doc(), false, rig.dir / "Commpara");
        // selectAll then insert replaces the field's text the way typing would.
        dlg.ComboBox1->lineEdit()->selectAll();
        dlg.ComboBox1->lineEdit()->insert(QString::fromLatin1(path));  // as typed
        dlg.BitBtn1Click();
        EXPECT_EQ(port.Settings.port, path);
        PortSettings loaded;
        std::string error;
        ASSERT_TRUE(LoadPortSettings(rig.dir / "Commpara", loaded, error)) << error;
        EXPECT_EQ(loaded.port, path);
        // The next dialog shows it again.
        TComPort next;
        TForm3 again(next, rig.form.Doc(), false, rig.dir / "Commpara");
        EXPECT_EQ(again.ComboBox1->currentText(), QString::fromLatin1(path));
    }
    EXPECT_TRUE(rig.prompter.messages.empty());
}

// The settings path goes through an ordinary file, so the store cannot succeed. The unit, port and
// baud are still applied, with baud index 5 giving 19200, and the failure is reported once.
TEST(LinkSettingsDialog, UnitAppliedEvenWhenTheStoreFails) {
    Rig rig;
    // A settings path whose folder is a file: the store cannot succeed.
    std::ofstream(rig.dir / "file") << "x";
    TComPort port;
    TForm3 dlg(port, rig.form.Doc(), false, rig.dir / "file/Commpara");
    dlg.ComboBox1->addItem(QStringLiteral("ttyFAKE0"));
    dlg.ComboBox1->setCurrentIndex(dlg.ComboBox1->count() - 1);
    dlg.ComboBox2->setCurrentIndex(5);
    dlg.RadioItems[1]->setChecked(true);
    rig.prompter.Answer(PromptAnswer::Ok);
    dlg.BitBtn1Click();
    EXPECT_EQ(rig.form.Doc().CoordUnit(), 1);
    EXPECT_EQ(port.Settings.port, "ttyFAKE0");
    EXPECT_EQ(port.Settings.baudRate, BaudRate::Br19200);
    ASSERT_EQ(rig.prompter.messages.size(), 1u);
    EXPECT_TRUE(rig.prompter.messages[0].text.contains(QStringLiteral("Failed to store settings")));
}

// With false the group reads "to" and the baud defaults to 9600. Index 1 is 1200, and OK writes
// the port section read back below.
TEST(LinkSettingsDialog, OkRewritesThePortSection) {
    Rig rig;
    TComPort port;
    TForm3 dlg(port, rig.form.Doc(), false, rig.dir / "Commpara");
    EXPECT_EQ(dlg.RadioGroup1->title(), QStringLiteral("Convert coord.unit to"));
    EXPECT_EQ(dlg.ComboBox2->currentText(), QStringLiteral("9600"));
    dlg.ComboBox1->addItem(QStringLiteral("ttyUSB7"));
    dlg.ComboBox1->setCurrentIndex(dlg.ComboBox1->count() - 1);
    dlg.ComboBox2->setCurrentIndex(1);
    dlg.RadioItems[2]->setChecked(true);
    dlg.BitBtn1Click();
    EXPECT_EQ(rig.form.Doc().CoordUnit(), 2);
    PortSettings loaded;
    std::string error;
    ASSERT_TRUE(LoadPortSettings(rig.dir / "Commpara", loaded, error));
    EXPECT_EQ(loaded.port, "ttyUSB7");
    EXPECT_EQ(loaded.baudRate, BaudRate::Br1200);
    EXPECT_TRUE(rig.prompter.messages.empty());
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen by default, unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's per-user memory stays out of the user's own folder.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    // Set after QApplication, which on Unix takes the locale from the environment; with C
    // numerics, decimals use a point whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
