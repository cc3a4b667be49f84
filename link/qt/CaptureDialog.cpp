/*
 * Captures whatever bytes an instrument sends over a serial port into a file. The constructor
 * builds the form and fills it from the host's starting setup. StartClick validates the fields,
 * opens the output through AtomicFileWriter and the port through TComPort, creates a download
 * journal, and runs CaptureBytes on a worker thread. A 100 ms timer drives Poll, which shows the
 * count the worker publishes and calls Finish once m_done is set. Finish joins the worker, closes
 * the port, ends the journal, and commits or drops the file. During a capture, Cancel, reject and
 * the close button only raise m_stop, so the worker ends on its own and the dialog closes only
 * afterwards.
 */
#include "link/qt/CaptureDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "fieldfiles/FieldFormats.h"
#include "link/JournalHeader.h"
#include "link/PosixSerialPort.h"
#include "link/qt/ComPort.h"
#include "records/FileIO.h"
#include "records/qt/Prompter.h"

// The box lists the rates in this order. A rate from the setup that is not listed is appended in
// the constructor.
const int CaptureDialog::kBaudRates[9] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 300};

namespace {

// Port names, paths and error texts cross between std::string and QString in the local 8-bit
// encoding, and both directions use it.
QString Local(const std::string& bytes) { return QString::fromLocal8Bit(bytes.c_str()); }
std::string LocalBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

// The settings file's rate for a number of bits per second (Custom for a
// rate it does not list).
void SetRate(PortSettings& s, int bps) {
    // The rate stays Custom unless BaudRateFromText recognises the number's text. customBaudRate
    // keeps the exact rate either way.
    BaudRate rate = BaudRate::Custom;
    BaudRateFromText(std::to_string(bps), rate);
    s.baudRate = rate;
    s.customBaudRate = bps;
}

} // namespace

