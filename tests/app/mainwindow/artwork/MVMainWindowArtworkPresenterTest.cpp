// Now-playing artwork on the real artwork queue with generated MP3 and FLAC files that carry a
// 64 × 64 PNG cover: one load per picture, stale results dropped but cached, bounded decoding,
// the cleared cases, and the cache's limits.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/artwork/MVArtworkDataCache.h"
#include "app/mainwindow/artwork/MVArtworkLoading.h"
#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "library/MVPlaylistItem.h"
#include "media/MVFFmpegDecoder.h"
#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs ffmpeg with the given arguments and fails the test with its error text if it exits
// non-zero. The assertion returns from this helper only, so the caller carries on even without its
// file.
void makeMedia(const std::vector<std::string>& arguments)
{
    // With -nostdin ffmpeg doesn't wait for input, and -y overwrites an existing output instead of
    // asking.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const MVTest::ProcessResult result = MVTest::runProcess(argv);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
}

// A cover whose left half is `left` and right half `right`.
void writeCover(const fs::path& path, QColor left, QColor right, int size = 64)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(left);
    QPainter painter(&image);
    // The right half takes the remainder, so an odd size leaves no gap: 65 gives 32 columns on the
    // left and 33 on the right.
    painter.fillRect(QRect(size / 2, 0, size - size / 2, size), right);
    // The painter must let go of the image before it is saved.
    painter.end();
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

void makeTrackWithCover(const fs::path& track, const fs::path& cover, const std::string& codec)
{
    // Sound comes from the first input, a generated half-second tone, and the picture from the
    // second. The attached_pic disposition marks that stream as a cover rather than as video.
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-i", cover.string(), "-map", "0:a", "-map",
        "1:v", "-c:a", codec, "-c:v", "png", "-disposition:v", "attached_pic", track.string()});
}

// Lets a test hold the artwork queue inside a read until it opens the gate.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Open from the start, so a test that never calls close() has its reads go straight through.
    bool open = true;
    int waiting = 0;
    void close()
    {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        // Notified after the lock is dropped, so a woken thread can take the mutex at once.
        changed.notify_all();
    }
    // Called by the loader before it reads. It counts itself and notifies before waiting, which is
    // what lets waitUntilHeld() see it arrive.
    void pass()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        --waiting;
    }
    // True once a read has reached the gate, false after ten seconds without one. Call close()
    // before making the request: at an open gate the count is raised only for a moment and the
    // read isn't held.
    bool waitUntilHeld()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return waiting > 0; });
    }
};

// Being the first base of Fixture, this runs before any of its members are built, so the
// application exists by the time the cover view is constructed.
struct ApplicationFirst {
    ApplicationFirst() { MVTest::appTestApplication(); }
};

struct Fixture : ApplicationFirst, MVMainWindowArtworkPresenterHost {
    fs::path folder;
    fs::path mp3;
    fs::path flac;
    MVArtworkCoverView cover;
    // Shared with the loader, which keeps its own copies of this pointer and the next two, so a
    // read that outlasts the presenter still finds them alive.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // Atomic because the artwork queue counts up while the test's thread reads the value.
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    // Paths whose bytes are replaced (corrupt or oversized pictures).
    std::shared_ptr<std::map<std::string, std::vector<uint8_t>>> substitutes
        = std::make_shared<std::map<std::string, std::vector<uint8_t>>>();
    bool tuningFork = false;
    MVWindowTermination termination;
    std::optional<MVURL> playerURL;
    MVMainWindowHoverHelpPresenter hoverHelp{nullptr};
    // Declared last and so destroyed first, while the cover, termination and hover help it was
    // given still exist.
    std::unique_ptr<MVMainWindowArtworkPresenter> support;

    // Covers are written before the tracks that embed them, and the presenter comes last, when the
    // files and all the members it is handed are ready.
    Fixture()
    {
        folder = MVTest::makeTemporaryDirectory("morvane-artwork");
        writeCover(folder / "red-blue.png", QColor(230, 20, 20), QColor(20, 20, 230));
        writeCover(folder / "green-yellow.png", QColor(20, 200, 20), QColor(230, 230, 20));
        mp3 = folder / "one.mp3";
        flac = folder / "two.flac";
        makeTrackWithCover(mp3, folder / "red-blue.png", "libmp3lame");
        makeTrackWithCover(flac, folder / "green-yellow.png", "flac");
        makeSupport();
    }

