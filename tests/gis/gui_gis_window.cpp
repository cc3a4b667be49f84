// File > Export and File > Import of the main window with the GIS module
// loaded, driven offscreen: the GIS formats are offered after the built-in
// ones, ask for the coordinate system, and write what tslink-cli writes for
// the same job; a GIS file imports with the layer chosen, and a refused
// feature is named in the import's error.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <sys/stat.h>

#include "app/rivare_main.h"
#include "interchange/qt/AppSettings.h"
#include "interchange/qt/GisCrsDialog.h"
#include "records/qt/Prompter.h"
#include "tests/gis/gis_test_support.h"

namespace {

using namespace gistest;

class GisWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        UseBuiltGisModule();
        SetAppSettingsPath(dir / "Commpara");
    }
    void TearDown() override {
        SetAppSettingsPath("");
        qunsetenv("XDG_CONFIG_HOME");
    }
    QString Q(const std::string& name) const { return QString::fromStdString(dir / name); }

    QTemporaryDir config;
    TempDir dir;
};

// Answers the next coordinate system dialog once it is shown: `act` sees
// it and decides (accept or reject); what it saw is kept for the test.
// Waiting ends with the CrsDialogSeen, shown or not.
struct CrsDialogSeen {
    explicit CrsDialogSeen(const std::function<void(GisCrsDialog&)>& act) {
        QObject::connect(&timer, &QTimer::timeout, [this, act]() {
            auto* d = qobject_cast<GisCrsDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            timer.stop();
            shown = true;
            title = d->windowTitle();
            if (d->LayerBox)
                for (int i = 1; i < d->LayerBox->count(); ++i) layers << d->LayerBox->itemText(i);
            act(*d);
        });
        timer.start(10);
    }
    bool shown = false;
    QString title;
    QStringList layers; // the layer choice, when offered
    QTimer timer;
};

void Choose(GisCrsDialog& d, const QString& search) {
    d.SearchBox->setText(search);
    d.Buttons->button(QDialogButtonBox::Ok)->click();
}

const std::vector<RecordRow> kRows = {
    {"P1", "4500000.125", "500000.250", "12.500", "TREE"},
    {"P2", "4500010.000", "500020.000", "13.000", ""},
    {"P3", "4500020.500", "500005.750", "11.125", "WALL"},
};

// One record typed into the window's first row.
void TypeRecord(TForm1& form, const std::string& pt) {
    form.SetCell(0, 1, pt);
    form.SetCell(1, 1, "1");
    form.SetCell(2, 1, "2");
}

// The job opened in the window, as the user opens it from a file.
void OpenJob(TForm1& form, const std::string& path) { form.StartUp({QString::fromStdString(path)}, false); }

} // namespace

TEST_F(GisWindowTest, ExportOffersGisFormatsAndWritesTheBytesTheCliWrites) {
    const std::string job = (dir / "site.BDT");
    WriteFile(job, JobBytes(kRows));
    // The CLI's path: the job file through the format table.
    const Exported cli = ExportJobFile("geojson", "EPSG:32633", job, (dir / "cli.geojson"));
    ASSERT_TRUE(cli.ok) << cli.error;

    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    OpenJob(form, job);
    prompter.ChooseFile(Q("win.geojson"), 8);
    CrsDialogSeen seen([](GisCrsDialog& d) { Choose(d, "EPSG:32633"); });
    form.MenuJobExportClick();
    ASSERT_EQ(prompter.saveRequests.size(), 1u);
    EXPECT_EQ(prompter.saveRequests[0].filter.toStdString(),
              "Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV|"
              "AutoCAD DXF File(*.DXF)|*.DXF|Format defined by user(User's)|*.dat|"
              "CSV File with header PT,CODE,N,E,Z(*.csv)|*.csv|GeoPackage(*.gpkg)|*.gpkg|"
              "ESRI Shapefile(*.shp)|*.shp|GeoJSON(*.geojson)|*.geojson|KML (WGS 84)(*.kml)|*.kml|"
              "GPX waypoints (WGS 84)(*.gpx)|*.gpx");
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Export GeoJSON: coordinate system");
    EXPECT_EQ(ReadFile((dir / "win.geojson")), ReadFile((dir / "cli.geojson")));
    EXPECT_NE(ReadFile((dir / "win.geojson")).find("\"name\": \"site\""), std::string::npos)
        << "the layer is named after the job";
    EXPECT_EQ(prompter.unexpected, 0);
}

