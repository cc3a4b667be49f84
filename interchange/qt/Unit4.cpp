/*
 * Defines the user export format. Five drop-downs choose which field (Pt, N, E, Z, Code) goes in
 * each output column, and further controls set a title, a three-character file extension and
 * whether to add a sequence number. The constructor places the widgets at fixed positions, then
 * FillControls loads the stored format from the settings path given. OK builds a USER_DEF_FORMAT
 * from the controls and saves it. It ends with accept on success, or with reject and SaveError set
 * when saving fails; LoadError keeps the message of a failed load.
 */
#include "interchange/qt/Unit4.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "records/qt/UiFonts.h"
#include "interchange/qt/AppSettings.h"

TForm4* Form4 = nullptr;

namespace {

// These are the items of every drop-down, in order, so an item's index is the field number stored
// in FieldOrder. QT_TRANSLATE_NOOP only marks them; tr() translates them when the lists are
// filled.
const char* const kFieldItems[] = {QT_TRANSLATE_NOOP("TForm4", "Pt"), QT_TRANSLATE_NOOP("TForm4", "N"),
                                   QT_TRANSLATE_NOOP("TForm4", "E"), QT_TRANSLATE_NOOP("TForm4", "Z"),
                                   QT_TRANSLATE_NOOP("TForm4", "Code")};

} // namespace

TForm4::TForm4(QWidget* owner, const std::string& settingsPath) : QDialog(owner), m_settingsPath(settingsPath) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(tr("Define export format"));
    setFont(UiFont(UiFontFamily::SansSerif, 11));
    setFixedSize(454, 297);

    GroupBox1 = new QGroupBox(tr("Define fomat"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(20, 25, 404, 177);
    GroupBox1->setFont(UiFont(UiFontFamily::TimesNewRoman, 15));

    // Pointers to the members let the loop set Label1..5 and ComboBox1..5 in column order.
    QLabel** labels[5] = {&Label1, &Label2, &Label3, &Label4, &Label5};
    QComboBox** lists[5] = {&ComboBox1, &ComboBox2, &ComboBox3, &ComboBox4, &ComboBox5};
    const int labelX[5] = {38, 109, 180, 251, 322};
    const int listX[5] = {24, 96, 168, 240, 312};
    for (int k = 0; k < 5; ++k) {
        QLabel* label = new QLabel(tr("Field%1").arg(k + 1), GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(k + 1));
        label->move(labelX[k], 30);
        label->adjustSize();
        *labels[k] = label;

        QComboBox* list = new QComboBox(GroupBox1);
        list->setObjectName(QStringLiteral("ComboBox%1").arg(k + 1));
        list->setEditable(false);
        list->setGeometry(listX[k], 52, 64, 25);
        // The tag is the output column minus one.
        list->setProperty("Tag", k);
        *lists[k] = list;
    }

    Label6 = new QLabel(tr("Format title"), GroupBox1);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->move(24, 105);
    Label6->adjustSize();
    // These defaults stay when no stored format loads. The length limits cap the title at 30 and
    // the extension at 3 characters, which are also bytes after TextToBytes.
    Edit1 = new QLineEdit(QStringLiteral("Format defined by user"), GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(112, 101, 265, 25);
    Edit1->setMaxLength(30);

    Label7 = new QLabel(tr("File extension"), GroupBox1);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->move(25, 145);
    Label7->adjustSize();
    Edit2 = new QLineEdit(QStringLiteral("dat"), GroupBox1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(113, 141, 33, 25);
    Edit2->setMaxLength(3);

    CheckBox1 = new QCheckBox(tr("Add sequence number"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(227, 146, 153, 17);

    BitBtn1 = new QPushButton(tr("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(125, 219, 75, 28);
    BitBtn1->setFont(UiFont(UiFontFamily::TimesNewRoman, 15));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm4::BitBtn1Click);

    BitBtn2 = new QPushButton(tr("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(245, 219, 75, 28);
    BitBtn2->setFont(UiFont(UiFontFamily::TimesNewRoman, 15));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    FillControls();
}

void TForm4::FillControls() {
    // The defaults come first, so a failed load still leaves fmt filled. LoadError then holds the
    // message, and the edit boxes keep their built-in text.
    USER_DEF_FORMAT fmt = DefaultUserDefFormat();
    const bool loaded = LoadUserDefFormat(m_settingsPath, fmt, LoadError);
    if (loaded) {
        Edit1->setText(BytesToText(fmt.DefName));
        Edit2->setText(BytesToText(fmt.DefFileExt));
        // Only the stored value 1 checks the box.
        CheckBox1->setChecked(fmt.AddSeqNumber == 1);
    }
    // Every drop-down list of the dialog, whatever its place.
    const QList<QComboBox*> lists = findChildren<QComboBox*>();
    // Each list is cleared before it is filled, so calling FillControls again does not add the
    // items twice.
    for (QComboBox* list : lists) {
        list->clear();
        for (const char* item : kFieldItems) list->addItem(tr(item));
        const int tag = list->property("Tag").toInt();
        // A loaded format selects the stored field for each column. Without one, column k shows
        // field k; for example, the fourth list (tag 3) shows Z.
        list->setCurrentIndex(loaded ? fmt.FieldOrder[tag] : tag);
    }
}

USER_DEF_FORMAT TForm4::FormatFromControls() const {
    USER_DEF_FORMAT fmt;
    fmt.DefName = TextToBytes(Edit1->text());
    fmt.DefFileExt = TextToBytes(Edit2->text());
    const QComboBox* lists[5] = {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5};
    // The current index is the field number, in the order of kFieldItems.
    for (int k = 0; k < 5; ++k) fmt.FieldOrder[k] = lists[k]->currentIndex();
    fmt.AddSeqNumber = CheckBox1->isChecked() ? 1 : 0;
    return fmt;
}

void TForm4::BitBtn1Click() {
    SaveError.clear();
    // SaveError is cleared first, so a success leaves no old message. A failed save still closes
    // the dialog, through reject, and the caller reads SaveError.
    if (!SaveUserDefFormat(m_settingsPath, FormatFromControls(), SaveError)) {
        reject();
        return;
    }
    accept();
}
