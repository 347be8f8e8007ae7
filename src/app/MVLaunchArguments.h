#pragma once

// What the command line of a launch means. Every argument after the program's name is the name
// of a file to open, also one that reads like an option of Qt's ("-style", "-platform",
// "-reverse"): Qt's application object is given the program's name alone, so a file name can
// never change the program's look, stop it or be swallowed (and a second launch hands every
// argument over as a file). Qt's settings come from its environment variables instead
// (QT_QPA_PLATFORM, QT_STYLE_OVERRIDE, QT_SCALE_FACTOR, …). Plain values; any thread.

#include <string>
#include <vector>

struct MVLaunchArguments {
    // What Qt's application object is given: the program's name, nothing else.
    std::vector<std::string> qtArguments;
    // Every other argument, in order, untouched.
    std::vector<std::string> fileNames;

    // An argument vector over `qtArguments` (null-terminated) for QApplication, which keeps the
    // pointers: this object must outlive the application object.
    std::vector<char*> qtArgumentVector();
};

// Splits `argc`/`argv` as main receives them (a missing program name becomes "morvane").
MVLaunchArguments MVLaunchArgumentsFromCommandLine(int argc, const char* const* argv);
