/*
 * Builds the coordinate-system dialog from a list model with one row per system. Each row keeps
 * its system string under kCrsRole. Import adds a "keep the file's system" row, export may add
 * "local", and PROJ's systems follow. CrsFilterModel narrows the rows to the search words. The
 * candidate is the current row's system, or the trimmed search text when no row is current.
 * CurrentChanged checks it after every change, setting the Choice label and enabling OK. Accept
 * stores the choice per purpose, plus the import time limit, in an INI file under the user's
 * config folder, and the constructor starts from the stored choice.
 */
#include "interchange/qt/GisCrsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "interchange/FormatRegistry.h"
#include "interchange/gis/GisModule.h"

namespace {

// Each row's system string lives under this role, apart from its display text; the
// keep-the-file's-system row stores an empty string.
constexpr int kCrsRole = Qt::UserRole + 1;

// The list of PROJ's systems, read once per run (a few thousand rows);
// empty when the GIS module cannot be loaded.
const std::vector<CrsEntry>& Systems() {
    // The lambda runs only on the first call, because it initialises a function-local static.
    // ListGisCrs's error text is not used, and whatever entries it filled are kept for the rest of
    // the run.
    static const std::vector<CrsEntry> systems = [] {
        std::vector<CrsEntry> entries;
        std::string error;
        ListGisCrs(entries, error);
        return entries;
    }();
    return systems;
}

QString SettingsFile() {
    // One INI file serves both purposes. Its folder is created only by the Remember functions,
    // just before a write.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tslink/gis.conf");
}

QString Key(GisCrsDialog::Purpose purpose) {
    // Export and import each remember their own system.
    return purpose == GisCrsDialog::Purpose::Export ? QStringLiteral("export/crs") : QStringLiteral("import/crs");
}

} // namespace

// Rows whose text holds every word of the search, in any case and order:
// "utm 33n" finds "WGS 84 / UTM zone 33N".
class CrsFilterModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetWords(const QString& text) {
        // Words are split on spaces, and empty parts are skipped, so an empty or all-space search
        // has no words and keeps every row.
        m_words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Makes the proxy run filterAcceptsRow again over every source row for the new words.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // The row text is the code, two spaces and the name, so a word can match either part. Each
        // word is a case-insensitive substring test, not a whole-word test.
        const QString text = sourceModel()->index(row, 0, parent).data().toString();
        for (const QString& w : m_words)
            if (!text.contains(w, Qt::CaseInsensitive)) return false;
        return true;
    }

private:
    QStringList m_words;
};

