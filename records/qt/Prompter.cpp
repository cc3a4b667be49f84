/*
 * Routes every dialog through one Prompter. CurrentPrompter gives the one set by SetPrompter, or a
 * static QtPrompter when none is set. QtPrompter shows real Qt message boxes, file, input and
 * print dialogs. ScriptedPrompter records each request, answers it from queues filled beforehand,
 * and counts in `unexpected` a request with no answer queued. File types arrive as
 * "desc|pattern|..." text; QtNameFilters and FilterExtension read it in the same order, with
 * 1-based indexes.
 */
#include "records/qt/Prompter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QShortcut>
#include <QGridLayout>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

QtPrompter& DefaultPrompter() {
    static QtPrompter prompter;
    return prompter;
}

// Null means the default QtPrompter; SetPrompter(nullptr) returns to it. The pointer is only held,
// not deleted.
Prompter* g_prompter = nullptr;

// The pairs of a "desc|pattern|desc|pattern" filter text.
std::vector<std::pair<QString, QString>> FilterPairs(const QString& pairs) {
    std::vector<std::pair<QString, QString>> out;
    const QStringList parts = pairs.split(QLatin1Char('|'));
    // A trailing description without a pattern is dropped: "A|*.a|B" gives one pair.
    for (int i = 0; i + 1 < parts.size(); i += 2) out.emplace_back(parts[i], parts[i + 1]);
    return out;
}

// "*.txt" and ".txt" both give "txt"; "*.*" loses its star and dot and leaves "*", which is
// cleared to empty.
QString StripExtension(QString ext) {
    if (ext.startsWith(QLatin1String("*"))) ext.remove(0, 1);
    if (ext.startsWith(QLatin1String("."))) ext.remove(0, 1);
    if (ext == QLatin1String("*")) ext.clear();
    return ext;
}

void SetUpFileDialog(QFileDialog& dlg, const FileDialogRequest& request) {
    // Qt's own dialog is needed for the grid layout that SaveFile adds its check box to.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setWindowTitle(request.title);
    if (!request.initialDir.isEmpty()) dlg.setDirectory(request.initialDir);
    const QStringList filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // filterIndex counts from 1; any index outside the list selects the first type.
        const int idx = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                            ? request.filterIndex
                            : 1;
        dlg.selectNameFilter(filters[idx - 1]);
        QString ext = FilterExtension(request.filter, idx);
        // A selected pattern with no fixed extension falls back to the request's default
        // extension.
        if (ext.isEmpty()) ext = StripExtension(request.defaultExt);
        dlg.setDefaultSuffix(ext);
        // The suffix given to a typed name follows the selected file type.
        const QString pairs = request.filter;
        // The dialog is the connection's context, so the connection ends with the dialog that the
        // lambda holds by reference. The filter lists are copied into it.
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                         [&dlg, filters, pairs](const QString& f) {
                             const int i = static_cast<int>(filters.indexOf(f));
                             // i + 1 because FilterExtension counts from 1; a type whose pattern
                             // has no fixed extension sets an empty suffix.
                             if (i >= 0) dlg.setDefaultSuffix(FilterExtension(pairs, i + 1));
                         });
    } else {
        dlg.setDefaultSuffix(StripExtension(request.defaultExt));
    }
}

FileDialogResult RunFileDialog(QFileDialog& dlg, const FileDialogRequest& request) {
    FileDialogResult result;
    // A rejected or empty dialog returns the default result, with accepted false.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return result;
    result.accepted = true;
    result.path = dlg.selectedFiles().first();
    const QStringList filters = QtNameFilters(request.filter);
    const int i = static_cast<int>(filters.indexOf(dlg.selectedNameFilter()));
    // A filter that is not in the list reads back as type 1.
    result.filterIndex = i >= 0 ? i + 1 : 1;
    return result;
}

}  // namespace

Prompter::~Prompter() = default;

Prompter& CurrentPrompter() { return g_prompter ? *g_prompter : DefaultPrompter(); }

void SetPrompter(Prompter* prompter) { g_prompter = prompter; }

PromptAnswer ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                         PromptIcon icon, int buttons) {
    return CurrentPrompter().Message(parent, caption, text, icon, buttons);
}

void ShowErrorMessage(QWidget* parent, const QString& text) {
    ShowMessage(parent, QStringLiteral("tslink"), text, PromptIcon::Error, PromptOk);
}