TEST_F(GisWindowTest, KmlAsksForASystemAndCancelWritesNothing) {
    const std::string job = (dir / "site.BDT");
    WriteFile(job, JobBytes(kRows));
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    OpenJob(form, job);

    // The row "local: site coordinates ..." is not offered: nothing is
    // found for its words and OK stays disabled; Cancel.
    bool okWithLocal = true;
    CrsDialogSeen seen([&okWithLocal](GisCrsDialog& d) {
        d.SearchBox->setText("local: site");
        okWithLocal = d.Buttons->button(QDialogButtonBox::Ok)->isEnabled();
        d.reject();
    });
    prompter.ChooseFile(Q("win.kml"), 9);
    form.MenuJobExportClick();
    EXPECT_TRUE(seen.shown);
    EXPECT_FALSE(okWithLocal);
    EXPECT_FALSE(Exists((dir / "win.kml")));
    EXPECT_TRUE(prompter.messages.empty());

    const Exported cli = ExportJobFile("kml", "EPSG:32633", job, (dir / "cli.kml"));
    ASSERT_TRUE(cli.ok) << cli.error;
    CrsDialogSeen again([](GisCrsDialog& d) { Choose(d, "EPSG:32633"); });
    prompter.ChooseFile(Q("win.kml"), 9);
    form.MenuJobExportClick();
    EXPECT_EQ(ReadFile((dir / "win.kml")), ReadFile((dir / "cli.kml")));
    EXPECT_EQ(prompter.unexpected, 0);
}

// A record whose E is not a number is left out of the GeoPackage and named
// in the warning, as tslink-cli names it on stderr.
TEST_F(GisWindowTest, RecordThatIsNoNumberIsLeftOutOfGisFilesAndNamed) {
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    const std::vector<std::vector<std::string>> rows = {{"A1", "10", "20", "1", ""}, {"A2", "11", "2O", "1", ""}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) form.SetCell(c, r + 1, rows[r][c]);
    prompter.ChooseFile(Q("out.gpkg"), 6);
    prompter.Answer(PromptAnswer::Ok);
    CrsDialogSeen seen([](GisCrsDialog& d) { Choose(d, "local"); });
    form.MenuJobExportClick();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].caption, "Export");
    EXPECT_EQ(prompter.messages[0].text, "1 record was left out of the export:\nline 2 (A2): E \"2O\" is not a number");
    if (HaveProgram("sqlite3")) {
        const std::string gpkg = "sqlite3 " + Sh(dir / "out.gpkg") + " ";
        std::string table = Shell(gpkg + "'SELECT table_name FROM gpkg_contents'").out;
        table = table.substr(0, table.find('\n'));
        EXPECT_EQ(table, form.Doc().JobName()) << "the layer is named after the job";
        EXPECT_EQ(Shell(gpkg + Sh("SELECT PT, SEQ FROM \"" + table + "\"")).out, "A1|1\n");
    }
}

