#pragma once

// The QApplication of the app tests. Under the offscreen platform the screen is made large
// (1600 × 1000) and windows get no frame margins, so that the main window's own sizes apply.

#include <QApplication>
#include <cstdlib>
#include <string>

#include "foundation/MVLocalization.h"
#include "support/MVTestSupport.h"

namespace MVTest {

inline QApplication& appTestApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::string(platform) == "offscreen") {
        const std::filesystem::path config = makeTemporaryDirectory("morvane-offscreen") / "screens.json";
        writeFileText(config,
            R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
                "screens": [{"name": "main", "x": 0, "y": 0, "width": 1600, "height": 1000,
                             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "morvane-app-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Made first in a fixture that reads English texts: the application, and English as the interface
// language until the fixture goes (then Chinese, the default, again).
struct EnglishAppTestApplication {
    EnglishAppTestApplication()
    {
        appTestApplication();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
    }
    ~EnglishAppTestApplication() { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }
    EnglishAppTestApplication(const EnglishAppTestApplication&) = delete;
    EnglishAppTestApplication& operator=(const EnglishAppTestApplication&) = delete;
};

} // namespace MVTest
