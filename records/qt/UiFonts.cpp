/*
 * Builds the window fonts: each family becomes an ordered list of font names, and Qt uses the
 * first one installed, so the same call works where only the Linux fallbacks exist.
 */
#include "records/qt/UiFonts.h"

#include <QStringList>

QFont UiFont(UiFontFamily family, int pixelSize) {
    QStringList families;
    switch (family) {
        case UiFontFamily::SongTi:
            families << QStringLiteral("宋体") << QStringLiteral("SimSun")
                     << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("WenQuanYi Micro Hei")
                     << QStringLiteral("WenQuanYi Zen Hei");
            break;
        case UiFontFamily::TimesNewRoman:
            families << QStringLiteral("Times New Roman") << QStringLiteral("Liberation Serif")
                     << QStringLiteral("DejaVu Serif");
            break;
        case UiFontFamily::Arial:
            families << QStringLiteral("Arial") << QStringLiteral("Liberation Sans")
                     << QStringLiteral("DejaVu Sans");
            break;
        case UiFontFamily::SansSerif:
            families << QStringLiteral("Sans Serif") << QStringLiteral("DejaVu Sans");
            break;
    }
    QFont f;
    // setFamilies rather than setFamily, so the later names are tried when the earlier ones are
    // not installed.
    f.setFamilies(families);
    // A pixel size, not a point size, so text keeps the same pixel height whatever the screen's
    // DPI.
    f.setPixelSize(pixelSize);
    return f;
}
