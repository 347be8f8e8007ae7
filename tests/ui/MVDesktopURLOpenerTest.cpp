// The desktop opener as the program runs it, with stand-in openers written by the test: one that
// finds no program for the address (as xdg-open does on a desktop without a browser), one that
// takes it, and one that is not there at all.

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "support/MVTestSupport.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVDesktopURLOpener.h"

namespace {

// Writes a shell script with the given body into the folder and returns its path, ready to be
// passed to open() as the opener program.
QString script(const std::filesystem::path& folder, const std::string& name, const std::string& body)
{
    const std::filesystem::path path = folder / name;
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before anything runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // A file made by ofstream has no execute permission, and without it the script could not be
    // started as a program.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return QString::fromStdString(path.string());
}

// An empty failure alone could mean success or no answer yet; arrived tells the two apart.
struct Answer {
    bool arrived = false;
    MVURLOpenFailure failure;
};

Answer open(const MVURL& url, const QString& program)
{
    // Shared with the callback, which may still run after the wait below has given up and this
    // function has returned.
    auto answer = std::make_shared<Answer>();
    MVOpenURLWithDesktopOpener(
        url,
        [answer](const MVURLOpenFailure& failure) {
            EXPECT_FALSE(answer->arrived) << "answered twice";
            answer->arrived = true;
            answer->failure = failure;
        },
        program);
    // The wait keeps the event loop running for up to 10 seconds, so an answer delivered through
    // it can arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer->arrived; }, 10000));
    return *answer;
}

} // namespace

TEST(MVDesktopURLOpener, TellsWhetherTheAddressWasTaken)
{
    MVTest::uiTestApplication();
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-url-opener");
    const MVURL page = *MVURL::URLWithString("https://help.example/defaults");

    // The expected failure is what the script writes to standard error, without the newline that
    // echo adds.
    const QString none
        = script(folder, "no-browser", "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3");
    const Answer refused = open(page, none);
    ASSERT_TRUE(refused.failure.has_value());
    EXPECT_EQ(*refused.failure, "xdg-open: no method available for opening 'https://help.example/defaults'");

    // This opener records its first argument in a file beside itself, so the test can read what it
    // was given.
    const QString taken = script(folder, "browser", "echo \"$1\" > \"$(dirname \"$0\")/opened\"\nexit 0");
    EXPECT_FALSE(open(page, taken).failure.has_value());
    std::string opened;
    std::getline(std::ifstream(folder / "opened"), opened);
    EXPECT_EQ(opened, "https://help.example/defaults");
    // A folder goes as its path.
    EXPECT_FALSE(open(MVURL::fileURLWithPath((folder / "a b").string(), true), taken).failure.has_value());
    // The second run overwrote the file. The space in the name shows that the path stays one
    // argument: split in two, only the part up to "a" would be recorded.
    std::getline(std::ifstream(folder / "opened"), opened);
    EXPECT_EQ(opened, (folder / "a b").string());

    // With nothing on standard error, the failure text is made from the exit status.
    const QString silent = script(folder, "silent", "exit 4");
    const Answer quiet = open(page, silent);
    ASSERT_TRUE(quiet.failure.has_value());
    EXPECT_EQ(*quiet.failure, "exit status 4");

    const Answer missing = open(page, QString::fromStdString((folder / "not-there").string()));
    ASSERT_TRUE(missing.failure.has_value());
    EXPECT_NE(missing.failure->find("not-there"), std::string::npos) << *missing.failure;
}
