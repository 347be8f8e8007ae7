/*
 * Checks that the bounded file readers return a regular file whole and turn other paths into an
 * errno code. A file over the bound, a missing path, a folder, a FIFO and a link to a device each
 * have an expected code, and the special files are read under a guard that notices a reader that
 * hangs.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/MVRegularFile.h"
#include "support/MVHostileFiles.h"
#include "support/MVTestSupport.h"

namespace {

TEST(MVRegularFile, ReadsARegularFileWholeWithinItsBound)
{
    const auto folder = MVTest::makeTemporaryDirectory("regular-file");
    MVTest::writeFileText(folder / "a.txt", "hello");
    // The bound is inclusive: five bytes pass a limit of 5, and the same file fails a limit of 4
    // with EFBIG.
    const MVResult<std::string> text = MVReadRegularFileText(folder / "a.txt", 5);
    ASSERT_TRUE(text) << text.error().debugDescription();
    EXPECT_EQ(*text, "hello");

    const MVResult<std::vector<uint8_t>> tooLarge = MVReadRegularFile(folder / "a.txt", 4);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().code, EFBIG);

    const MVResult<std::string> missing = MVReadRegularFileText(folder / "missing", 5);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_NE(missing.error().localizedDescription.find("missing"), std::string::npos);
}

TEST(MVRegularFile, RefusesSpecialFilesWithoutBlocking)
{
    struct Case {
        const char* name;
        MVTest::MVSpecialFileKind kind;
        int64_t code;
    };
    const Case cases[] = {
        {"fifo", MVTest::MVSpecialFileKind::FIFO, EINVAL},
        {"folder", MVTest::MVSpecialFileKind::Folder, EISDIR},
        {"zero", MVTest::MVSpecialFileKind::LinkToDevZero, EINVAL},
    };
    const auto folder = MVTest::makeTemporaryDirectory("regular-file");
    for (const Case& c : cases) {
        const auto path = folder / c.name;
        MVTest::makeSpecialFile(path, c.kind);
        std::optional<MVError> wholeError;
        std::optional<MVError> openError;
        // Opening a FIFO for reading normally waits for a writer, so the calls run under a guard
        // that reports whether they came back. The outcomes go to variables outside the lambda for
        // the checks after it.
        const bool returned = MVTest::runWithoutBlocking(
            [&] {
                MVResult<std::vector<uint8_t>> bytes = MVReadRegularFile(path, 1 << 20);
                wholeError = bytes ? std::nullopt : std::optional<MVError>(bytes.error());
                MVResult<MVFileDescriptor> file = MVOpenRegularFile(path);
                openError = file ? std::nullopt : std::optional<MVError>(file.error());
            },
            path);
        // Stops here if the reader hung, before the errors it was to set are read.
        ASSERT_TRUE(returned) << c.name << " blocked the reader";
        ASSERT_TRUE(wholeError.has_value()) << c.name;
        ASSERT_TRUE(openError.has_value()) << c.name;
        EXPECT_EQ(wholeError->code, c.code) << c.name;
        EXPECT_EQ(openError->code, c.code) << c.name;
        EXPECT_TRUE(MVRegularFileErrorIsWrongType(*wholeError)) << c.name;
    }
}

} // namespace