    bool artworkPresenterIsTuningForkPlaybackURL(const std::optional<MVURL>& url) const override
    {
        // Both the flag and an .ogg path are needed, so the MP3 and FLAC are never taken for the
        // tone even while the flag is set.
        return tuningFork && url && url->path().ends_with(".ogg");
    }
    // With no current item, refreshDisplayedArtwork() has to fall back on the player's URL.
    MVPlaylistItemPtr artworkPresenterCurrentPlaybackItem() const override { return nullptr; }
    std::optional<MVURL> artworkPresenterPlayerCurrentURL() const override { return playerURL; }

    void makeSupport()
    {
        // The pointers are captured by value rather than through `this`, so the loader doesn't
        // depend on the fixture's lifetime.
        support = std::make_unique<MVMainWindowArtworkPresenter>(*this, termination, hoverHelp, nullptr, nullptr,
            [gate = gate, reads = reads, substitutes = substitutes](const MVURL& url) {
                // The gate comes before the count, so a read that is being held has not been
                // counted yet.
                gate->pass();
                ++*reads;
                if (const auto found = substitutes->find(url.path()); found != substitutes->end()) {
                    return std::optional<std::vector<uint8_t>>(found->second);
                }
                auto bytes = MVFFmpegDecoder::embeddedArtworkDataForURL(url);
                // A failed read comes out as no picture, just like a nullopt in the decoder's own
                // result.
                return bytes ? bytes.value() : std::nullopt;
            });
        support->setCoverArtworkView(&cover);
    }

    static MVURL url(const fs::path& path) { return MVURL::fileURLWithPath(path.string()); }

    // The key the presenter should arrive at, built from the file's present signature. It
    // dereferences the result unchecked, so pass file paths only, which do get a key.
    std::string keyFor(const fs::path& path) const
    {
        return *MVArtworkCacheKeyForURL(url(path), MVPlaylistItem::metadataSignatureForFileURL(url(path)));
    }

    // Runs the main queue until no key is being requested, and returns false if that doesn't
    // happen in time. It says nothing about whether a picture was found, so tests check the cover
    // separately.
    bool settle()
    {
        return MVRunMainQueueUntil([this] { return !support->requestedArtworkCacheKey(); }, 20);
    }

    // The cover's left and right colours.
    std::pair<QColor, QColor> shownColours() const
    {
        const QImage& image = cover.artworkImage();
        // Samples 8 pixels in from each side at mid-height. For a 64-pixel cover that is x = 8 and
        // x = 56, well clear of the seam at 32. A picture must be showing.
        return {image.pixelColor(8, image.height() / 2), image.pixelColor(image.width() - 8, image.height() / 2)};
    }
};

} // namespace

TEST(MVMainWindowArtworkPresenter, LoadsOnTheQueueAndShowsThePicture)
{
    Fixture f;
    EXPECT_EQ(f.support->artworkQueue()->label(), "com.morvane.player.artwork");
    EXPECT_EQ(f.support->artworkDataCache().countLimit(), 96u);
    EXPECT_EQ(f.support->artworkDataCache().totalCostLimit(), 33554432u);

    // On the second pass the MP3's picture is still up when the FLAC is requested, so the null
    // check there shows that the old cover is taken down at once.
    for (const fs::path& file : {f.mp3, f.flac}) {
        f.support->requestArtworkForURL(Fixture::url(file), std::nullopt);
        // The placeholder at once, the picture once the queue has read it.
        EXPECT_TRUE(f.cover.artworkImage().isNull());
        EXPECT_EQ(f.support->displayedArtworkCacheKey(), f.keyFor(file));
        EXPECT_EQ(f.support->requestedArtworkCacheKey(), f.keyFor(file));
        ASSERT_TRUE(f.settle());
        ASSERT_FALSE(f.cover.artworkImage().isNull()) << file;
        EXPECT_EQ(f.cover.artworkImage().size(), QSize(64, 64));
    }
    const auto [left, right] = f.shownColours();
    // The FLAC came last, so green and yellow are expected. The MP3's red and blue have only 20 in
    // these channels, far below the threshold.
    EXPECT_GT(left.green(), 150);
    EXPECT_GT(right.red(), 150);
    EXPECT_EQ(f.reads->load(), 2);
    EXPECT_EQ(f.support->artworkDataCache().count(), 2u);
    // The cost is that of the decoded pixels, not of the file: 64 × 64 × 4 = 16,384 bytes a cover,
    // 32,768 for both.
    EXPECT_EQ(f.support->artworkDataCache().totalCost(), 2u * 64 * 64 * 4);
}

