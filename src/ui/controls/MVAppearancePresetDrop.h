#pragma once

// What the program's small windows do with an appearance preset dropped on them: import and
// apply it, and on failure warn with the error's text ("The preset file could not be read."
// when it has none). GUI thread only.

#include <functional>
#include <string>

#include "platform/MVURL.h"

class QWidget;

// Shows a warning; none given: an application-modal message box over `parent`.
using MVAlertPresenter = std::function<void(const std::string& message, const std::string& informativeText)>;

// True when the preset was applied.
bool MVApplyDroppedAppearancePreset(const MVURL& url, QWidget* parent, const MVAlertPresenter& presenter);
