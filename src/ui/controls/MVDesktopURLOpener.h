#pragma once

// Opens a web address or a folder with the desktop's opener (`xdg-open`, or the program given)
// and tells how it went. A desktop with no program for the address makes the opener fail after
// it started, so the answer waits for its end: none when the address was taken, else what went
// wrong (the opener's own last words when it gave any). A browser the opener starts and waits
// for is not waited for longer than the opener runs. GUI thread only; `done` runs there, once,
// and not at all when the application ends first.

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "platform/MVURL.h"

using MVURLOpenFailure = std::optional<std::string>;
using MVURLOpenCompletion = std::function<void(const MVURLOpenFailure& failure)>;
// Opens the address and answers through the completion (a test's fake answers at once).
using MVURLOpener = std::function<void(const MVURL& url, MVURLOpenCompletion done)>;

void MVOpenURLWithDesktopOpener(
    const MVURL& url, MVURLOpenCompletion done, const QString& program = QStringLiteral("xdg-open"));
