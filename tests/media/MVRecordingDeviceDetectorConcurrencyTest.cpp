/*
 * Checks that device detection gives the same answers on many threads as on one. The first test
 * builds a thousand snapshots in memory, records single-threaded results for them, then lets eight
 * threads compare against those. The second does the same with one wave file that each thread
 * opens and reads for itself. Snapshots and expected results are shared but not written once the
 * threads run; the threads report through an atomic counter, which is read after the joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MVRecordingDeviceTestSupport.h"
#include "media/MVRecordingDeviceDetector.h"

using namespace MVRecordingDeviceTest;

namespace {

// Eight threads times the start offset of 125 used below make exactly 1000, so the starting points
// spread evenly over the snapshots; keep the three numbers in step.
constexpr size_t kThreadCount = 8;
constexpr size_t kSnapshotCount = 1000;

// A thousand different snapshots that exercise every rule, the generic reading, explicit
// fields, serials, ambiguity and the fallback reasons.
std::vector<MVRecordingDeviceMetadataSnapshot> makeSnapshots()
{
    const std::vector<std::vector<MVRecordingDeviceMetadataField>> templates = {
        {{"riff.bext", "originator", "Sound Devices MixPre-6 II"}},
        {{"riff.ixml", "MANUFACTURER", "Sound Devices"}, {"riff.ixml", "MODEL", "MixPre-6 II"},
            {"riff.ixml", "SERIAL", "QD 1234 5678"}},
        {{"format", "model", "F8n Pro"}},
        {{"format", "model", "PXW-FX9"}},
        {{"format", "model", "ALEXA Mini LF"}},
        {{"format", "make", "Harbor"}, {"format", "model", "Harbor HR-2"}},
        {{"format", "title", "Red"}, {"format", "artist", "Zoom"}, {"format", "encoder", "Lavf59.27.100"}},
        {{"format", "com.apple.quicktime.make", "Canon"}, {"format", "com.apple.quicktime.model", "EOS R5"}},
        {{"stream.0", "recorder", "Deva 24"}, {"stream.0", "serial", "serial number: zx-99"}},
        {{"riff.bext", "originator_reference", "USSDVA1B2C3"}},
        {{"format", "camera", "URSA Mini Pro"}, {"chapter.0", "reel_name", "A001"}},
        {{"program.0", "service_provider", "Panasonic VariCam"}},
        {},
    };
    std::vector<MVRecordingDeviceMetadataSnapshot> snapshots;
    snapshots.reserve(kSnapshotCount);
    for (size_t index = 0; index < kSnapshotCount; ++index) {
        // A copy, so that the note added below does not pile up in the template. With 13
        // templates, index 25 takes the empty one (25 % 13 = 12) and, as 25 % 3 is 1, gets the
        // note "take 25".
        auto fields = templates[index % templates.size()];
        if (index % 3 == 1) {
            fields.push_back({"format", "note", "take " + std::to_string(index)});
        }
        // Every fifth name is a run of hex digits, the rest are plain take names. Index 90 has the
        // empty template and no note, so its snapshot is made from the name 0a1b2c3d4e5f90 alone.
        const std::string name
            = index % 5 == 0 ? "0a1b2c3d4e5f" + std::to_string(index) : "Take " + std::to_string(index);
        snapshots.push_back(snapshot(fields, name));
    }
    return snapshots;
}

} // namespace

TEST(MVRecordingDeviceDetectorConcurrency, EightThreadsAgreeWithOneOverAThousandSnapshots)
{
    const auto snapshots = makeSnapshots();
    std::vector<MVRecordingDeviceDetectionResult> expected;
    expected.reserve(snapshots.size());
    for (const auto& one : snapshots) {
        expected.push_back(MVRecordingDeviceDetector::detectFromSnapshot(one));
    }
    // Spot checks before a thread exists: a detector that gave empty results throughout would
    // otherwise agree with itself and pass.
    ASSERT_EQ(expected[0].displayName, "Sound Devices MixPre-6 II");
    ASSERT_EQ(expected[2].resolutionKind, MVRecordingDeviceResolutionKindAmbiguous);

    std::atomic<size_t> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t thread = 0; thread < kThreadCount; ++thread) {
        threads.emplace_back([&, thread] {
            // Threads wait here until the whole group is created, otherwise the first could finish
            // before the last one starts.
            while (!go.load()) {
                std::this_thread::yield();
            }
            // Each thread starts at a different place so that different patterns meet.
            for (size_t step = 0; step < snapshots.size(); ++step) {
                // Thread 7 begins at 875 and wraps to 0 at step 125; each thread still visits each
                // snapshot once.
                const size_t index = (step + thread * 125) % snapshots.size();
                if (!(MVRecordingDeviceDetector::detectFromSnapshot(snapshots[index]) == expected[index])) {
                    mismatches.fetch_add(1);
                }
            }
        });
    }
    go.store(true);
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0u);
}

TEST(MVRecordingDeviceDetectorConcurrency, SnapshotsOfOneFileFromManyThreads)
{
    const auto folder = MVTest::makeTemporaryDirectory("recdevice-concurrency");
    const auto path = folder / "A003.wav";
    writeWave(path, Bext{"sTAKE=3", "Sound Devices MixPre-6 II", "USSDVQD12345678"},
        "<BWFXML><MANUFACTURER>Sound Devices</MANUFACTURER><MODEL>MixPre-6 II</MODEL></BWFXML>");
    const auto reference = snapshotOfFile(path);
    const auto referenceResult = MVRecordingDeviceDetector::detectFromSnapshot(reference);
    ASSERT_EQ(referenceResult.matchedRuleIdentifier, "sound_devices");

    std::atomic<size_t> mismatches{0};
    std::vector<std::thread> threads;
    for (size_t thread = 0; thread < kThreadCount; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                // Each thread opens its own demuxer: FFmpeg contexts are not shared.
                const auto snapshot = snapshotOfFile(path);
                // The snapshot is compared too, so a difference in reading the file counts even
                // when the detected device comes out equal.
                if (!(snapshot == reference)
                    || !(MVRecordingDeviceDetector::detectFromSnapshot(snapshot) == referenceResult)) {
                    mismatches.fetch_add(1);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0u);
}
