#pragma once

// The usage text of a command-line tool: asked for with --help or -h it goes to standard output
// and the tool succeeds; after a wrong argument it goes to standard error and the status is 2.

#include <cstdio>
#include <string_view>

inline bool MVToolArgumentAsksForHelp(std::string_view argument)
{
    return argument == "--help" || argument == "-h";
}

inline int MVToolPrintUsage(const char* text, bool asked)
{
    std::fputs(text, asked ? stdout : stderr);
    return asked ? 0 : 2;
}
