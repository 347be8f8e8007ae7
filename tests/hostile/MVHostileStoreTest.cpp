// Every store and preset reader against the same set of hostile files: nesting far deeper than any
// parser may recurse, containers that hold themselves, special files where a file belongs, roots of
// the wrong kind, huge strings. Each reader must come back with an error (or an empty store),
// never crash or block, and keep what it could not read: a store that sets damaged files aside
// moves it byte-identical, a reader that only reports leaves it where it was.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <variant>

#include "analysis/common/MVAnalysisResultCacheStore.h"
#include "library/MVManagedLibraryController.h"
#include "library/MVPlaylistStore.h"
#include "library/MVSubtitleAssociationStore.h"
#include "platform/MVPlist.h"
#include "platform/MVURL.h"
#include "platform/MVUserDefaults.h"
#include "services/MVAppearancePreset.h"
#include "services/MVShortcutManager.h"
#include "support/MVHostileFiles.h"
#include "support/MVTestSupport.h"

namespace {

namespace fs = std::filesystem;
using MVTest::MVSpecialFileKind;

// What a reader does with content it cannot use.
enum class Keeping { SetsAside, LeavesInPlace };

struct Reader {
    const char* name;
    Keeping keeping;
    // Whether a property list that parses but has a root of another kind (or an empty file)
    // counts as damaged; the subtitle associations read either as an empty map and leave it
    // where it is, which loses nothing.
    bool wrongRootIsDamage;
    // Where the reader looks for its file inside a fresh folder (preparing whatever it needs).
    std::function<fs::path(const fs::path& folder)> place;
    // Reads; true when the reader refused the file (an error, or an empty store).
    std::function<bool(const fs::path& file)> read;
};

MVURL urlOf(const fs::path& path)
{
    return MVURL::fileURLWithPath(path.string());
}

std::vector<Reader> readers()
{
    static std::atomic<int> suiteNumber{0};
    return {
        {"user defaults", Keeping::SetsAside, true,
            [](const fs::path& folder) {
                ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
                fs::create_directories(folder / "morvane");
                return folder / "morvane" / ("hostile-" + std::to_string(++suiteNumber) + ".plist");
            },
            [](const fs::path& file) {
                const auto defaults = MVUserDefaults::suiteNamed(file.stem().string());
                return defaults != nullptr && defaults->setAsideFilePath().has_value();
            }},
        {"playlist store", Keeping::SetsAside, true, [](const fs::path& folder) { return folder / "playlists.plist"; },
            [](const fs::path& file) {
                MVPlaylistStore store(urlOf(file));
                MVError error;
                return store.loadPlaylists(&error).empty() && !error.domain.empty();
            }},
        {"subtitle associations", Keeping::SetsAside, false,
            [](const fs::path& folder) { return folder / "subtitle-associations.plist"; },
            [](const fs::path& file) {
                auto store = MVSubtitleAssociationStore::createWithStorageURL(urlOf(file));
                return !store->subtitleFileURLForTrackAssociationKeys({"track"}) && store->loadedFromDisk()
                    && store->subtitlePathByTrackKey().empty();
            }},
        {"analysis cache", Keeping::SetsAside, true,
            [](const fs::path& folder) { return folder / "KeyAnalysisCache.plist"; },
            [](const fs::path& file) {
                MVAnalysisResultCacheStore store(
                    "com.morvane.test.hostile-cache", file.filename().string(), urlOf(file.parent_path()));
                const bool found
                    = store.lookup("track", "1", [](const MVValue&) { return std::optional<std::string>("1"); });
                return !found && store.setAsidePath().has_value();
            }},
        {"managed folder manifest", Keeping::SetsAside, true,
            [](const fs::path& folder) {
                fs::create_directories(folder / "Managed");
                return folder / "Managed" / MVManagedLibraryManifestFileName;
            },
            [](const fs::path& file) {
                MVManagedLibraryController controller;
                MVError error;
                return !controller.manifestDictionaryForManagedFolderURL(urlOf(file.parent_path()), &error)
                    && !error.domain.empty();
            }},
        {"managed track origins", Keeping::SetsAside, true,
            [](const fs::path& folder) {
                fs::create_directories(folder / "Managed");
                return folder / "Managed" / MVManagedLibraryTrackOriginsFileName;
            },
            [](const fs::path& file) {
                MVManagedLibraryController controller;
                MVError error;
                return controller
                           .trackOriginEntriesByRelativeManagedPathAtManagedFolderURL(urlOf(file.parent_path()), &error)
                           .empty()
                    && !error.domain.empty();
            }},
        {"current shortcuts", Keeping::SetsAside, true,
            [](const fs::path& folder) { return folder / MVShortcutPresetCurrentFilename; },
            [](const fs::path& file) {
                MVShortcutManager manager(urlOf(file.parent_path()));
                return manager.assignmentsByCommandIdentifier() == manager.defaultAssignments();
            }},
        {"shortcut preset handed over", Keeping::LeavesInPlace, true,
            [](const fs::path& folder) { return folder / "x.morvanekeys"; },
            [](const fs::path& file) {
                // As a file handed to the running window is taken: imported into the preset folder and applied.
                MVShortcutManager manager(urlOf(file.parent_path() / "Shortcut Presets"));
                return !manager.importAndApplyPresetAtURL(urlOf(file))
                    && manager.assignmentsByCommandIdentifier() == manager.defaultAssignments();
            }},
        {"appearance preset handed over", Keeping::LeavesInPlace, true,
            [](const fs::path& folder) { return folder / "x.morvanetheme"; },
            [](const fs::path& file) { return !MVAppearancePreset::importAndApplyPresetAtURL(urlOf(file)); }},
    };
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

struct Hostile {
    const char* name;
    // A property list that parses, with a root no store takes, or a file with no bytes at all.
    bool wrongRoot;
    // Bytes written as a regular file, or a special file made in its place.
    std::variant<std::function<std::vector<uint8_t>()>, MVSpecialFileKind> content;
};

std::vector<Hostile> hostileFiles()
{
    return {
        {"XML nested 200000 deep", false, [] { return bytesOf(MVTest::deeplyNestedXMLPropertyList(200000)); }},
        {"JSON nested 150000 deep", false,
            [] { return bytesOf("{\"shortcuts\": " + MVTest::deeplyNestedJSON(150000, "deep") + "}"); }},
        {"binary plist nested 200000 deep", false, [] { return MVTest::deeplyNestedBinaryPropertyList(200000); }},
        {"binary plist holding itself", false, [] { return MVTest::cyclicBinaryPropertyList(); }},
        {"root of the wrong kind", true,
            [] { return bytesOf("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>"); }},
        {"JSON root of the wrong kind", false, [] { return bytesOf("[1, 2, 3]"); }},
        {"huge string", true, [] { return bytesOf(MVTest::hugeStringXMLPropertyList(8 << 20)); }},
        {"binary plist cut in half", false,
            [] {
                std::vector<uint8_t> bytes = MVPlist::serializeBinary(
                    MVValue::Dictionary{{"id", "x"}, {"entries", MVValue::Array{"a", "b", "c"}}})
                                                 .value();
                bytes.resize(bytes.size() / 2);
                return bytes;
            }},
        {"XML plist cut in half", false,
            [] {
                const std::string text
                    = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>id</key><string>x</string>"
                      "<key>entries</key><array><string>a</string></array></dict></plist>";
                return bytesOf(text.substr(0, text.size() / 2));
            }},
        {"empty file", true, [] { return std::vector<uint8_t>(); }},
        {"huge JSON string", false, [] { return bytesOf("{\"format\": \"" + std::string(4 << 20, 'x') + "\"}"); }},
        {"FIFO", false, MVSpecialFileKind::FIFO},
        {"folder", false, MVSpecialFileKind::Folder},
        {"link to /dev/zero", false, MVSpecialFileKind::LinkToDevZero},
    };
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
};

Identity identityOf(const fs::path& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    return {info.st_dev, info.st_ino};
}

// The entry of the folder that is the original file (the same inode), if any is left.
std::optional<fs::path> findOriginal(const fs::path& folder, const Identity& original)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const Identity identity = identityOf(entry.path());
        if (identity.device == original.device && identity.inode == original.inode) {
            return entry.path();
        }
    }
    return std::nullopt;
}

