// Prompter: every modal message box, file dialog and print dialog of tslink
// goes through this small interface, so commands run headless in tests with
// a scripted prompter answering in place of the user.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;
class QPrinter;

enum class PromptIcon { None, Information, Question, Warning, Error };

// Buttons of a message box (combine with |) and the answer chosen.
enum PromptButtons : int { PromptOk = 1, PromptYes = 2, PromptNo = 4, PromptCancel = 8 };
enum class PromptAnswer { Ok, Yes, No, Cancel };

// One open or save dialog. `filter` is written as "desc|pattern|desc|pattern"
// ("TS coord. data file(*.BDT)|*.BDT|Text(*.TXT)|*.TXT"); `filterIndex`
// counts the pairs from 1. `defaultExt` may be written "*.BDT", ".BDT" or
// "BDT"; a typed name without an extension gets the selected type's one.
struct FileDialogRequest {
    QString title;
    QString filter;
    int filterIndex = 1;
    QString defaultExt;
    QString initialDir;
    QString fileName;  // proposed file name (save dialog)
    // A check box under the save dialog's fields (empty: none), and
    // whether it starts checked.
    QString option;
    bool optionChecked = false;
};

struct FileDialogResult {
    bool accepted = false;
    QString path;         // the chosen file, absolute
    int filterIndex = 1;  // the selected file type, counted from 1
    bool optionChecked = false;  // the request's check box, when it had one
};

class Prompter {
public:
    virtual ~Prompter();
    virtual PromptAnswer Message(QWidget* parent, const QString& caption, const QString& text,
                                 PromptIcon icon, int buttons) = 0;
    virtual FileDialogResult OpenFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual FileDialogResult SaveFile(QWidget* parent, const FileDialogRequest& request) = 0;
    // Lets the user pick a printer (or PDF output); false = cancelled.
    // `pdfFile`: the file proposed when the user prints to a PDF file.
    virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer, const QString& pdfFile) = 0;
    // Asks for one line of text: `text` holds the proposal and gets the
    // answer; false = cancelled (the base answers cancelled).
    virtual bool AskText(QWidget* parent, const QString& caption, const QString& label, QString& text);
};

// The prompter in use. SetPrompter(nullptr) restores the Qt one; the caller
// keeps ownership of the one it sets.
Prompter& CurrentPrompter();
void SetPrompter(Prompter* prompter);

// Shorthands over CurrentPrompter().
PromptAnswer ShowMessage(QWidget* parent, const QString& caption, const QString& text,
                         PromptIcon icon, int buttons);
// A failed file or printer operation, shown the way the application shows
// an error it did not expect: caption "tslink", error icon, OK.
void ShowErrorMessage(QWidget* parent, const QString& text);

// "desc|pattern|..." pairs -> Qt name filters "desc (pattern)", each pattern
// listed in both cases ("*.BDT *.bdt") since Linux names are case-sensitive.
QStringList QtNameFilters(const QString& pairs);
// The extension (no dot, no star) of the pattern of pair `index` (from 1);
// "" for "*" or "*.*".
QString FilterExtension(const QString& pairs, int index);

// The real dialogs (Qt's own, non-native ones).
class QtPrompter : public Prompter {
public:
    PromptAnswer Message(QWidget* parent, const QString& caption, const QString& text,
                         PromptIcon icon, int buttons) override;
    FileDialogResult OpenFile(QWidget* parent, const FileDialogRequest& request) override;
    FileDialogResult SaveFile(QWidget* parent, const FileDialogRequest& request) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer, const QString& pdfFile) override;
    bool AskText(QWidget* parent, const QString& caption, const QString& label, QString& text) override;
};

// Answers from queues filled by a test and records what was asked. When a
// queue is empty the prompt counts as unexpected: messages answer Cancel
// (or Ok when that is the only button), dialogs answer cancelled.
class ScriptedPrompter : public Prompter {
public:
    struct MessageSeen {
        QString caption, text;
        PromptIcon icon;
        int buttons;
    };
    struct PrintAnswer {
        bool accepted = true;
        QString pdfPath;  // when set, the printer writes a PDF there
    };

    std::deque<PromptAnswer> messageAnswers;
    std::deque<FileDialogResult> fileAnswers;
    std::deque<PrintAnswer> printAnswers;
    std::deque<QString> textAnswers; // a null QString cancels

    struct TextSeen {
        QString caption, label, proposal;
    };
    std::vector<TextSeen> textQuestions;

    std::vector<MessageSeen> messages;
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    int printRequests = 0;
    QString proposedPdf;  // the PDF file the last print dialog proposed
    int unexpected = 0;

    // Queue helpers.
    void Answer(PromptAnswer a) { messageAnswers.push_back(a); }
    void ChooseFile(const QString& path, int filterIndex = 1) {
        fileAnswers.push_back({true, path, filterIndex});
    }
    void CancelFile() { fileAnswers.push_back({false, QString(), 1}); }
    void PrintTo(const QString& pdfPath) { printAnswers.push_back({true, pdfPath}); }
    void CancelPrint() { printAnswers.push_back({false, QString()}); }

    PromptAnswer Message(QWidget* parent, const QString& caption, const QString& text,
                         PromptIcon icon, int buttons) override;
    FileDialogResult OpenFile(QWidget* parent, const FileDialogRequest& request) override;
    FileDialogResult SaveFile(QWidget* parent, const FileDialogRequest& request) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer, const QString& pdfFile) override;
    bool AskText(QWidget* parent, const QString& caption, const QString& label, QString& text) override;
};

// Installs a prompter for the lifetime of a scope (tests).
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter* p) { SetPrompter(p); }
    ~ScopedPrompter() { SetPrompter(nullptr); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;
};
