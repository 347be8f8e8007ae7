#pragma once

// The QApplication shared by the interface tests of this folder.

#include <QApplication>

namespace MVTest {

inline QApplication& uiTestApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "morvane-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A base (or first member) that makes sure the application exists before any widget.
struct UITestApplicationFirst {
    UITestApplicationFirst() { uiTestApplication(); }
};

} // namespace MVTest
