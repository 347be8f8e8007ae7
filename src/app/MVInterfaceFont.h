#pragma once

#include <QFont>
#include <QStringList>

// The interface's Chinese, Japanese and Korean text in one typeface. Without a preference Qt takes
// each character from the first installed font that has it, so a label can mix the Noto Sans CJK
// the program is drawn with and a calligraphic Big5 font some other package installed.

// The CJK families the interface prefers, Simplified Chinese (its default language) first.
const QStringList& MVInterfaceCJKFamilies();

// `font` drawing with `primaryFamily` (a real family: a generic name such as "Sans Serif" in a list
// would give way to the next family even for Latin text) and, for what it lacks, the preferred CJK
// families that are installed; unchanged when none is installed.
QFont MVFontPreferringCJKFamilies(
    const QFont& font, const QString& primaryFamily, const QStringList& installedFamilies);

// Applies the above to the application's default font, with the family it resolves to (after the
// QApplication exists).
void MVApplyInterfaceCJKFontPreference();
