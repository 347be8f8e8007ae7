// A stored playlist whose header the reader cannot take as it stands, through the path a user
// takes: the file loaded into the working set as at launch, then saved as the program saves. What
// can be kept is kept, and the file as it was is set aside byte for byte before it is replaced.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "MVTrackTableTestHost.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVBinaryPlistWriter.h"
#include "platform/MVPlist.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"

namespace {

namespace fs = std::filesystem;

// A record the reader takes without repair. The note's key is left out when there is no note,
// rather than stored as an empty text.
MVValue item(const std::string& title, const std::string& note = "")
{
    MVValue::Dictionary dictionary{{"path", "/music/" + title + ".wav"}, {"originalPath", "/music/" + title + ".wav"},
        {"title", title}, {"duration", 1.5}, {"playable", true}, {"errorMessage", ""}};
    if (!note.empty()) {
        dictionary["trackNote"] = MVValue(note);
    }
    return MVValue(std::move(dictionary));
}

// A track record with one value replaced (or added) as a hostile writer left it.
MVValue itemWith(const std::string& title, const std::string& key, MVValue value)
{
    // `stored` keeps the value alive while its dictionary is copied; dictionaryIf() gives a
    // pointer, which must not outlive what it points into.
    MVValue stored = item(title);
    MVValue::Dictionary dictionary = *stored.dictionaryIf();
    // Replaces the key if item() wrote it, as with "path", and adds it otherwise, as with
    // "rating".
    dictionary[key] = std::move(value);
    return MVValue(std::move(dictionary));
}

MVValue::Array items(std::initializer_list<const char*> titles)
{
    MVValue::Array array;
    for (const char* title : titles) {
        array.push_back(item(title));
    }
    return array;
}

// An upper-case UUID, as the program gives a new playlist.
bool looksLikeNewIdentifier(const std::string& text)
{
    // The length is checked first: 36 characters make the groups 8-4-4-4-12, with dashes at 8, 13,
    // 18 and 23. Lower-case digits are refused, and an identifier kept from the file, such as
    // "keep", fails on its length.
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok
            = (i == 8 || i == 13 || i == 18 || i == 23) ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// One element of the stored list and what has to come out of it. The expectations hold for both
// forms of the file, binary and XML.
struct Case {
    std::string name;
    MVValue stored; // the hostile element, stored after a well-formed playlist "keep"
    bool kept; // a playlist comes out of it
    std::string keptName; // empty: the name of an unnamed playlist
    std::optional<std::string> keptIdentifier; // none: a new one
    std::vector<std::string> keptTitles;
    // True when reading had to change or drop anything, however small. Only the two control cases
    // expect false.
    bool setAside;
};

std::vector<Case> cases()
{
    const auto dictionary = [](MVValue::Dictionary entries) { return MVValue(std::move(entries)); };
    // Titles "n0" to "n35", each with its own note. checkCase() picks out tracks whose title
    // starts with "n" and compares their notes, so no kept track of another case may have such a
    // title.
    MVValue::Array noted;
    std::vector<std::string> notedTitles;
    for (int i = 0; i < 36; ++i) {
        noted.push_back(item("n" + std::to_string(i), "cue at bar " + std::to_string(i)));
        notedTitles.push_back("n" + std::to_string(i));
    }
    // The rules behind the expectations: an identifier that is missing, empty, of another type,
    // "temporary" or already taken is replaced by a new one, while an unusable name becomes the
    // unnamed text. Items keyed in a dictionary come out in numeric order: "1", "2", "10" gives a,
    // b, c, where text order would put "10" before "2". A track with an unusable path survives
    // through its original path, but a record with neither is dropped. Even an unknown key such as
    // "rating" has the file set aside, although its track is kept.
    return {
        {"well formed (control)",
            dictionary({{"id", "W"}, {"name", "Fine"}, {"playbackMode", 2}, {"items", items({"a", "b"})}}), true,
            "Fine", "W", {"a", "b"}, false},
        {"numeric id", dictionary({{"id", 42}, {"name", "Numbers"}, {"playbackMode", 0}, {"items", items({"a", "b"})}}),
            true, "Numbers", std::nullopt, {"a", "b"}, true},
        {"empty id", dictionary({{"id", ""}, {"name", "Blank"}, {"playbackMode", 0}, {"items", items({"a"})}}), true,
            "Blank", std::nullopt, {"a"}, true},
        {"missing id", dictionary({{"name", "Lost"}, {"playbackMode", 0}, {"items", items({"a"})}}), true, "Lost",
            std::nullopt, {"a"}, true},
        {"empty name", dictionary({{"id", "E"}, {"name", ""}, {"playbackMode", 0}, {"items", items({"a"})}}), true, "",
            "E", {"a"}, true},
        {"missing name", dictionary({{"id", "M"}, {"playbackMode", 0}, {"items", items({"a"})}}), true, "", "M", {"a"},
            true},
        {"name of another type",
            dictionary({{"id", "T"}, {"name", MVValue::Array{}}, {"playbackMode", 0}, {"items", items({"a"})}}), true,
            "", "T", {"a"}, true},
        {"items as a dictionary of item records",
            dictionary({{"id", "D"}, {"name", "Keyed"}, {"playbackMode", 0},
                {"items", MVValue::Dictionary{{"10", item("c")}, {"2", item("b")}, {"1", item("a")}}}}),
            true, "Keyed", "D", {"a", "b", "c"}, true},
        {"items as a dictionary holding a non-item",
            dictionary({{"id", "X"}, {"name", "Mixed"}, {"playbackMode", 0},
                {"items", MVValue::Dictionary{{"0", item("a")}, {"1", "not an item"}}}}),
            true, "Mixed", "X", {"a"}, true},
        {"items of another type",
            dictionary({{"id", "S"}, {"name", "Text"}, {"playbackMode", 0}, {"items", "/music/a.wav"}}), true, "Text",
            "S", {}, true},
        {"no items", dictionary({{"id", "N"}, {"name", "Nothing"}, {"playbackMode", 0}}), true, "Nothing", "N", {},
            true},
        {"a second playlist with the Temporary playlist's id",
            dictionary({{"id", "temporary"}, {"name", "Notes"}, {"playbackMode", 0}, {"items", noted}}), true, "Notes",
            std::nullopt, notedTitles, true},
        {"the id of the playlist before it",
            dictionary({{"id", "keep"}, {"name", "Twin"}, {"playbackMode", 0}, {"items", items({"a"})}}), true, "Twin",
            std::nullopt, {"a"}, true},
        {"a refused item",
            dictionary({{"id", "R"}, {"name", "Refused"}, {"playbackMode", 0},
                {"items", MVValue::Array{item("a"), MVValue(5), MVValue::Dictionary{{"title", "no path"}}}}}),
            true, "Refused", "R", {"a"}, true},
        {"a track whose path is a number (its original path kept)",
            dictionary({{"id", "I1"}, {"name", "Path"}, {"playbackMode", 0},
                {"items", MVValue::Array{item("a"), itemWith("b", "path", 42)}}}),
            true, "Path", "I1", {"a", "b"}, true},
        {"a track whose note is an array",
            dictionary({{"id", "I2"}, {"name", "Note"}, {"playbackMode", 0},
                {"items", MVValue::Array{itemWith("a", "trackNote", MVValue::Array{"cue at bar 1"}), item("b")}}}),
            true, "Note", "I2", {"a", "b"}, true},
        {"a track whose duration is a text",
            dictionary({{"id", "I3"}, {"name", "Duration"}, {"playbackMode", 0},
                {"items", MVValue::Array{itemWith("a", "duration", "1.5 s")}}}),
            true, "Duration", "I3", {"a"}, true},
        {"a track whose sample rate is a fraction",
            dictionary({{"id", "I4"}, {"name", "Rate"}, {"playbackMode", 0},
                {"items", MVValue::Array{itemWith("a", "sampleRate", 44100.5)}}}),
            true, "Rate", "I4", {"a"}, true},
        {"a track whose location names its volume with a number",
            dictionary({{"id", "I5"}, {"name", "Volume"}, {"playbackMode", 0},
                {"items",
                    MVValue::Array{
                        itemWith("a", "originalLocationDescriptor", MVValue::Dictionary{{"volumeName", 7}})}}}),
            true, "Volume", "I5", {"a"}, true},
        {"a track with a key no writer writes",
            dictionary({{"id", "I6"}, {"name", "Extra"}, {"playbackMode", 0},
                {"items", MVValue::Array{itemWith("a", "rating", 5)}}}),
            true, "Extra", "I6", {"a"}, true},
        {"tracks of every kind the writer writes (control)",
            dictionary({{"id", "I7"}, {"name", "Typed"}, {"playbackMode", 0},
                {"items",
                    MVValue::Array{itemWith("a", "sampleRate", 48000),
                        itemWith("b", "finderLabelNumbers", MVValue::Array{2}), itemWith("c", "bpm", 120),
                        itemWith("d", "managed", false),
                        itemWith("e", "originalLocationDescriptor", MVValue::Dictionary{{"volumeName", "Music"}})}}}),
            true, "Typed", "I7", {"a", "b", "c", "d", "e"}, false},
        {"playback mode of another type",
            dictionary(
                {{"id", "P"}, {"name", "Mode"}, {"playbackMode", MVValue::Dictionary{}}, {"items", items({"a"})}}),
            true, "Mode", "P", {"a"}, true},
        {"an element that is no playlist", MVValue("stray"), false, "", std::nullopt, {}, true},
    };
}

std::vector<std::string> backupsIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Matches on the prefix alone, since the rest of a backup's name is not fixed here. The
        // order of the names is whatever the directory gives, which does not matter to callers
        // that expect one at most.
        if (name.starts_with(MVPlaylistStoreCorruptedBackupPrefix)) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> titlesOf(const MVPlaylist& playlist)
{
    std::vector<std::string> titles;
    for (const MVPlaylistItemPtr& stored : playlist.items()) {
        // A track without a title becomes an empty text, so the result has one entry per item and
        // a lost title shows up as a difference instead of shortening the list.
        titles.push_back(stored->title().value_or(""));
    }
    return titles;
}

// Launch, save, next launch: the working set's playlists after each of the two loads.
struct Launches {
    std::vector<MVPlaylistPtr> first; // stored playlists of the first launch, Temporary left out
    // Empty when the load had nothing to tell the user.
    std::string firstMessage;
    std::vector<MVPlaylistPtr> second;
    std::string secondMessage;
};

// Runs the load twice on the same file, with a save after the first load only. The second load
// thus shows what the first save really wrote.
Launches launchSaveAndLaunchAgain(const fs::path& file)
{
    Launches result;
    for (int launch = 0; launch < 2; ++launch) {
        // Store, host and working set are made anew for each launch, so only the file carries
        // anything from one to the next.
        auto store = std::make_shared<MVPlaylistStore>(MVURL::fileURLWithPath(file.string()));
        MVTrackTableTest::Host host;
        MVPlaylistWorkingSet set(host);
        set.loadPlaylists(*store);
        // Skips the first entry, which is the Temporary playlist. Both the list and the message
        // are taken before the save below, so they show what the load alone produced.
        std::vector<MVPlaylistPtr> stored(set.playlists().begin() + 1, set.playlists().end());
        (launch == 0 ? result.first : result.second) = stored;
        (launch == 0 ? result.firstMessage : result.secondMessage) = set.pendingErrorMessage().value_or("");
        // The second launch only reads. A save here could hide a repair that the first one had
        // failed to make lasting.
        if (launch == 1) {
            break;
        }
        MVPlaylistPersistenceHooks hooks;
        // Holds `set` by reference, which works because the persistence is declared later in the
        // same pass and is therefore destroyed first.
        hooks.playlists = [&set] { return set.playlists(); };
        hooks.preparingForTermination = [] { return false; };
        hooks.scheduleTrackSearchIndexBuildIfNeeded = [] {};
        hooks.showError = [](const std::string&) {};
        // Drops the delayed block, so the debounce can never expire and the flush below is what
        // writes the file.
        hooks.scheduler = [](double, std::function<void()>) {};
        const auto persistence = MVPlaylistPersistence::create(
            store, MVDispatchQueue::createSerial("com.morvane.player.playlists.persistence"), hooks);
        // Marks a save as pending, as a change in the program would; the flush then writes it on
        // the spot and returns the error, if there was one.
        persistence->requestPersistPlaylistsSave();
        EXPECT_EQ(persistence->flushPendingPlaylistPersistence(), std::nullopt);
    }
    return result;
}

// One case, stored after a well-formed playlist in one form of the file.
void checkCase(const Case& c, bool binary)
{
    // Looked up in the language in force now, the same one the load uses to name a playlist whose
    // own name is unusable.
    const std::string unnamed = MVLocalizedPair("未命名歌单", "Untitled Playlist");
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-playlist-repair");
    const fs::path file = folder / "playlists.plist";
    // The well-formed playlist comes first, so the case reusing the identifier "keep" meets one
    // already taken. It also shows that a damaged neighbour costs it nothing.
    const MVValue root(MVValue::Array{
        MVValue(
            MVValue::Dictionary{{"id", "keep"}, {"name", "Keep"}, {"playbackMode", 1}, {"items", items({"k1", "k2"})}}),
        c.stored,
    });
    // Kept until the end, because the backup is compared with exactly these bytes.
    const MVResult<std::vector<uint8_t>> bytes = binary ? MVBinaryPlistSerialize(root) : MVPlist::serializeXML(root);
    ASSERT_TRUE(bytes.ok());
    MVTest::writeFileBytes(file, *bytes);

    const Launches launches = launchSaveAndLaunchAgain(file);

    // The first launch: the well-formed playlist and whatever the hostile one could keep.
    ASSERT_EQ(launches.first.size(), c.kept ? 2u : 1u);
    EXPECT_EQ(launches.first[0]->playlistID(), "keep");
    EXPECT_EQ(titlesOf(*launches.first[0]), (std::vector<std::string>{"k1", "k2"}));
    if (c.kept) {
        const MVPlaylist& repaired = *launches.first[1];
        EXPECT_EQ(repaired.name(), c.keptName.empty() ? unnamed : c.keptName);
        if (c.keptIdentifier) {
            // An identifier that could be read is kept as it was, even when other parts of the
            // header needed repair.
            EXPECT_EQ(repaired.playlistID(), *c.keptIdentifier);
        } else {
            EXPECT_TRUE(looksLikeNewIdentifier(repaired.playlistID())) << repaired.playlistID();
        }
        // Matters for the playlist stored with the identifier "temporary": it must come back as an
        // ordinary one, or the next save would leave it out.
        EXPECT_FALSE(repaired.isTemporary());
        EXPECT_EQ(titlesOf(repaired), c.keptTitles);
        for (const MVPlaylistItemPtr& kept : repaired.items()) {
            if (kept->title().value_or("").starts_with("n")) {
                // Rebuilds the note from the title: "n7" gives "7" and so "cue at bar 7". This
                // ties each note to its own track, which a comparison of titles alone would not
                // do.
                EXPECT_EQ(kept->trackNote(), "cue at bar " + kept->title()->substr(1));
            }
        }
    }

    // Set aside before the save replaced it, exactly as it was; the user is told where.
    const std::vector<std::string> backups = backupsIn(folder);
    // Checked with ASSERT because backups[0] is read next and must exist.
    ASSERT_EQ(backups.size(), c.setAside ? 1u : 0u);
    if (c.setAside) {
        EXPECT_EQ(MVTest::readFileBytes(folder / backups[0]), *bytes);
        // The message was taken before the save, so the backup already had its name when the load
        // ended.
        EXPECT_NE(launches.firstMessage.find(backups[0]), std::string::npos) << launches.firstMessage;
    } else {
        EXPECT_EQ(launches.firstMessage, "");
    }

    // The next launch reads back what the first kept, with nothing left to repair.
    EXPECT_EQ(launches.secondMessage, "");
    // Equal sizes are required first, as the loop uses one index for both lists.
    ASSERT_EQ(launches.second.size(), launches.first.size());
    for (size_t p = 0; p < launches.first.size(); ++p) {
        // Also covers the new identifiers: had the replacement not been written to the file, the
        // second launch would have made another one and the two would differ.
        EXPECT_EQ(launches.second[p]->playlistID(), launches.first[p]->playlistID());
        EXPECT_EQ(launches.second[p]->name(), launches.first[p]->name());
        EXPECT_EQ(titlesOf(*launches.second[p]), titlesOf(*launches.first[p]));
    }
    // The second load must not set the file aside again, so the count stays at what the first
    // launch left.
    EXPECT_EQ(backupsIn(folder).size(), backups.size());
    fs::remove_all(folder);
}

} // namespace

TEST(MVPlaylistStoreRepair, AHostileHeaderLosesNothingAndTheFileIsSetAsideByteForByte)
{
    for (const Case& c : cases()) {
        // Both forms go through the same check, so a repair cannot depend on which of the two
        // readers produced the values.
        for (const bool binary : {true, false}) {
            // Names the case and the form in each failure. A failed ASSERT inside checkCase() ends
            // that call only, and the loop goes on with the next one.
            SCOPED_TRACE(c.name + (binary ? " (binary)" : " (XML)"));
            checkCase(c, binary);
        }
    }
}