class MVHostileStore : public testing::TestWithParam<size_t> { };

TEST_P(MVHostileStore, RefusesEveryHostileFileAndKeepsIt)
{
    const Reader reader = readers().at(GetParam());
    const fs::path root = MVTest::makeTemporaryDirectory("hostile-stores");
    int caseNumber = 0;
    for (const Hostile& hostile : hostileFiles()) {
        SCOPED_TRACE(std::string(reader.name) + " / " + hostile.name);
        const fs::path folder = root / std::to_string(++caseNumber);
        fs::create_directories(folder);
        const fs::path file = reader.place(folder);
        std::optional<std::vector<uint8_t>> bytes;
        if (const auto* make = std::get_if<std::function<std::vector<uint8_t>()>>(&hostile.content)) {
            bytes = (*make)();
            MVTest::writeFileBytes(file, *bytes);
        } else {
            MVTest::makeSpecialFile(file, std::get<MVSpecialFileKind>(hostile.content));
        }
        const Identity original = identityOf(file);

        bool refused = false;
        const bool returned = MVTest::runWithoutBlocking([&] { refused = reader.read(file); }, file);
        ASSERT_TRUE(returned) << "the reader blocked";
        EXPECT_TRUE(refused);

        const std::optional<fs::path> kept = findOriginal(file.parent_path(), original);
        ASSERT_TRUE(kept.has_value()) << "the original is gone";
        if (!bytes) {
            continue; // a special file may be set aside or left, as long as it is kept
        }
        EXPECT_EQ(MVTest::readFileBytes(*kept), *bytes) << "the original changed";
        if (reader.keeping == Keeping::SetsAside && (reader.wrongRootIsDamage || !hostile.wrongRoot)) {
            EXPECT_NE(*kept, file) << "the damaged file was not set aside";
        } else {
            EXPECT_EQ(*kept, file) << "a file that is only reported moved";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, MVHostileStore, testing::Range(size_t(0), readers().size()),
    [](const testing::TestParamInfo<size_t>& info) {
        std::string name;
        for (const char c : std::string(readers().at(info.param).name)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

} // namespace
