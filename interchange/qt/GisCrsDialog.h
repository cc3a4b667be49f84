// The coordinate system of a GIS export or import: a searchable list of
// the systems in PROJ's database (EPSG), "local" for site coordinates,
// and any PROJ string or WKT typed into the search box. For an import it
// also offers to keep the file's own system and, when the file has more
// than one layer, which layer to read, and how long reading the file may
// take. The last choice is remembered per user
// ($XDG_CONFIG_HOME/tslink/gis.conf).
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListView;
class QSpinBox;
class QStandardItemModel;
class CrsFilterModel;

class GisCrsDialog : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { Export, Import };

    // `formatTitle` names the file type in the caption ("GeoPackage");
    // `localAllowed` is false for KML and GPX, which need a real system.
    // `layers` (import) are the file's layers; a choice is offered when
    // there are two or more.
    GisCrsDialog(QWidget* parent, Purpose purpose, const QString& formatTitle, bool localAllowed,
                 const QStringList& layers = QStringList());

    // The chosen system as the core reads it: "local", "EPSG:NNNN", the
    // text typed, or "" (import: keep the file's system).
    QString Crs() const { return m_crs; }
    // The layer chosen, "" for the first layer holding points.
    QString Layer() const;

    // The last system chosen for the purpose ("" when none), and storing it.
    static QString LastCrs(Purpose purpose);
    static void RememberCrs(Purpose purpose, const QString& crs);
    // How long the GIS reader may take, in seconds (0: no limit), as the
    // import dialog last set it; kDefaultReaderTimeLimit at first.
    static int TimeLimit();
    static void RememberTimeLimit(int seconds);

    QLineEdit* SearchBox = nullptr;
    QListView* List = nullptr;
    QLabel* Choice = nullptr;
    QComboBox* LayerBox = nullptr;
    QSpinBox* TimeLimitBox = nullptr; // import: how long the reader may take
    QDialogButtonBox* Buttons = nullptr;

private:
    void SearchChanged(const QString& text);
    void CurrentChanged();
    void Accept();
    // The system of the current row, or the search text when no row is
    // current.
    QString Candidate() const;

    Purpose m_purpose;
    bool m_localAllowed;
    QStandardItemModel* m_model = nullptr;
    CrsFilterModel* m_filter = nullptr;
    QString m_crs;
};
