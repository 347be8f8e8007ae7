// morvane-search PLAYLISTS.plist QUERY [--max N]
// Searches the tracks of a playlists file as the search field does and prints one JSON line per
// result, best first: "title", "playlist", "playlistIndex", "trackIndex", "fieldKind",
// "matchKind", "score", "playable". The file is only read, never changed (a damaged file is not
// moved aside). Exit 0 after searching (no result included), 1 when the file cannot be read,
// 2 on a usage error.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "library/MVPlaylistStore.h"
#include "search/MVTrackSearchEngine.h"
#include "search/MVTrackSearchMatcher.h"
#include "search/MVTrackSearchRanker.h"

#include "MVToolUsage.h"

namespace {

void printLine(const nlohmann::ordered_json& line)
{
    // File names need not be UTF-8: replace what is not, rather than abort.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fputs((text + "\n").c_str(), stdout);
}

int usage(bool asked = false)
{
    return MVToolPrintUsage("usage: morvane-search PLAYLISTS.plist QUERY [--max N]\n", asked);
}

} // namespace

int main(int argc, char** argv)
{
    // The query is any text, "-h" too; only the places of a file or an option ask for help.
    if ((argc >= 2 && MVToolArgumentAsksForHelp(argv[1])) || (argc >= 4 && MVToolArgumentAsksForHelp(argv[3]))) {
        return usage(true);
    }
    if (argc != 3 && argc != 5) {
        return usage();
    }
    size_t maximum = 0;
    if (argc == 5) {
        if (std::string(argv[3]) != "--max") {
            return usage();
        }
        try {
            maximum = std::stoul(argv[4]);
        } catch (...) {
            return usage();
        }
    }
    const std::string path = argv[1];
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        std::fprintf(stderr, "morvane-search: %s: not a readable playlists file\n", path.c_str());
        return 1;
    }
    MVPlaylistStore store(MVURL::fileURLWithPath(path));
    const auto playlists = store.loadPlaylists();
    const auto index = MVTrackSearchEngine::buildIndexWithPlaylists(playlists);
    const MVTrackSearchQuery query = MVTrackSearchEngine::preparedQueryForString(argv[2]);
    auto matches = MVTrackSearchMatcher::matchesForQuery(query, *index);
    MVTrackSearchRanker::sortMatches(matches);
    if (maximum > 0 && matches.size() > maximum) {
        matches.resize(maximum);
    }
    for (const auto& match : matches) {
        const MVTrackSearchDocument& document = *match.document;
        printLine(
            {{"title", document.title}, {"playlist", document.playlistName}, {"playlistIndex", document.playlistIndex},
                {"trackIndex", document.trackIndex}, {"fieldKind", match.fieldKind}, {"matchKind", match.matchKind},
                {"score", match.score}, {"playable", document.playable}});
    }
    return 0;
}