QStringList QtNameFilters(const QString& pairs) {
    QStringList out;
    for (const auto& [desc, pattern] : FilterPairs(pairs)) {
        QStringList patterns;
        // Each pattern is offered as given, in upper case and in lower case, without duplicates,
        // so any case of a name matches on a case-sensitive file system. "Text|*.txt;*.Csv" gives
        // "Text (*.txt *.TXT *.Csv *.CSV *.csv)".
        for (const QString& p : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            if (!patterns.contains(t)) patterns << t;
            const QString up = t.toUpper(), low = t.toLower();
            if (!patterns.contains(up)) patterns << up;
            if (!patterns.contains(low)) patterns << low;
        }
        out << desc + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1String(")");
    }
    return out;
}

QString FilterExtension(const QString& pairs, int index) {
    const auto list = FilterPairs(pairs);
    if (index < 1 || index > static_cast<int>(list.size())) return QString();
    QString pattern = list[static_cast<size_t>(index - 1)].second;
    // Only the first pattern counts: "*.gsi;*.txt" gives "gsi". "*.*" gives "*" and so nothing,
    // and "*" has no dot and gives nothing.
    pattern = pattern.section(QLatin1Char(';'), 0, 0).trimmed();
    const int dot = static_cast<int>(pattern.lastIndexOf(QLatin1Char('.')));
    if (dot < 0) return QString();
    const QString ext = pattern.mid(dot + 1);
    return ext.contains(QLatin1Char('*')) ? QString() : ext;
}

// ---------------------------------------------------------------------------
PromptAnswer QtPrompter::Message(QWidget* parent, const QString& caption, const QString& text,
                                 PromptIcon icon, int buttons) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
        case PromptIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
        case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
        case PromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case PromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    QMessageBox::StandardButtons sb;
    if (buttons & PromptYes) sb |= QMessageBox::Yes;
    if (buttons & PromptNo) sb |= QMessageBox::No;
    if (buttons & PromptOk) sb |= QMessageBox::Ok;
    if (buttons & PromptCancel) sb |= QMessageBox::Cancel;
    // A request with none of the four button bits still gets an Ok button, so the box can always
    // be closed.
    if (!sb) sb = QMessageBox::Ok;
    box.setStandardButtons(sb);
#ifndef Q_OS_WIN
    // Ctrl+C copies the message, as a message box does on Windows (Qt does
    // it there only), so what a message says can be pasted into a report.
    QShortcut copy(QKeySequence::Copy, &box);
    QObject::connect(&copy, &QShortcut::activated, &box, [&box]() {
        const QString line = QStringLiteral("---------------------------\n");
        // The text is laid out as title, message and buttons between dashed lines.
        QString text = line + box.windowTitle() + QLatin1Char('\n') + line + box.text() + QLatin1Char('\n') + line;
        // '&' marks a shortcut letter in a button text and is left out of the copy.
        for (const QAbstractButton* b : box.buttons()) text += b->text().remove(QLatin1Char('&')) + QStringLiteral("   ");
        QGuiApplication::clipboard()->setText(text + QLatin1Char('\n') + line);
    });
#endif
    switch (box.exec()) {
        case QMessageBox::Yes: return PromptAnswer::Yes;
        case QMessageBox::No: return PromptAnswer::No;
        case QMessageBox::Ok: return PromptAnswer::Ok;
        // Closing the box another way, such as Escape, counts as Cancel when Cancel was offered or
        // Ok was not. For example, an Ok-only box answers Ok, while a Yes/No box answers Cancel.
        default: return (buttons & PromptCancel) || !(buttons & PromptOk) ? PromptAnswer::Cancel
                                                                           : PromptAnswer::Ok;
    }
}

FileDialogResult QtPrompter::OpenFile(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dlg(parent);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    SetUpFileDialog(dlg, request);
    return RunFileDialog(dlg, request);
}

