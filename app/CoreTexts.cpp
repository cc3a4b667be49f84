// Texts of the Qt-free core that the window shows in its own language:
// listed here for the translation tools, translated where they are shown
// (QCoreApplication::translate with the same context).
#include <QtGlobal>

namespace {

[[maybe_unused]] const char* const kFormatNames[] = {
    QT_TRANSLATE_NOOP("Formats", "Topcon GTS-700/600/800 Coords(*.pts)"),
    QT_TRANSLATE_NOOP("Formats", "CSV File(comma separated)(*.CSV)"),
    QT_TRANSLATE_NOOP("Formats", "AutoCAD DXF File(*.DXF)"),
    QT_TRANSLATE_NOOP("Formats", "CSV File with header PT,CODE,N,E,Z(*.csv)"),
};

// The download journals' kinds and ends (link/DownloadJournal), in the
// recover dialog's list.
[[maybe_unused]] const char* const kJournalTexts[] = {
    QT_TRANSLATE_NOOP("RecoverDialog", "captured bytes"),   QT_TRANSLATE_NOOP("RecoverDialog", "coordinates"),
    QT_TRANSLATE_NOOP("RecoverDialog", "raw measurements"), QT_TRANSLATE_NOOP("RecoverDialog", "observations"),
    QT_TRANSLATE_NOOP("RecoverDialog", "cut off"),          QT_TRANSLATE_NOOP("RecoverDialog", "finished"),
    QT_TRANSLATE_NOOP("RecoverDialog", "cancelled"),        QT_TRANSLATE_NOOP("RecoverDialog", "idle-timeout"),
    QT_TRANSLATE_NOOP("RecoverDialog", "line-error"),
};

}  // namespace