TEST_F(GisWindowTest, ImportOffersTheLayersAndReplacesTheJobUndoably) {
    // Two folders of a KML file are two point layers.
    const std::string kml = (dir / "two.kml");
    WriteFile(kml, R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Folder><name>first</name>
<Placemark><name>F1</name><Point><coordinates>9.0,48.0,1</coordinates></Point></Placemark>
</Folder>
<Folder><name>second</name>
<Placemark><name>S1</name><description>GATE</description><Point><coordinates>9.5,48.5,2.25</coordinates></Point></Placemark>
<Placemark><name>S2</name><Point><coordinates>9.25,48.25,3</coordinates></Point></Placemark>
</Folder>
</Document></kml>
)");
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    TypeRecord(form, "OLD");
    prompter.Answer(PromptAnswer::No); // do not save the typed record
    prompter.ChooseFile(Q("two.kml"), 3);
    CrsDialogSeen seen([](GisCrsDialog& d) {
        d.LayerBox->setCurrentIndex(2);
        Choose(d, "EPSG:32632");
    });
    form.MenuJobImportClick();
    ASSERT_EQ(prompter.openRequests.size(), 1u);
    EXPECT_EQ(prompter.openRequests[0].filter.toStdString(),
              "Topcon GTS-700/600/800 Coords(*.pts)|*.pts|CSV File(comma separated)(*.CSV)|*.CSV|"
              "GIS file (GeoPackage, Shapefile, GeoJSON, KML, GPX, DXF, CSV)|"
              "*.gpkg;*.shp;*.geojson;*.json;*.kml;*.gpx;*.dxf;*.csv|"
              "Leica GSI-8/GSI-16 field file(*.gsi)|*.gsi|Sokkia SDR33/SDR2x field file(*.sdr)|*.sdr|"
              "Carlson RW5 field file(*.rw5)|*.rw5|Nikon RAW V2.00 field file(*.raw)|*.raw|"
              "CSV File, columns chosen(*.CSV)|*.CSV");
    EXPECT_EQ(seen.title, "Import GIS file: coordinate system");
    EXPECT_EQ(seen.layers, QStringList({"first", "second"}));

    // The lines tslink-cli import -f gis --layer second --crs EPSG:32632
    // reads from the file.
    std::vector<std::string> expected, notices;
    std::string error;
    ImportSettings settings;
    settings.layer = "second";
    settings.crs = "EPSG:32632";
    ASSERT_TRUE(FindInterchangeFormat("gis")->fileImport(
        kml, settings, [&expected](const std::string& line) { expected.push_back(line); }, notices, error))
        << error;
    EXPECT_EQ(form.Doc().Lines(), expected);
    ASSERT_EQ(form.Doc().Lines().size(), 2u);
    EXPECT_EQ(form.Cell(0, 1), "S1");
    EXPECT_EQ(form.Cell(4, 1), "GATE");
    EXPECT_EQ(form.Cell(0, 2), "S2");
    EXPECT_EQ(form.StatusPanelText(1), "Total:2");
    EXPECT_EQ(form.Doc().Untitled(), 1);
    EXPECT_TRUE(form.Modified());
    EXPECT_EQ(prompter.unexpected, 0);

    form.History().Undo();
    EXPECT_EQ(form.Cell(0, 1), "OLD");
}

TEST_F(GisWindowTest, RefusedFeatureIsNamedInTheImportError) {
    WriteFile((dir / "long.geojson"),
              R"({"type":"FeatureCollection","features":[)"
              R"({"type":"Feature","properties":{"name":"OK1"},"geometry":{"type":"Point","coordinates":[1,2,3]}},)"
              R"({"type":"Feature","properties":{"name":"TOOLONGNAME"},"geometry":{"type":"Point","coordinates":[4,5,6]}}]})");
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    prompter.ChooseFile(Q("long.geojson"), 3);
    CrsDialogSeen seen([](GisCrsDialog& d) { Choose(d, ""); });
    form.MenuJobImportClick();
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.layers.isEmpty()) << "one layer: no choice";
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Importing Error！"));
    EXPECT_TRUE(prompter.messages[1].text.startsWith(Q("long.geojson") + ": feature ")) << prompter.messages[1].text.toStdString();
    EXPECT_TRUE(prompter.messages[1].text.contains("\"TOOLONGNAME\": "))
        << prompter.messages[1].text.toStdString();
    EXPECT_EQ(form.Cell(0, 1), "") << "nothing half imported";
}

