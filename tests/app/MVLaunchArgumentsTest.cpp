/*
 * Checks how a command line is divided into the arguments Qt receives and the file names to open.
 * A table of command lines covers option-like, empty and ordinary arguments, and a second test
 * covers command lines that give no usable program name. Both look at the two resulting lists, and
 * the table also checks the pointer vector made for Qt.
 */
#include <gtest/gtest.h>

#include "app/MVLaunchArguments.h"

// Qt is given the program's name alone; every other argument is a file, in order, as typed.
TEST(MVLaunchArguments, EveryArgumentAfterTheProgramsNameIsAFileNeverAQtOption)
{
    // These argument lists have no closing null pointer, so the function must stop at the count it
    // is given.
    struct Case {
        const char* name;
        std::vector<const char*> argv;
        std::vector<std::string> fileNames;
    };
    const std::vector<Case> cases{
        {"no files", {"morvane"}, {}},
        {"plain files", {"/usr/bin/morvane", "a.wav", "./b.flac"}, {"a.wav", "./b.flac"}},
        {"a style and its value", {"morvane", "-style", "fusion.wav"}, {"-style", "fusion.wav"}},
        {"a platform and its value", {"morvane", "-platform", "x.wav"}, {"-platform", "x.wav"}},
        {"options without values and a geometry", {"morvane", "-reverse", "-qwindowgeometry", "1x1", "a.wav"},
            {"-reverse", "-qwindowgeometry", "1x1", "a.wav"}},
        {"long forms and an end-of-options marker", {"morvane", "--style=fusion", "--", "-display"},
            {"--style=fusion", "--", "-display"}},
        {"an empty argument", {"morvane", "", "a.wav"}, {"", "a.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MVLaunchArguments arguments = MVLaunchArgumentsFromCommandLine(int(c.argv.size()), c.argv.data());
        EXPECT_EQ(arguments.qtArguments, std::vector<std::string>{c.argv[0]});
        EXPECT_EQ(arguments.fileNames, c.fileNames);
        const std::vector<char*> vector = arguments.qtArgumentVector();
        // Asserted rather than expected, since the two lines after it index the vector: the name,
        // then the null that ends an argv.
        ASSERT_EQ(vector.size(), 2u);
        EXPECT_STREQ(vector[0], c.argv[0]);
        EXPECT_EQ(vector[1], nullptr);
    }
}

TEST(MVLaunchArguments, AMissingProgramNameIsStillAName)
{
    // With a count of zero the first entry is null, so a default name has to stand in for it.
    const char* const empty[] = {nullptr};
    EXPECT_EQ(MVLaunchArgumentsFromCommandLine(0, empty).qtArguments, std::vector<std::string>{"morvane"});
    EXPECT_TRUE(MVLaunchArgumentsFromCommandLine(0, empty).fileNames.empty());
    // An empty name is replaced too but still takes up the first place, so "a.wav" is the only
    // file; the count of 2 leaves out the closing null.
    const char* const unnamed[] = {"", "a.wav", nullptr};
    const MVLaunchArguments arguments = MVLaunchArgumentsFromCommandLine(2, unnamed);
    EXPECT_EQ(arguments.qtArguments, std::vector<std::string>{"morvane"});
    EXPECT_EQ(arguments.fileNames, std::vector<std::string>{"a.wav"});
}
