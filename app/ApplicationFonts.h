#pragma once
// The interface's own fonts (PT Sans in four faces, from the resources), so
// the interface looks alike where the system lacks them, and the letters
// font that draws the private-use letters of the library's Russian text,
// which PT Sans lacks.

#include <QStringList>

// The family that holds the private-use letters, in the same four faces.
extern const char* const kLettersFontFamily;

// The resource faces, in the order they are loaded: PT Sans's, then the
// letters font's.
QStringList applicationFontPaths();

// Adds each file to the application font database; a file that fails is
// logged critical and the others still load. Returns the family names of
// the fonts that loaded (logged at debug level).
QStringList loadApplicationFonts(const QStringList& paths);

// The resource faces, with the letters font as the first fallback of PT
// Sans; text in the default family finds it through fontconfig, which knows
// the application's fonts. main calls it once before the QML types are
// registered.
QStringList loadApplicationFonts();