// A file GDAL cannot read as vector data fails before the coordinate system
// is asked, as a file that cannot be opened does; Undo brings the job back.
TEST_F(GisWindowTest, FileThatIsNoGisFileIsReportedBeforeTheDialog) {
    WriteFile(dir / "junk.gpkg", "not a GeoPackage\n");
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    TypeRecord(form, "KEEP");
    prompter.Answer(PromptAnswer::No);
    prompter.ChooseFile(Q("junk.gpkg"), 3);
    CrsDialogSeen seen([](GisCrsDialog& d) { d.reject(); });
    form.MenuJobImportClick();
    EXPECT_FALSE(seen.shown);
    ASSERT_EQ(prompter.messages.size(), 3u);
    EXPECT_EQ(prompter.messages[1].text, QStringLiteral("Importing Error！"));
    EXPECT_TRUE(prompter.messages[2].text.startsWith(Q("junk.gpkg") + ": ")) << prompter.messages[2].text.toStdString();
    EXPECT_EQ(form.Cell(0, 1), "");
    form.History().Undo();
    EXPECT_EQ(form.Cell(0, 1), "KEEP");
}

// A GIS file is read in a process of its own, watched by the window: a
// reader that runs out of time or crashes is named in one error message and
// the job stays as it was (no step to undo); the progress dialog's Cancel
// stops the reader and says nothing more.
TEST_F(GisWindowTest, ReaderThatNeverEndsIsStoppedOrCancelledAndTheJobStays) {
    ASSERT_EQ(::mkfifo((dir / "pipe.gpkg").c_str(), 0600), 0);
    WriteFile(dir / "crash.sh", "#!/bin/sh\nkill -SEGV $$\n");
    ::chmod((dir / "crash.sh").c_str(), 0755);
    WriteFile(dir / "site.gpkg", "");
    const struct {
        const char* name;
        int timeLimit;
        bool cancel;          // press the progress dialog's Cancel
        const char* reader;   // $TSLINK_GIS_READER, or nullptr
        const char* file;
        const char* words;    // of the error message; nullptr: none
    } kCases[] = {
        {"time limit", 1, false, nullptr, "pipe.gpkg", ": reading it took longer than 1 second"},
        {"cancel", 60, true, nullptr, "pipe.gpkg", nullptr},
        {"crash", 60, false, "crash.sh", "site.gpkg", ": the GIS reader crashed reading it (signal 11"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GisCrsDialog::RememberTimeLimit(c.timeLimit);
        if (c.reader) qputenv("TSLINK_GIS_READER", QByteArray::fromStdString(dir / c.reader));
        ScriptedPrompter prompter;
        ScopedPrompter scope(&prompter);
        TForm1 form;
        form.StartUp({}, false);
        TypeRecord(form, "KEEP");
        const std::size_t steps = form.History().Count();
        prompter.Answer(PromptAnswer::No); // do not save the typed record
        prompter.ChooseFile(Q(c.file), 3);
        if (c.words) prompter.Answer(PromptAnswer::Ok);
        // The progress dialog, once it shows; Cancel when the case says so.
        QString label;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&]() {
            auto* d = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!d || !label.isEmpty()) return;
            label = d->labelText();
            if (c.cancel) QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
        });
        watcher.start(20);
        QElapsedTimer clock;
        clock.start();
        form.MenuJobImportClick();
        watcher.stop();
        qunsetenv("TSLINK_GIS_READER");
        if (c.cancel) {
            EXPECT_LT(clock.elapsed(), 30000) << "Cancel ends the wait";
        }
        if (c.reader == nullptr) {
            EXPECT_EQ(label, QStringLiteral("Reading pipe.gpkg ..."));
        }
        ASSERT_EQ(prompter.messages.size(), c.words ? 2u : 1u);
        if (c.words) {
            EXPECT_EQ(prompter.messages[1].caption, "tslink");
            EXPECT_TRUE(prompter.messages[1].text.startsWith(Q(c.file) + QString::fromLatin1(c.words)))
                << prompter.messages[1].text.toStdString();
        }
        EXPECT_EQ(form.Cell(0, 1), "KEEP");
        EXPECT_EQ(form.History().Count(), steps) << "nothing to undo";
        EXPECT_EQ(prompter.unexpected, 0);
    }
    GisCrsDialog::RememberTimeLimit(kDefaultReaderTimeLimit);
}

