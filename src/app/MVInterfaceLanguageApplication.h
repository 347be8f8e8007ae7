#pragma once

#include <QString>
#include <Qt>

#include "foundation/MVLocalization.h"

// What Qt itself draws follows the interface language, not the system's: the texts of its own
// dialogs and standard buttons (its translation catalog, qtbase_<name>.qm) and the direction
// layouts run in (right to left for Arabic).

// Qt's catalog name for the language ("zh_CN", "ja", …); "en" for English and for a language Qt
// ships no catalog for.
QString MVQtTranslationNameForAppLanguage(MVAppLanguage language);

Qt::LayoutDirection MVLayoutDirectionForAppLanguage(MVAppLanguage language);

// Installs Qt's catalog of `language` in place of the one installed before (none for English, or
// when the catalog is not installed) and sets the application's layout direction. Returns whether a
// catalog is installed. Main thread, after the QApplication exists.
bool MVApplyInterfaceLanguageToApplication(MVAppLanguage language);