TEST(MVMainWindowArtworkPresenterConcurrency, OneLoadForTheSameTrackInFlight)
{
    Fixture f;
    // Closed before the request; otherwise the first load could finish before the second request
    // and nothing would be in flight to share.
    f.gate->close();
    f.support->requestArtworkForURL(Fixture::url(f.mp3), std::nullopt);
    ASSERT_TRUE(f.gate->waitUntilHeld());
    const uint64_t identifier = f.support->artworkRequestIdentifier();
    f.support->requestArtworkForURL(Fixture::url(f.mp3), std::nullopt);
    EXPECT_EQ(f.support->queuedLoadCount(), 1u);
    // An unchanged identifier shows that the repeat joined the running load instead of replacing
    // it.
    EXPECT_EQ(f.support->artworkRequestIdentifier(), identifier);
    f.gate->release();
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(f.cover.artworkImage().isNull());
    EXPECT_EQ(f.reads->load(), 1);

    // Asked again once cached: applied at once under a new identifier, the file not read.
    f.support->requestArtworkForURL(Fixture::url(f.mp3), std::nullopt);
    EXPECT_EQ(f.support->artworkRequestIdentifier(), identifier + 1);
    EXPECT_FALSE(f.cover.artworkImage().isNull());
    EXPECT_EQ(f.reads->load(), 1);
}

TEST(MVMainWindowArtworkPresenterConcurrency, SwitchingMidLoadDropsTheOldResultButCachesIt)
{
    Fixture f;
    f.gate->close();
    f.support->requestArtworkForURL(Fixture::url(f.mp3), std::nullopt);
    ASSERT_TRUE(f.gate->waitUntilHeld());
    // Asked for while the MP3's read is held at the gate, so the MP3's result is certain to arrive
    // after it has been superseded.
    f.support->requestArtworkForURL(Fixture::url(f.flac), std::nullopt);
    f.gate->release();
    // The requested key is the FLAC's by now, so this waits for the FLAC. The MP3's result needs
    // the two waits below.
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return f.support->artworkDataCache().count() == 2; }, 20));
    ASSERT_TRUE(MVTest::waitForQuietQueues()); // the MP3's late result has come back too
    // The FLAC's green and yellow show, not the MP3's red and blue.
    EXPECT_GT(f.shownColours().first.green(), 150);
    EXPECT_EQ(f.reads->load(), 2);

    // Back to the first track: from the cache, at once, without reading the file.
    f.support->requestArtworkForURL(Fixture::url(f.mp3), std::nullopt);
    // Nothing has run the main queue since the request, so an empty key here means the picture was
    // applied within the call.
    EXPECT_FALSE(f.support->requestedArtworkCacheKey());
    EXPECT_GT(f.shownColours().first.red(), 150);
    EXPECT_EQ(f.reads->load(), 2);
}

TEST(MVMainWindowArtworkPresenter, UnusablePicturesShowThePlaceholderAndAreRemembered)
{
    Fixture f;
    const fs::path corrupt = f.folder / "corrupt.mp3";
    const fs::path huge = f.folder / "huge.mp3";
    // Copies have paths and therefore keys of their own, and they are real files with a signature.
    // Only the bytes handed over by the loader are replaced, leaving the MP3 itself usable.
    fs::copy_file(f.mp3, corrupt);
    fs::copy_file(f.mp3, huge);
    (*f.substitutes)[corrupt.string()] = std::vector<uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8};
    // A real PNG padded past 16 MiB.
    std::vector<uint8_t> padded = MVTest::readFileBytes(f.folder / "red-blue.png");
    // The PNG data at the front is still intact; only zeros follow it, up to 17 MiB.
    padded.resize(17 * 1024 * 1024, 0);
    (*f.substitutes)[huge.string()] = padded;

    for (const fs::path& file : {corrupt, huge}) {
        // Puts a real picture up first, so the empty cover afterwards must come from the unusable
        // file and not from an earlier state.
        f.support->requestArtworkForURL(Fixture::url(f.flac), std::nullopt);
        ASSERT_TRUE(f.settle());
        ASSERT_FALSE(f.cover.artworkImage().isNull());
        f.support->requestArtworkForURL(Fixture::url(file), std::nullopt);
        ASSERT_TRUE(f.settle());
        EXPECT_TRUE(f.cover.artworkImage().isNull()) << file;
        // A stored entry without a picture is the remembered failure. A null pointer would be a
        // plain miss, and the file would be read again next time.
        const MVArtworkCacheEntryPtr entry = f.support->artworkDataCache().objectForKey(f.keyFor(file));
        ASSERT_TRUE(entry) << file;
        EXPECT_FALSE(entry->hasPicture());
    }
    // Answered from the cache from then on.
    const int reads = f.reads->load();
    // Brings a picture back so that the corrupt file has something to clear. Both requests are
    // answered from the cache, so no settle() is needed between them.
    f.support->requestArtworkForURL(Fixture::url(f.flac), std::nullopt);
    f.support->requestArtworkForURL(Fixture::url(corrupt), std::nullopt);
    EXPECT_EQ(f.reads->load(), reads);
    EXPECT_TRUE(f.cover.artworkImage().isNull());
}