CaptureDialog::CaptureDialog(CaptureHost& host, QWidget* parent) : QDialog(parent), m_host(host) {
    setObjectName(QStringLiteral("CaptureDialog"));
    setWindowTitle(tr("Capture from another instrument"));

    PortBox = new QComboBox(this);
    PortBox->setObjectName(QStringLiteral("PortBox"));
    PortBox->setEditable(true);
    // A typed port name is used as it is typed and never added to the list, and completion matches
    // case exactly.
    PortBox->setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter* c = PortBox->completer()) c->setCaseSensitivity(Qt::CaseSensitive);
    PortBox->addItems(EnumComPorts());
    BaudBox = new QComboBox(this);
    BaudBox->setObjectName(QStringLiteral("BaudBox"));
    for (int rate : kBaudRates) BaudBox->addItem(QString::number(rate), rate);
    ParityBox = new QComboBox(this);
    ParityBox->setObjectName(QStringLiteral("ParityBox"));
    for (const char* p : {QT_TR_NOOP("None"), QT_TR_NOOP("Odd"), QT_TR_NOOP("Even"), QT_TR_NOOP("Mark"),
                          QT_TR_NOOP("Space")})
        ParityBox->addItem(tr(p));
    DataBitsBox = new QComboBox(this);
    DataBitsBox->setObjectName(QStringLiteral("DataBitsBox"));
    // The items run 8 down to 5, with the bit count as item data for findData and currentData.
    for (int bits = 8; bits >= 5; --bits) DataBitsBox->addItem(QString::number(bits), bits);
    IdleBox = new QSpinBox(this);
    IdleBox->setObjectName(QStringLiteral("IdleBox"));
    IdleBox->setRange(0, 3600);
    IdleBox->setSuffix(tr(" s"));
    // The minimum, 0, is shown as this text rather than "0 s".
    IdleBox->setSpecialValueText(tr("none (until Cancel)"));
    OutputEdit = new QLineEdit(this);
    OutputEdit->setObjectName(QStringLiteral("OutputEdit"));
    OutputEdit->setMinimumWidth(260);
    BrowseButton = new QPushButton(tr("Browse..."), this);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(OutputEdit, 1);
    outputRow->addWidget(BrowseButton);

    auto* form = new QFormLayout;
    form->addRow(tr("Port"), PortBox);
    form->addRow(tr("Baudrate"), BaudBox);
    form->addRow(tr("Parity"), ParityBox);
    form->addRow(tr("Data bits"), DataBitsBox);
    form->addRow(tr("Idle time-out"), IdleBox);
    form->addRow(tr("Output file"), outputRow);

    StatusLabel = new QLabel(tr("Set the instrument to send its file, then press Start."), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    StatusLabel->setMinimumHeight(3 * StatusLabel->fontMetrics().height());
    StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    StartButton = new QPushButton(tr("Start"), this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StartButton->setDefault(true);
    CancelButton = new QPushButton(tr("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(StartButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(StatusLabel);
    layout->addLayout(buttons);

    connect(StartButton, &QPushButton::clicked, this, &CaptureDialog::StartClick);
    connect(CancelButton, &QPushButton::clicked, this, &CaptureDialog::CancelClick);
    connect(BrowseButton, &QPushButton::clicked, this, &CaptureDialog::BrowseClick);

    m_port = new TComPort(this);
    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &CaptureDialog::Poll);

    // The fields as the host starts them.
    const CaptureSetup setup = host.StartingCaptureSetup();
    const QString port = Local(setup.port.port);
    const int listed = PortBox->findText(port, Qt::MatchExactly);
    // An unlisted port gives index -1, which clears the selection. setEditText then still shows
    // the name.
    PortBox->setCurrentIndex(listed);
    PortBox->setEditText(port);
    const int bps = PortBitsPerSecond(setup.port);
    int baud = BaudBox->findData(bps);
    // A rate missing from the list, for example 14400, is appended and selected.
    if (baud < 0) {
        BaudBox->addItem(QString::number(bps), bps);
        baud = BaudBox->count() - 1;
    }
    BaudBox->setCurrentIndex(baud);
    // This cast and its reverse in Setup depend on the Parity values counting in the box's order:
    // None, Odd, Even, Mark, Space.
    ParityBox->setCurrentIndex(static_cast<int>(setup.port.parity));
    const int bits = DataBitsBox->findData(setup.port.dataBits);
    // Data bits not in the box fall back to the first item, 8.
    DataBitsBox->setCurrentIndex(bits < 0 ? 0 : bits);
    IdleBox->setValue(setup.idleTimeoutS);
    OutputEdit->setText(setup.output);
    // Kept so Setup carries forward any setup fields the form does not show.
    m_setup = setup;
}

CaptureDialog::~CaptureDialog() {
    // The program ends in the middle of a capture: what came is kept in the
    // journal, which is finished as cancelled.
    if (m_worker.joinable()) {
        m_stop = true;
        m_worker.join();
    }
    if (m_journaled) m_journal->Finish(JournalEnd::Cancelled);
    m_port->Close();
}

CaptureSetup CaptureDialog::Setup() const {
    // Starts from m_setup and overwrites only what the form shows, with the port name and output
    // path trimmed.
    CaptureSetup s = m_setup;
    s.port.port = LocalBytes(PortBox->currentText().trimmed());
    SetRate(s.port, BaudBox->currentData().toInt());
    s.port.parity = static_cast<Parity>(ParityBox->currentIndex());
    s.port.dataBits = DataBitsBox->currentData().toInt();
    s.idleTimeoutS = IdleBox->value();
    s.output = OutputEdit->text().trimmed();
    return s;
}

// Identifies the format from the captured head bytes; null when no known format matches.
const FieldFormat* CaptureDialog::Format() const { return IdentifyFieldFile(m_outcome.head); }

void CaptureDialog::SetFieldsEnabled(bool enabled) {
    // Cancel stays enabled throughout, since it stops a capture.
    for (QWidget* w : std::initializer_list<QWidget*>{PortBox, BaudBox, ParityBox, DataBitsBox, IdleBox, OutputEdit,
                                                     BrowseButton, StartButton})
        w->setEnabled(enabled);
}

void CaptureDialog::BrowseClick() {
    FileDialogRequest req;
    req.title = tr("Output file");
    req.filter = tr("Any file(*)|*");
    req.fileName = OutputEdit->text().trimmed();
    req.initialDir = m_host.CaptureFolder();
    const FileDialogResult res = CurrentPrompter().SaveFile(this, req);
    if (res.accepted) OutputEdit->setText(res.path);
}

void CaptureDialog::StartClick() {
    // A second Start during a capture is ignored.
    if (Capturing()) return;
    const CaptureSetup setup = Setup();
    if (setup.port.port.empty()) {
        ShowErrorMessage(this, tr("No serial port is selected."));
        return;
    }
    if (setup.output.isEmpty()) {
        ShowErrorMessage(this, tr("Choose the file the capture writes."));
        return;
    }
    // The setup is remembered before the file and port are tried, so entered values survive a
    // failed start.
    m_host.RememberCaptureSetup(setup);
    m_setup = setup;
    // The file must be writable before anything is taken: its temporary
    // file is made now and put in place when bytes have come.
    const std::string output = LocalBytes(setup.output);
    std::string error;
    m_file.reset(new AtomicFileWriter(output));
    if (!m_file->Open(error)) {
        ShowErrorMessage(this, tr("Cannot create file ") + setup.output + QStringLiteral(". ") + Local(error));
        m_file.reset();
        return;
    }
    m_port->Settings = setup.port;
    if (!m_port->Open(error)) {
        m_file.reset();
        ShowMessage(this, tr("Message"), Local(error), PromptIcon::Warning, PromptOk);
        return;
    }
    m_output = setup.output;
    m_written.clear();
    m_outcome = CaptureOutcome();
    m_stop = false;
    m_done = false;
    m_count = 0;
    m_journal.reset(new DownloadJournal);
    m_journalError.clear();
    // A journal that cannot be created does not stop the capture: the worker then gets a null
    // journal, and Finish reports m_journalError.
    m_journaled = m_journal->Create(DownloadJournalFolder(), CaptureJournalInfo("tslink", output), m_journalError);
    SetFieldsEnabled(false);
    CancelButton->setText(tr("Cancel"));
    StatusLabel->setText(tr("Waiting for the instrument on %1...").arg(Local(SerialDevicePath(setup.port.port))));
    // The port's waits and the capture loop end on the same m_stop flag.
    m_port->SetAbortCheck([this] { return m_stop.load(); });

    CaptureOptions options;
    options.idleTimeoutS = setup.idleTimeoutS;
    options.stop = [this] { return m_stop.load(); };
    options.onCount = [this](unsigned long long n) { m_count = n; };
    AtomicFileWriter* file = m_file.get();
    DownloadJournal* journal = m_journaled ? m_journal.get() : nullptr;
    // The loop, the port and the file belong to the worker until it is
    // done; the dialog only reads the count.
    m_worker = std::thread([this, options, file, journal] {
        m_outcome = CaptureBytes(
            *m_port, journal,
            [file](std::string_view piece, std::string& e) { return file->Write(piece.data(), piece.size(), e); },
            options);
        m_done = true;
    });
    m_poll->start();
}

void CaptureDialog::Poll() {
    if (m_done) {
        Finish();
        return;
    }
    const unsigned long long n = m_count;
    // The count is shown only once it is above 0, so the waiting message stays until the first
    // byte.
    if (n) StatusLabel->setText(tr("Received: %1 bytes").arg(n));
}

void CaptureDialog::Finish() {
    m_poll->stop();
    // Joined before the port is closed and before m_outcome is read. Clearing m_journaled keeps
    // the destructor from finishing the journal a second time.
    m_worker.join();
    m_port->SetAbortCheck(nullptr);
    m_port->Close();
    if (m_journaled) {
        m_journal->Finish(m_outcome.end);
        m_journaled = false;
    }
    QString text;
    if (m_outcome.end == JournalEnd::LineError) text = tr("The line failed (%1).").arg(Local(m_outcome.lineError)) + QLatin1Char('\n');
    std::string error = m_outcome.writeError;
    // With no bytes the writer is dropped without Commit, so the old file stays as it was. The
    // idle time-out gets its own message.
    if (m_outcome.bytes == 0) {
        m_file.reset(); // the old file stays as it was
        text += m_outcome.end == JournalEnd::IdleTimeout
                    ? tr("Nothing came from the instrument for the idle time; %1 was left unchanged.").arg(m_output)
                    : tr("Nothing received; %1 was left unchanged.").arg(m_output);
    } else if (m_outcome.writeFailed || !m_file->Commit(error)) {
        m_file.reset();
        text += tr("Cannot create file ") + m_output + QStringLiteral(". ") + Local(error);
        if (!m_journal->Failed() && !m_journal->Path().empty())
            text += tr("\nThe %1 bytes received are kept in %2; tslink-cli recover writes them to another file.")
                        .arg(m_outcome.bytes)
                        .arg(Local(m_journal->Path()));
    } else {
        m_file.reset();
        m_written = m_output;
        const FieldFormat* format = Format();
        text += format ? tr("Received: %1 bytes, %2")
                             .arg(m_outcome.bytes)
                             .arg(QString::fromStdString(format->label + " (" + format->key + ")"))
                       : tr("Received: %1 bytes, in no format tslink reads by its content (tried %2)")
                             .arg(m_outcome.bytes)
                             .arg(QString::fromStdString(FieldFormatList()));
        text += QLatin1Char('\n') + tr("Written to %1").arg(m_output);
    }
    // Journal warnings are added whatever the outcome: a missing journal reports why it was not
    // created.
    if (m_journal->Path().empty())
        text += QLatin1Char('\n') + tr("Warning: the capture kept no journal: %1").arg(Local(m_journalError));
    else if (m_journal->Failed())
        text += QLatin1Char('\n') + tr("Warning: %1").arg(Local(m_journal->Error()));
    StatusLabel->setText(text);
    SetFieldsEnabled(true);
    CancelButton->setText(tr("Close"));
    CancelButton->setFocus();
}

void CaptureDialog::CancelClick() {
    // During a capture Cancel ends it (the worker sees the flag within
    // 100 ms, even inside a wait for bytes); otherwise it closes.
    if (Capturing()) {
        m_stop = true;
        return;
    }
    // Reached only when no capture runs, so the dialog never closes with a live worker.
    QDialog::reject();
}

// Esc arrives here through QDialog::reject and is handled as Cancel.
void CaptureDialog::reject() { CancelClick(); }

void CaptureDialog::closeEvent(QCloseEvent* e) {
    // The close is refused while capturing and only stops the capture; the window stays open until
    // another close after Finish.
    if (Capturing()) {
        e->ignore();
        m_stop = true;
        return;
    }
    QDialog::closeEvent(e);
}