// The features an import leaves out are named in the window's message, as
// tslink-cli names them on stderr; a MultiPoint gives a record a point.
TEST_F(GisWindowTest, FeaturesLeftOutAreNamedInTheImportMessage) {
    WriteFile(dir / "mixed.geojson",
              R"({"type":"FeatureCollection",)"
              R"("crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::32633"}},"features":[)"
              R"({"type":"Feature","properties":{"name":"M"},"geometry":{"type":"MultiPoint","coordinates":[[1,2,3],[4,5,6]]}},)"
              R"({"type":"Feature","properties":{"name":"L"},"geometry":{"type":"LineString","coordinates":[[1,2],[4,5]]}}]})");
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    form.StartUp({}, false);
    prompter.ChooseFile(Q("mixed.geojson"), 3);
    prompter.Answer(PromptAnswer::Ok);
    CrsDialogSeen seen([](GisCrsDialog& d) { Choose(d, ""); });
    form.MenuJobImportClick();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].caption, "Import");
    EXPECT_EQ(prompter.messages[0].text, "1 feature that is not a point left out: feature 1 (Line String)");
    EXPECT_EQ(form.Cell(0, 1), "M-1");
    EXPECT_EQ(form.Cell(0, 2), "M-2");
    EXPECT_EQ(form.StatusPanelText(1), "Total:2");
}

// The window's Export runs tslink-cli's guard: no file of a Shapefile may be
// a file the export reads (here the open job, through a hard link as
// out.dbf), refused before the system is asked. A GeoJSON in a system PROJ
// knows no code for is refused naming the formats that keep it. Nothing is
// written either time.
TEST_F(GisWindowTest, ExportRefusesAFileItReadsAndAGeoJsonSystemWithoutACode) {
    const std::string job = dir / "site.BDT";
    WriteFile(job, JobBytes(kRows));
    ASSERT_EQ(::link(job.c_str(), (dir / "out.dbf").c_str()), 0);
    ScriptedPrompter prompter;
    ScopedPrompter scope(&prompter);
    TForm1 form;
    OpenJob(form, job);

    prompter.ChooseFile(Q("out.shp"), 7);
    prompter.Answer(PromptAnswer::Ok);
    CrsDialogSeen notAsked([](GisCrsDialog& d) { d.reject(); });
    form.MenuJobExportClick();
    EXPECT_FALSE(notAsked.shown);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Cannot create file " + Q("out.shp") + ". " + Q("out.dbf") + " (a file of " +
                                             Q("out.shp") + ") is the input file " + Q("site.BDT") +
                                             "; nothing was written");
    EXPECT_EQ(ReadFile(job), JobBytes(kRows));
    EXPECT_FALSE(Exists(dir / "out.shp"));
    notAsked.timer.stop();

    prompter.ChooseFile(Q("out.geojson"), 8);
    prompter.Answer(PromptAnswer::Ok);
    CrsDialogSeen seen([](GisCrsDialog& d) {
        Choose(d, "+proj=tmerc +lat_0=0 +lon_0=117 +k=1 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m");
    });
    form.MenuJobExportClick();
    EXPECT_TRUE(seen.shown);
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_TRUE(prompter.messages[1].text.startsWith("Cannot create file " + Q("out.geojson") +
                                                     ". GeoJSON records a coordinate system only by an authority's "
                                                     "code"))
        << prompter.messages[1].text.toStdString();
    EXPECT_TRUE(prompter.messages[1].text.contains("export to GeoPackage (gpkg) or Shapefile (shp)"));
    EXPECT_FALSE(Exists(dir / "out.geojson"));
    EXPECT_EQ(prompter.unexpected, 0);
}
