// The window fonts by family, each with its Linux fallbacks.
#pragma once

#include <QFont>

enum class UiFontFamily { SongTi, TimesNewRoman, Arial, SansSerif };

// A font of `family` with its pixel size set.
QFont UiFont(UiFontFamily family, int pixelSize);