FileDialogResult QtPrompter::SaveFile(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dlg(parent);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    SetUpFileDialog(dlg, request);
    if (!request.fileName.isEmpty()) dlg.selectFile(request.fileName);
    // Qt's own dialog lays its fields out in a grid: the check box goes in
    // a row of its own under them.
    QCheckBox* option = nullptr;
    if (!request.option.isEmpty()) {
        // Only a grid layout gets the check box. Otherwise option stays null, and the result
        // repeats the request's own optionChecked.
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
            option = new QCheckBox(request.option, &dlg);
            option->setObjectName(QStringLiteral("option"));
            option->setChecked(request.optionChecked);
            // rowCount() is the first free row; a column span of -1 reaches the last column.
            grid->addWidget(option, grid->rowCount(), 0, 1, -1);
        }
    }
    FileDialogResult result = RunFileDialog(dlg, request);
    result.optionChecked = option ? option->isChecked() : request.optionChecked;
    return result;
}

bool QtPrompter::ChoosePrinter(QWidget* parent, QPrinter& printer, const QString& pdfFile) {
    // Qt's dialog would propose a name made from the document name in the
    // current folder. Without a printer, PDF is all it offers and takes the
    // printer's file name; with printers, the output file box (its line
    // edit "filename") gets it for when the user picks PDF.
    if (!pdfFile.isEmpty() && QPrinterInfo::availablePrinterNames().isEmpty()) printer.setOutputFileName(pdfFile);
    QPrintDialog dlg(&printer, parent);
    if (!pdfFile.isEmpty()) {
        // When no child has that name, the dialog keeps its own proposal.
        if (auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("filename"))) edit->setText(pdfFile);
    }
    return dlg.exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------------------
bool Prompter::AskText(QWidget*, const QString&, const QString&, QString&) { return false; }

bool QtPrompter::AskText(QWidget* parent, const QString& caption, const QString& label, QString& text) {
    bool ok = false;
    // text is the box's starting value and changes only when the user accepts.
    const QString answer = QInputDialog::getText(parent, caption, label, QLineEdit::Normal, text, &ok);
    if (ok) text = answer;
    return ok;
}

bool ScriptedPrompter::AskText(QWidget*, const QString& caption, const QString& label, QString& text) {
    // The question is recorded with the text as it stood before the answer.
    textQuestions.push_back({caption, label, text});
    if (textAnswers.empty()) {
        ++unexpected;
        return false;
    }
    const QString a = textAnswers.front();
    textAnswers.pop_front();
    // A null string in the queue plays a cancel; an empty string that is not null answers with
    // empty text.
    if (a.isNull()) return false;
    text = a;
    return true;
}

PromptAnswer ScriptedPrompter::Message(QWidget*, const QString& caption, const QString& text,
                                       PromptIcon icon, int buttons) {
    messages.push_back({caption, text, icon, buttons});
    if (messageAnswers.empty()) {
        // With no queued answer, a message offering only Ok, or no buttons, is acknowledged
        // without counting; anything else counts as unexpected and answers Cancel.
        if (buttons == PromptOk || buttons == 0) return PromptAnswer::Ok;
        ++unexpected;
        return PromptAnswer::Cancel;
    }
    const PromptAnswer a = messageAnswers.front();
    messageAnswers.pop_front();
    return a;
}

FileDialogResult ScriptedPrompter::OpenFile(QWidget*, const FileDialogRequest& request) {
    // OpenFile and SaveFile take their answers from the same fileAnswers queue, in the order they
    // are called.
    openRequests.push_back(request);
    if (fileAnswers.empty()) {
        ++unexpected;
        return {};
    }
    FileDialogResult r = fileAnswers.front();
    fileAnswers.pop_front();
    return r;
}

FileDialogResult ScriptedPrompter::SaveFile(QWidget*, const FileDialogRequest& request) {
    saveRequests.push_back(request);
    if (fileAnswers.empty()) {
        ++unexpected;
        return {};
    }
    FileDialogResult r = fileAnswers.front();
    fileAnswers.pop_front();
    return r;
}

bool ScriptedPrompter::ChoosePrinter(QWidget*, QPrinter& printer, const QString& pdfFile) {
    ++printRequests;
    // Only the last proposed PDF name is kept.
    proposedPdf = pdfFile;
    if (printAnswers.empty()) {
        ++unexpected;
        return false;
    }
    PrintAnswer a = printAnswers.front();
    printAnswers.pop_front();
    // An accepted answer with a PDF path makes the printer write a PDF to that file, as choosing
    // PDF in the real dialog would.
    if (a.accepted && !a.pdfPath.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(a.pdfPath);
    }
    return a.accepted;
}