TEST(MVMainWindowArtworkPresenter, KeysAndClearedCases)
{
    Fixture f;
    // No signature: the file's computed one; a file that cannot be read: "", ending in "|".
    f.support->requestArtworkForURL(Fixture::url(f.mp3), std::string());
    const std::optional<std::string> signature = MVPlaylistItem::metadataSignatureForFileURL(Fixture::url(f.mp3));
    ASSERT_TRUE(signature);
    EXPECT_EQ(f.support->displayedArtworkCacheKey(), f.mp3.string() + "|" + *signature);
    ASSERT_TRUE(f.settle());
    // No "sub" folder is made, so the key below can only match if ".." is folded away in the
    // path's text.
    const fs::path missing = f.folder / "sub" / ".." / "missing.flac";
    f.support->requestArtworkForURL(Fixture::url(missing), std::nullopt);
    EXPECT_EQ(f.support->displayedArtworkCacheKey(), (f.folder / "missing.flac").string() + "|");
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.cover.artworkImage().isNull());
    // The key stays after the failed load: the placeholder now stands for this file, unlike the
    // cleared cases below, which leave no key.
    EXPECT_EQ(f.support->displayedArtworkCacheKey(), (f.folder / "missing.flac").string() + "|");

    // The tone, a non-file URL, nothing, or termination: cleared at once.
    const auto expectCleared = [&](const char* what) {
        EXPECT_FALSE(f.support->displayedArtworkCacheKey()) << what;
        EXPECT_FALSE(f.support->requestedArtworkCacheKey()) << what;
        EXPECT_TRUE(f.cover.artworkImage().isNull()) << what;
    };
    // Puts a picture and a key in place so that each clearing has something to remove. Its
    // assertions leave only the lambda, not the test.
    const auto showMP3 = [&] {
        f.support->requestArtworkForURL(Fixture::url(f.mp3), std::nullopt);
        ASSERT_TRUE(f.settle());
        ASSERT_FALSE(f.cover.artworkImage().isNull());
    };
    showMP3();
    f.tuningFork = true;
    f.playerURL = MVURL::fileURLWithPath("/usr/share/morvane/Audio/TuningFork.ogg");
    uint64_t before = f.support->artworkRequestIdentifier();
    f.support->refreshDisplayedArtwork();
    // Clearing takes a new identifier just as a request does.
    EXPECT_EQ(f.support->artworkRequestIdentifier(), before + 1);
    expectCleared("tuning fork");
    f.tuningFork = false;

    showMP3();
    f.support->requestArtworkForURL(MVURL::URLWithString("https://example.org/a.mp3"), std::nullopt);
    expectCleared("web URL");
    showMP3();
    f.support->requestArtworkForURL(std::nullopt, std::nullopt);
    expectCleared("nothing");

    // The player's URL when there is no item.
    f.playerURL = Fixture::url(f.flac);
    f.support->refreshDisplayedArtwork();
    EXPECT_EQ(f.support->displayedArtworkCacheKey(), f.keyFor(f.flac));
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(f.cover.artworkImage().isNull());

    // Kept to the end, since requests are cleared from here on. The MP3 is already cached, so this
    // also shows that termination wins over a ready picture.
    f.termination.beginPreparing();
    f.support->requestArtworkForURL(Fixture::url(f.mp3), std::nullopt);
    expectCleared("termination");
}

TEST(MVMainWindowArtworkPresenterConcurrency, ResultsForAGonePresenterAreDropped)
{
    Fixture f;
    f.gate->close();
    f.support->requestArtworkForURL(Fixture::url(f.mp3), std::nullopt);
    ASSERT_TRUE(f.gate->waitUntilHeld());
    // Destroys the presenter while its load is held inside the loader, so the result comes back
    // with nobody to receive it.
    f.support.reset();
    f.gate->release();
    ASSERT_TRUE(MVTest::waitForQuietQueues()); // the load has come back
    EXPECT_TRUE(f.cover.artworkImage().isNull());
}

