#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "platform/MVFileReplacement.h"
#include "support/MVTestSupport.h"

// A file replaced piece by piece: compared first, written only from a difference on, renamed
// into place with its old mode, and never touched when the replacement is dropped.

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

size_t entryCount(const fs::path& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

TEST(MVFileReplacement, ComparesWithTheFileItReplaces)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-replacement");
    const fs::path file = folder / "store.plist";
    MVTest::writeFileText(file, "0123456789");
    const MVFileReplacement replacement(file);
    ASSERT_EQ(replacement.existingSize(), std::optional<uint64_t>(10));
    struct Case {
        uint64_t offset;
        std::string text;
        bool matches;
    };
    for (const Case& c : std::vector<Case>{{0, "0123", true}, {6, "6789", true}, {3, "", true}, {10, "", true},
             {0, "0123456789", true}, {2, "2x", false}, {8, "89a", false}, {11, "", false}, {9, "9", true}}) {
        const std::vector<uint8_t> bytes = bytesOf(c.text);
        EXPECT_EQ(replacement.existingMatches(c.offset, bytes.data(), bytes.size()), c.matches)
            << c.offset << " \"" << c.text << "\"";
    }

    // No file, a folder in its place: nothing to compare with.
    EXPECT_FALSE(MVFileReplacement(folder / "none.plist").existingSize().has_value());
    fs::create_directory(folder / "folder.plist");
    const MVFileReplacement overFolder(folder / "folder.plist");
    EXPECT_FALSE(overFolder.existingSize().has_value());
    EXPECT_FALSE(overFolder.existingMatches(0, nullptr, 0));
}

TEST(MVFileReplacement, WritesPiecesInAnyOrderAndKeepsTheMode)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-replacement");
    const fs::path file = folder / "store.plist";
    MVTest::writeFileText(file, "old contents that are longer");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    MVFileReplacement replacement(file);
    const std::vector<uint8_t> tail = bytesOf("world");
    const std::vector<uint8_t> head = bytesOf("hello ");
    EXPECT_FALSE(replacement.started());
    ASSERT_FALSE(replacement.write(6, tail.data(), tail.size()).has_value());
    EXPECT_TRUE(replacement.started());
    ASSERT_FALSE(replacement.write(0, head.data(), head.size()).has_value());
    // Until the commit the old file is what it was.
    EXPECT_EQ(MVTest::readFileBytes(file), bytesOf("old contents that are longer"));
    replacement.startWriteBack(0, 11);
    ASSERT_FALSE(replacement.commit(11).has_value());
    EXPECT_EQ(MVTest::readFileBytes(file), bytesOf("hello world"));
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entryCount(folder), 1u); // no temporary left behind

    // Committed with nothing written: an empty file.
    MVFileReplacement empty(folder / "empty.plist");
    ASSERT_FALSE(empty.commit(0).has_value());
    EXPECT_TRUE(MVTest::readFileBytes(folder / "empty.plist").empty());
}

TEST(MVFileReplacement, ADroppedReplacementLeavesTheFileAndNoTemporary)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-replacement");
    const fs::path file = folder / "store.plist";
    MVTest::writeFileText(file, "kept");
    {
        MVFileReplacement replacement(file);
        const std::vector<uint8_t> bytes = bytesOf("never committed");
        ASSERT_FALSE(replacement.write(0, bytes.data(), bytes.size()).has_value());
        EXPECT_EQ(entryCount(folder), 2u);
    }
    EXPECT_EQ(MVTest::readFileBytes(file), bytesOf("kept"));
    EXPECT_EQ(entryCount(folder), 1u);

    // A folder that cannot take a temporary: the write fails with the file's path in the error.
    MVFileReplacement nowhere(folder / "missing" / "store.plist");
    const std::vector<uint8_t> bytes = bytesOf("x");
    const std::optional<MVError> error = nowhere.write(0, bytes.data(), bytes.size());
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->localizedDescription.find("store.plist"), std::string::npos);
    EXPECT_FALSE(nowhere.started());
}