GisCrsDialog::GisCrsDialog(QWidget* parent, Purpose purpose, const QString& formatTitle, bool localAllowed,
                           const QStringList& layers)
    : QDialog(parent), m_purpose(purpose), m_localAllowed(localAllowed) {
    setWindowTitle(purpose == Purpose::Export ? tr("Export %1: coordinate system").arg(formatTitle)
                                              : tr("Import %1: coordinate system").arg(formatTitle));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(purpose == Purpose::Export
                                 ? tr("The job's coordinates are in:")
                                 : tr("Write the points into the job in:"),
                             this);
    layout->addWidget(intro);
    SearchBox = new QLineEdit(this);
    SearchBox->setPlaceholderText(tr("Search by name or EPSG code, or type a PROJ string or WKT"));
    SearchBox->setClearButtonEnabled(true);
    layout->addWidget(SearchBox);

    m_model = new QStandardItemModel(this);
    auto add = [this](const QString& text, const QString& crs) {
        auto* item = new QStandardItem(text);
        item->setData(crs, kCrsRole);
        item->setEditable(false);
        m_model->appendRow(item);
    };
    // Only an import gets the empty-system row, at the top; CurrentChanged accepts an empty system
    // only for an import.
    if (purpose == Purpose::Import) add(tr("Keep the file's own coordinate system"), QString());
    // The local row needs both an export and a format that allows site coordinates.
    if (localAllowed && purpose == Purpose::Export)
        add(tr("local: site coordinates, no coordinate system"), QString::fromLatin1(kLocalCrs));
    // Each row shows the code and the name, and stores only the code as the system.
    for (const CrsEntry& e : Systems())
        add(QString::fromStdString(e.code) + QStringLiteral("  ") + QString::fromStdString(e.name),
            QString::fromStdString(e.code));
    m_filter = new CrsFilterModel(this);
    m_filter->setSourceModel(m_model);
    List = new QListView(this);
    List->setModel(m_filter);
    List->setUniformItemSizes(true);
    List->setMinimumSize(460, 280);
    layout->addWidget(List);

    Choice = new QLabel(this);
    Choice->setWordWrap(true);
    layout->addWidget(Choice);

    auto* form = new QFormLayout();
    // With one layer or none there is nothing to choose. LayerBox then stays null, and Layer()
    // treats that as the first layer holding points.
    if (layers.size() > 1) {
        LayerBox = new QComboBox(this);
        // Index 0 stands for the default, so the file's layers start at index 1.
        LayerBox->addItem(tr("(the first layer holding points)"));
        LayerBox->addItems(layers);
        form->addRow(tr("Layer:"), LayerBox);
    }
    if (purpose == Purpose::Import) {
        TimeLimitBox = new QSpinBox(this);
        // The range is 0 to 24 hours; 0 shows as "no limit" through the special value text.
        TimeLimitBox->setRange(0, 24 * 3600);
        TimeLimitBox->setSuffix(tr(" s"));
        TimeLimitBox->setSpecialValueText(tr("no limit"));
        TimeLimitBox->setValue(TimeLimit());
        TimeLimitBox->setToolTip(tr("A damaged file can keep the reader busy for ever: it is stopped after this time"));
        form->addRow(tr("Stop reading after:"), TimeLimitBox);
    }
    layout->addLayout(form);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(Buttons);

    connect(SearchBox, &QLineEdit::textChanged, this, &GisCrsDialog::SearchChanged);
    connect(List->selectionModel(), &QItemSelectionModel::currentChanged, this, &GisCrsDialog::CurrentChanged);
    // A double click goes through Accept, like OK, so a row that fails the check cannot close the
    // dialog.
    connect(List, &QListView::doubleClicked, this, &GisCrsDialog::Accept);
    connect(Buttons, &QDialogButtonBox::accepted, this, &GisCrsDialog::Accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Start on the last system chosen; one not in the list (a PROJ string)
    // comes back as the search text.
    const QString last = LastCrs(purpose);
    // Searches the source model, not the proxy, for at most one row whose stored system equals the
    // last choice exactly.
    const QModelIndexList found =
        last.isEmpty() ? QModelIndexList()
                       : m_model->match(m_model->index(0, 0), kCrsRole, last, 1, Qt::MatchExactly);
    if (!found.isEmpty()) {
        List->setCurrentIndex(m_filter->mapFromSource(found.first()));
        List->scrollTo(List->currentIndex(), QAbstractItemView::PositionAtCenter);
    } else if (!last.isEmpty() && !(last == QLatin1String(kLocalCrs) && !localAllowed)) {
        SearchBox->setText(last);
    } else {
        // The first row is the keep row for an import, "local" for an export that allows it, and
        // otherwise the first PROJ system, if there is one.
        List->setCurrentIndex(m_filter->index(0, 0));
    }
    // Runs the check again for the starting state, whichever branch set it, so Choice and OK never
    // start out of date.
    CurrentChanged();
    SearchBox->setFocus();
}

QString GisCrsDialog::Layer() const {
    // Index 0 is the "(the first layer holding points)" item, returned as an empty string.
    return LayerBox && LayerBox->currentIndex() > 0 ? LayerBox->currentText() : QString();
}

QString GisCrsDialog::Candidate() const {
    const QModelIndex current = List->currentIndex();
    // A current row wins over any typed text. Its role data is the system, empty for the keep row.
    if (current.isValid()) return current.data(kCrsRole).toString();
    // With no row current, the trimmed search text is the candidate, for example a PROJ string
    // that matches no row.
    return SearchBox->text().trimmed();
}

void GisCrsDialog::SearchChanged(const QString& text) {
    m_filter->SetWords(text);
    // The first match becomes the choice; with none, the text itself is
    // the system (a PROJ string or WKT).
    List->setCurrentIndex(m_filter->rowCount() > 0 ? m_filter->index(0, 0) : QModelIndex());
    CurrentChanged();
}

void GisCrsDialog::CurrentChanged() {
    const QString crs = Candidate();
    bool ok = true;
    QString text;
    // An empty candidate means "keep the file's system" for an import. For an export it is no
    // choice at all, so OK stays disabled.
    if (crs.isEmpty() && m_purpose == Purpose::Import) {
        text = tr("The points keep the file's coordinates.");
    } else if (crs.isEmpty()) {
        ok = false;
        text = tr("Choose a coordinate system.");
    } else if (crs.compare(QLatin1String(kLocalCrs), Qt::CaseInsensitive) == 0 && !m_localAllowed) {
        ok = false;
        text = tr("This format holds WGS 84 longitudes and latitudes: choose the system the job's "
                  "coordinates are in.");
    } else {
        std::string description, error;
        // Anything else, a listed code or typed text, is checked by the GIS module. Its
        // description or its error fills the label, and the result enables or disables OK.
        ok = DescribeGisCrs(crs.toStdString(), description, error);
        text = ok ? QString::fromStdString(description) : QString::fromStdString(error);
    }
    Choice->setText(text);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
}

void GisCrsDialog::Accept() {
    // OK and double click both land here; a disabled OK means the candidate failed the check, so
    // nothing is accepted.
    if (!Buttons->button(QDialogButtonBox::Ok)->isEnabled()) return;
    m_crs = Candidate();
    // Choices are stored only on acceptance; Cancel leaves the last stored choice as it was.
    RememberCrs(m_purpose, m_crs);
    // TimeLimitBox exists only for an import.
    if (TimeLimitBox) RememberTimeLimit(TimeLimitBox->value());
    accept();
}

QString GisCrsDialog::LastCrs(Purpose purpose) {
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    return settings.value(Key(purpose)).toString();
}

void GisCrsDialog::RememberCrs(Purpose purpose, const QString& crs) {
    // Creates the config folder, with any missing parents, before QSettings writes the file there.
    QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(Key(purpose), crs);
}

int GisCrsDialog::TimeLimit() {
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    bool ok = false;
    const int seconds = settings.value(QStringLiteral("import/timeLimit")).toInt(&ok);
    // A missing or non-numeric value (ok false), or a negative one, gives kDefaultReaderTimeLimit;
    // a stored 0 stays 0, meaning no limit.
    return ok && seconds >= 0 ? seconds : kDefaultReaderTimeLimit;
}

void GisCrsDialog::RememberTimeLimit(int seconds) {
    // Same folder creation as RememberCrs, so the first write succeeds even before any system was
    // stored.
    QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("import/timeLimit"), seconds);
}