TEST(MVArtworkLoading, DecodingIsBounded)
{
    MVTest::appTestApplication();
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-artwork-decode");
    const auto png = [&](int width, int height) {
        const fs::path path = folder / ("p" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // EXPECT rather than ASSERT, because the lambda returns a value and a fatal assertion
        // needs a void function.
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return MVTest::readFileBytes(path);
    };
    EXPECT_EQ(MVDecodeArtworkImage(png(64, 64)).size(), QSize(64, 64));
    // The longer side is brought down to 512 and the other keeps the ratio: 256 × 512 / 1024 = 128
    // here, and below 300 × 512 / 2000 = 76.8, rounded to 77.
    EXPECT_EQ(MVDecodeArtworkImage(png(1024, 256)).size(), QSize(512, 128));
    EXPECT_EQ(MVDecodeArtworkImage(png(300, 2000)).size(), QSize(77, 512));
    // The limit on a side is inclusive: 8,192 passes and one more is refused, however few pixels
    // there are in all.
    EXPECT_TRUE(MVDecodeArtworkImage(png(8193, 4)).isNull());
    EXPECT_FALSE(MVDecodeArtworkImage(png(8192, 4)).isNull());
    EXPECT_TRUE(MVDecodeArtworkImage({}).isNull());
    EXPECT_TRUE(MVDecodeArtworkImage({1, 2, 3}).isNull());
    // PNG is decoded in full before it is scaled, so past 4,096 x 4,096 pixels it is refused;
    // JPEG decodes at a reduced size of its own and is taken up to 8,192 a side.
    EXPECT_TRUE(MVDecodeArtworkImage(png(4097, 4096)).isNull());
    EXPECT_EQ(MVDecodeArtworkImage(png(4096, 4096)).size(), QSize(512, 512));
    const fs::path jpegPath = folder / "large.jpg";
    QImage large(6000, 4000, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    ASSERT_TRUE(large.save(QString::fromStdString(jpegPath.string()), "JPEG"));
    // At 24 million pixels this is past what PNG is allowed. The height comes to 4000 × 512 / 6000
    // = 341.3, so 341.
    EXPECT_EQ(MVDecodeArtworkImage(MVTest::readFileBytes(jpegPath)).size(), QSize(512, 341));

    // A header that claims a huge picture is refused before any pixel is decoded.
    // (IHDR's width at bytes 16 to 19, its CRC over bytes 12 to 28 at 29 to 32.)
    std::vector<uint8_t> claim = png(16, 16);
    // Patches the shared bytes in place and renews the checksum. With a stale checksum the decoder
    // could refuse the header for that reason, and the test would prove nothing about size.
    const auto setWidthByte = [&](uint8_t value) {
        // The width is big-endian, so 1 in its second byte adds 65,536 to the 16 already there.
        claim[17] = value;
        uint32_t crc = 0xFFFFFFFF;
        for (size_t i = 12; i < 29; ++i) {
            crc ^= claim[i];
            for (int bit = 0; bit < 8; ++bit) {
                // The subtraction gives a mask of all ones when the low bit is set and zero
                // otherwise, applying the polynomial without a branch.
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
        }
        crc ^= 0xFFFFFFFF;
        for (int i = 0; i < 4; ++i) {
            // Stored high byte first, as PNG requires.
            claim[size_t(29 + i)] = uint8_t(crc >> (24 - 8 * i));
        }
    };
    setWidthByte(0x01); // width 65,552
    EXPECT_TRUE(MVDecodeArtworkImage(claim).isNull());
    // The same bytes with the normal width decode: the size alone refused them.
    setWidthByte(0x00);
    EXPECT_EQ(MVDecodeArtworkImage(claim).size(), QSize(16, 16));
}

TEST(MVArtworkLoading, KeysOfURLs)
{
    EXPECT_EQ(MVArtworkCacheKeyForURL(MVURL::fileURLWithPath("/a/./b/../c.mp3"), "sig"), "/a/c.mp3|sig");
    EXPECT_EQ(MVArtworkCacheKeyForURL(MVURL::fileURLWithPath("/a/c.mp3"), std::nullopt), "/a/c.mp3|");
    // Only file URLs get a key; a signature alone isn't enough.
    EXPECT_FALSE(MVArtworkCacheKeyForURL(MVURL::URLWithString("https://example.org/c.mp3"), "sig"));
    EXPECT_FALSE(MVArtworkCacheKeyForURL(std::nullopt, "sig"));
    EXPECT_FALSE(MVNormalizedArtworkFileURL(std::nullopt));
    // A web URL passes through untouched, with its ".." still in place.
    EXPECT_EQ(MVNormalizedArtworkFileURL(MVURL::URLWithString("https://example.org/x/../c.mp3"))->absoluteString(),
        "https://example.org/x/../c.mp3");
}

TEST(MVArtworkDataCache, EvictsTheLeastRecentlyUsedByCountAndCost)
{
    const auto entry = [] { return std::make_shared<MVArtworkCacheEntry>(); };
    // A limit of 0 means none: the three entries cost 3 together and all stay. The second cache
    // turns this round and limits cost alone.
    MVArtworkDataCache byCount(3, 0);
    for (const char* key : {"a", "b", "c"}) {
        byCount.setObject(entry(), key, 1);
    }
    // Looking an entry up counts as using it. That leaves b the oldest, so b makes room for d.
    EXPECT_TRUE(byCount.objectForKey("a")); // a is now the most recent
    byCount.setObject(entry(), "d", 1);
    EXPECT_FALSE(byCount.objectForKey("b"));
    EXPECT_TRUE(byCount.objectForKey("a"));
    EXPECT_EQ(byCount.count(), 3u);

    MVArtworkDataCache byCost(0, 100);
    byCost.setObject(entry(), "x", 60);
    byCost.setObject(entry(), "y", 30);
    byCost.setObject(entry(), "x", 10); // replaced: its old cost goes
    EXPECT_EQ(byCost.totalCost(), 40u);
    // 40 + 70 = 110 is over 100, so the oldest goes. That is y, because storing x again renewed
    // its place, and 10 + 70 = 80 remains.
    byCost.setObject(entry(), "z", 70);
    EXPECT_FALSE(byCost.objectForKey("y"));
    EXPECT_EQ(byCost.totalCost(), 80u);
    byCost.removeObjectForKey("x");
    EXPECT_EQ(byCost.totalCost(), 70u);
    byCost.removeAllObjects();
    EXPECT_EQ(byCost.count(), 0u);
    EXPECT_EQ(byCost.totalCost(), 0u);
}

TEST(MVMainWindowArtworkPresenter, UsesTheControllersQueueWhenLent)
{
    MVTest::appTestApplication();
    struct NeutralHost : MVMainWindowArtworkPresenterHost {
        bool artworkPresenterIsTuningForkPlaybackURL(const std::optional<MVURL>&) const override { return false; }
        MVPlaylistItemPtr artworkPresenterCurrentPlaybackItem() const override { return nullptr; }
        std::optional<MVURL> artworkPresenterPlayerCurrentURL() const override { return std::nullopt; }
    } host;
    MVMainWindowHoverHelpPresenter hoverHelp(nullptr);
    const MVDispatchQueuePtr queue = MVDispatchQueue::createSerial("com.morvane.player.artwork");
    MVWindowTermination termination;
    MVMainWindowArtworkPresenter support(host, termination, hoverHelp, nullptr, queue);
    // Compares the queue objects themselves, since a queue the presenter made for itself would
    // carry the same label.
    EXPECT_EQ(support.artworkQueue(), queue);
}

TEST(MVArtworkDataCacheConcurrency, StoresAndReadsFromManyThreads)
{
    MVArtworkDataCache cache(8, 1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                // Multiplying by 7 steps through all 20 keys, and t shifts each thread's start.
                // With room for only 8, entries are evicted all the time while other threads look
                // them up.
                const std::string key = std::to_string((i * 7 + t) % 20);
                if (i % 3 == 0) {
                    // Costs run from 0 to 199, so eight entries can exceed 1,000 and the cost
                    // limit comes into play as well as the count.
                    cache.setObject(std::make_shared<MVArtworkCacheEntry>(), key, size_t(i % 200));
                } else if (const MVArtworkCacheEntryPtr entry = cache.objectForKey(key)) {
                    EXPECT_FALSE(entry->hasPicture());
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // All threads must be done before the totals are read and before the cache they refer to
        // goes out of scope.
        thread.join();
    }
    EXPECT_LE(cache.count(), 8u);
    EXPECT_LE(cache.totalCost(), 1000u);
}
