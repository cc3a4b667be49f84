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

}  // namespace
