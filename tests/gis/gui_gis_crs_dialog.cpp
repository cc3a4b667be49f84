// The coordinate system dialog of GIS export and import, driven offscreen:
// search, custom PROJ text, the refusal of "local" for KML/GPX, the layer
// choice, and the last choice remembered per user.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "interchange/qt/GisCrsDialog.h"

namespace {

// Each test keeps its remembered systems in a folder of its own.
class GisCrsDialogTest : public ::testing::Test {
protected:
    // The ASSERT stops the test before any dialog is built if the temporary folder could not be
    // made, so nothing is remembered outside the test's own folder.
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        qputenv("TSLINK_GIS_MODULE", TSLINK_GIS_MODULE_PATH); // the programs find theirs beside them
    }
    // Only XDG_CONFIG_HOME is undone; TSLINK_GIS_MODULE stays set, and every test sets it to the
    // same path.
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
    // Tests read this button's enabled state to learn whether the dialog accepts what was typed.
    static QPushButton* Ok(GisCrsDialog& d) { return d.Buttons->button(QDialogButtonBox::Ok); }
    QTemporaryDir config;
};

TEST_F(GisCrsDialogTest, SearchByWordsPicksTheSystemAndRemembersIt) {
    {
        GisCrsDialog d(nullptr, GisCrsDialog::Purpose::Export, "GeoPackage", true);
        // keyClicks types one character at a time, so the list is searched as the user types; the
        // match must then be the current row.
        QTest::keyClicks(d.SearchBox, "utm 33n wgs 84");
        ASSERT_TRUE(d.List->currentIndex().isValid());
        EXPECT_TRUE(d.List->currentIndex().data().toString().startsWith("EPSG:32633  WGS 84 / UTM zone 33N"))
            << d.List->currentIndex().data().toString().toStdString();
        EXPECT_EQ(d.Choice->text(), "WGS 84 / UTM zone 33N (EPSG:32633)");
        QTest::mouseClick(Ok(d), Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.Crs(), "EPSG:32633");
    }
    EXPECT_EQ(GisCrsDialog::LastCrs(GisCrsDialog::Purpose::Export), "EPSG:32633");
    EXPECT_EQ(GisCrsDialog::LastCrs(GisCrsDialog::Purpose::Import), "") << "each purpose remembers its own";
    GisCrsDialog again(nullptr, GisCrsDialog::Purpose::Export, "GeoPackage", true);
    // left(10) compares just the code "EPSG:32633", which starts the row text.
    EXPECT_EQ(again.List->currentIndex().data().toString().left(10), "EPSG:32633");
}

TEST_F(GisCrsDialogTest, TypedProjTextIsTheSystemWhenValid) {
    GisCrsDialog d(nullptr, GisCrsDialog::Purpose::Export, "GeoJSON", true);
    // PROJ text matches no row, so no row is current, yet OK is enabled because the text itself is
    // a valid system.
    QTest::keyClicks(d.SearchBox, "+proj=tmerc +lon_0=117 +ellps=krass");
    EXPECT_FALSE(d.List->currentIndex().isValid());
    EXPECT_TRUE(Ok(d)->isEnabled()) << d.Choice->text().toStdString();
    // Without clear, keyClicks would append to the earlier PROJ text.
    d.SearchBox->clear();
    QTest::keyClicks(d.SearchBox, "+proj=nonsense");
    EXPECT_FALSE(Ok(d)->isEnabled());
    EXPECT_TRUE(d.Choice->text().startsWith("not a coordinate system")) << d.Choice->text().toStdString();
}

TEST_F(GisCrsDialogTest, KmlOffersNoLocalAndImportOffersToKeepTheFilesSystem) {
    // Remembering "local" would preselect a local row; KML has none, so an EPSG row is current
    // instead.
    GisCrsDialog::RememberCrs(GisCrsDialog::Purpose::Export, "local");
    GisCrsDialog kml(nullptr, GisCrsDialog::Purpose::Export, "KML", false);
    EXPECT_TRUE(kml.List->currentIndex().data().toString().startsWith("EPSG:")) << "no local row";
    QTest::keyClicks(kml.SearchBox, "local: site");
    EXPECT_FALSE(kml.List->currentIndex().isValid());
    EXPECT_FALSE(Ok(kml)->isEnabled());
    EXPECT_TRUE(kml.Choice->text().startsWith("not a coordinate system")) << kml.Choice->text().toStdString();

    // Row 0 of LayerBox chooses no layer (Layer() is ""); rows 1 and 2 are the layers in the order
    // given, so row 2 is "routes".
    GisCrsDialog import(nullptr, GisCrsDialog::Purpose::Import, "GIS file", true, {"waypoints", "routes"});
    EXPECT_EQ(import.List->currentIndex().data().toString(), "Keep the file's own coordinate system");
    ASSERT_NE(import.LayerBox, nullptr);
    EXPECT_EQ(import.Layer(), "");
    import.LayerBox->setCurrentIndex(2);
    EXPECT_EQ(import.Layer(), "routes");
    QTest::mouseClick(Ok(import), Qt::LeftButton);
    // An empty Crs() is the "keep the file's own coordinate system" row.
    EXPECT_EQ(import.Crs(), "");
}

} // namespace
