/*
 * Tests SHA-256 and SHA-1 helpers against fixed digests, and the SHA-256 running and file forms
 * against the one-shot form and the sha256sum tool, which must be installed. File digests come
 * back as results that can fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MVDigest.h"
#include "support/MVTestSupport.h"

namespace {

using namespace MVTest;

TEST(MVDigest, KnownVectors)
{
    struct Case {
        std::string input;
        std::string sha256;
        std::string sha1;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
            "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVSHA256::hexDigest(c.input), c.sha256) << c.input;
        EXPECT_EQ(MVSHA1::hexDigest(c.input), c.sha1) << c.input;
    }
}

TEST(MVDigest, RunningDigestEqualsOneShotAndRestarts)
{
    MVSHA256 running;
    running.update("a");
    running.update("bc");
    EXPECT_EQ(MVHexString(running.finish()), MVSHA256::hexDigest("abc"));
    // finish() has to leave the object ready for a new message; without the restart this digest
    // would cover "abcabc".
    running.update("abc");
    EXPECT_EQ(MVHexString(running.finish()), MVSHA256::hexDigest("abc"));
}

TEST(MVDigest, FileDigestMatchesSha256sum)
{
    auto folder = MVTest::makeTemporaryDirectory("digest");
    // 200000 bytes are exactly 3125 blocks of 64, so the padding needs a block of its own.
    std::vector<uint8_t> bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7919) >> 3);
    }
    MVTest::writeFileBytes(folder / "data.bin", bytes);
    auto digest = MVSHA256::digestOfFile((folder / "data.bin").string());
    ASSERT_TRUE(digest.ok());
    // sha256sum prints 64 hex digits and then the file name, so only the digits are compared.
    auto reference = MVTest::runProcess({"sha256sum", (folder / "data.bin").string()});
    EXPECT_EQ(reference.standardOutput.substr(0, 64), MVHexString(*digest));
}

TEST(MVDigest, UnreadableFilesAreErrorsNotEmptyDigests)
{
    auto folder = MVTest::makeTemporaryDirectory("digest");
    EXPECT_FALSE(MVSHA256::digestOfFile((folder / "missing").string()).ok());
    // On Linux a directory can be opened for reading and fails only at the read itself.
    EXPECT_FALSE(MVSHA256::digestOfFile(folder.string()).ok());
}

} // namespace
