// Every command-line tool prints its usage on standard output and succeeds when asked with --help
// or -h, and prints the same usage on standard error with status 2 after a wrong argument;
// morvane-analyze runs all three analyses when none is named.

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/tempo/MVTempoTestFiles.h"
#include "support/MVTestSupport.h"

namespace {

// Starts the command-line tools by name from the build folder and compares what they print on each
// output stream. The first test takes the usage text from a refused run and uses it as the
// expected help text, so the refusal has to run before the help requests. The second compares a
// morvane-analyze run with no analysis named against three runs that name one each.
std::string toolPath(const std::string& name)
{
    return std::string(MORVANE_BINARY_DIR) + "/" + name;
}

// Parses each output line separately and throws on one that is not JSON. Empty output gives an
// empty list, which the size checks then catch.
std::vector<nlohmann::ordered_json> jsonLines(const std::string& text)
{
    std::vector<nlohmann::ordered_json> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(nlohmann::ordered_json::parse(line));
    }
    return lines;
}

// Returns the keys in the order printed, so comparing two results also compares the order of their
// fields.
std::vector<std::string> keyNames(const nlohmann::ordered_json& line)
{
    std::vector<std::string> names;
    for (const auto& item : line.items()) {
        names.push_back(item.key());
    }
    return names;
}

} // namespace

TEST(MorvaneToolUsage, HelpGoesToStandardOutputAndAWrongArgumentToStandardError)
{
    struct Tool {
        std::string name;
        std::vector<std::string> wrongArguments;
    };
    // The wrong arguments differ by tool: morvane-probe is refused for having none, and
    // morvane-search for having a library but no query. No a.wav is created here, so a tool must
    // reject the option before it complains about the file.
    const Tool tools[] = {
        {"morvane-analyze", {"a.wav", "--no-such-option"}},
        {"morvane-analyze-engine", {"a.wav", "--no-such-option"}},
        {"morvane-decode", {"a.wav", "--no-such-option", "1"}},
        {"morvane-key-features", {"--no-such-option"}},
        {"morvane-play", {"--no-such-option"}},
        {"morvane-probe", {}},
        {"morvane-search", {"playlists.plist"}},
        {"morvane-tempo-eval", {"--no-such-option"}},
    };
    for (const Tool& tool : tools) {
        const std::string path = toolPath(tool.name);
        std::vector<std::string> wrong = {path};
        wrong.insert(wrong.end(), tool.wrongArguments.begin(), tool.wrongArguments.end());
        const auto refused = MVTest::runProcess(wrong);
        EXPECT_EQ(refused.exitCode, 2) << tool.name;
        EXPECT_EQ(refused.standardOutput, "") << tool.name;
        // Kept whole as the expected help text. An extra error message printed around the usage
        // would make the comparison with --help fail.
        const std::string usage = refused.standardError;
        // The launcher's engine answers under the launcher's name.
        const std::string shownName = tool.name == "morvane-analyze-engine" ? "morvane-analyze" : tool.name;
        // The space after the name matters: without it, a usage line that begins with
        // morvane-analyze-engine would also match morvane-analyze.
        EXPECT_TRUE(usage.starts_with("usage: " + shownName + " ")) << tool.name << ": " << usage;

        for (const char* help : {"--help", "-h"}) {
            const auto asked = MVTest::runProcess({path, help});
            EXPECT_EQ(asked.exitCode, 0) << tool.name << " " << help;
            EXPECT_EQ(asked.standardOutput, usage) << tool.name << " " << help;
            EXPECT_EQ(asked.standardError, "") << tool.name << " " << help;
        }
    }
    // Help wins after other arguments too, where an option may stand.
    for (const std::vector<std::string>& arguments :
        std::vector<std::vector<std::string>>{{"morvane-analyze", "a.wav", "--tempo", "--help"},
            {"morvane-decode", "a.wav", "-h"}, {"morvane-play", "a.wav", "--help"}, {"morvane-probe", "a.wav", "-h"},
            {"morvane-search", "playlists.plist", "query", "--help"},
            {"morvane-tempo-eval", "--out", "report.json", "-h"}}) {
        std::vector<std::string> argv = arguments;
        // Only the copy gets the full path. The original keeps the bare name, which the usage
        // check and the failure messages need.
        argv[0] = toolPath(argv[0]);
        const auto asked = MVTest::runProcess(argv);
        EXPECT_EQ(asked.exitCode, 0) << arguments[0];
        EXPECT_TRUE(asked.standardOutput.starts_with("usage: " + arguments[0] + " ")) << arguments[0];
    }
}

TEST(MorvaneToolUsage, AnalyzeWithNoAnalysisNamedRunsAllThreeInOrder)
{
    const auto folder = MVTest::makeTemporaryDirectory("analyze-all");
    const auto clicks = MVTempoTestFiles::writeClicks(folder / "clicks.wav", 100.0, 12.0);
    const std::string tool = toolPath("morvane-analyze");

    const auto all = MVTest::runProcess({tool, clicks.string()});
    const auto lines = jsonLines(all.standardOutput);
    ASSERT_EQ(lines.size(), 3u) << all.standardError;
    // Each line is the one its analysis prints when named alone (timings aside).
    int expectedStatus = 0;
    // The position in this array is the expected position of the line in the combined output, so
    // the order is part of the test.
    const char* analyses[] = {"--tempo", "--loudness", "--key"};
    for (size_t index = 0; index < 3; ++index) {
        const auto alone = MVTest::runProcess({tool, analyses[index], clicks.string()});
        // The combined run should end with the worst status of the three: 0, 0 and 1 give 1. An
        // analysis that fails on these clicks is therefore allowed, provided it fails the same way
        // in both runs.
        expectedStatus = std::max(expectedStatus, alone.exitCode);
        const auto aloneLines = jsonLines(alone.standardOutput);
        ASSERT_EQ(aloneLines.size(), 1u) << analyses[index];
        EXPECT_EQ(lines[index]["path"], clicks.string());
        // Compares field names and not values, because values such as the time taken differ
        // between runs.
        EXPECT_EQ(keyNames(lines[index]), keyNames(aloneLines[0])) << analyses[index];
    }
    // Matching field names alone would also hold for two error lines, so these checks make sure
    // that the tempo and loudness lines carry results.
    EXPECT_TRUE(lines[0].contains("bpm"));
    EXPECT_TRUE(lines[1].contains("integratedLoudness"));
    EXPECT_EQ(all.exitCode, expectedStatus);
    std::filesystem::remove_all(folder);
}
