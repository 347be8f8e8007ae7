// The render callback allocates nothing. This binary's operator new and delete count what the
// thread that asks for it allocates; the callback runs on the test's own thread (manually
// stepped null device), so exactly the callback's work is counted, while the owner's side
// (routing changes, gain, a topology change, a queue replacement) runs uncounted between
// periods.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "MVPlaybackTestSupport.h"

namespace {

thread_local bool tCounting = false;
std::atomic<uint64_t> gCountedAllocations{0};
std::atomic<uint64_t> gCountedFrees{0};

void* countedAllocation(std::size_t size) noexcept
{
    if (tCounting) {
        gCountedAllocations.fetch_add(1);
    }
    return std::malloc(size == 0 ? 1 : size);
}

void countedFree(void* pointer) noexcept
{
    if (pointer != nullptr && tCounting) {
        gCountedFrees.fetch_add(1);
    }
    std::free(pointer);
}

// Counts what the calling thread allocates and frees while alive.
class CountingScope {
public:
    CountingScope()
    {
        m_allocations = gCountedAllocations.load();
        m_frees = gCountedFrees.load();
        tCounting = true;
    }
    ~CountingScope() { tCounting = false; }
    uint64_t allocations() const { return gCountedAllocations.load() - m_allocations; }
    uint64_t frees() const { return gCountedFrees.load() - m_frees; }

private:
    uint64_t m_allocations = 0;
    uint64_t m_frees = 0;
};

} // namespace

void* operator new(std::size_t size)
{
    if (void* pointer = countedAllocation(size)) {
        return pointer;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}

void operator delete(void* pointer) noexcept
{
    countedFree(pointer);
}

void operator delete[](void* pointer) noexcept
{
    countedFree(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    countedFree(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    countedFree(pointer);
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    countedFree(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    countedFree(pointer);
}

namespace {

// A routing of the two source channels onto a 5.1 device: straight, swapped, or folded into
// the centre.
MVAudioRoutingSpecPtr routing(const MVMiniAudioEngine& engine, int variant)
{
    const uint32_t devices = engine.deviceChannelCount();
    std::vector<float> gains(size_t(engine.channels()) * devices, 0.0f);
    if (variant == 0) {
        gains[0] = 1.0f;
        gains[devices + 1] = 1.0f;
    } else if (variant == 1) {
        gains[1] = 1.0f;
        gains[devices] = 1.0f;
    } else {
        gains[2] = 0.7f;
        gains[devices + 2] = 0.7f;
    }
    return MVAudioRoutingSpecCreate(
        engine.channels(), devices, engine.sourceChannelRoleKeys(), engine.deviceChannelRoleKeys(), gains.data());
}

} // namespace

TEST(MVRenderAllocation, TheCounterSeesAnAllocationOnTheCountingThread)
{
    CountingScope scope;
    std::vector<float>* made = new std::vector<float>(16);
    delete made;
    EXPECT_GE(scope.allocations(), 2u);
    EXPECT_GE(scope.frees(), 2u);
}

TEST(MVRenderAllocation, ASecondOfPlaybackWithRoutingChangesAllocatesNothingInTheCallback)
{
    using namespace MVPlaybackTest;
    const std::vector<std::string> keys{"L", "R"};
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(2,
        {MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight, MVAudioChannelPosition::FrontCenter,
            MVAudioChannelPosition::LFE, MVAudioChannelPosition::BackLeft, MVAudioChannelPosition::BackRight},
        8.0, &keys);
    ASSERT_TRUE(engine);
    engine->applyRoutingSpec(routing(*engine, 0).get());
    std::vector<float> tone(size_t(2) * 24000);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = (i / 2) % 96 < 48 ? 0.3f : -0.3f;
    }
    engine->enqueuePCMFrames(tone.data(), 24000);
    ASSERT_FALSE(engine->start().has_value());

    constexpr uint32_t kPeriods = 48000 / MVMiniAudioEngine::kDevicePeriodFrames + 1; // a second
    std::vector<float> output(size_t(MVMiniAudioEngine::kDevicePeriodFrames) * engine->deviceChannelCount());
    uint64_t allocations = 0;
    uint64_t frees = 0;
    for (uint32_t period = 0; period < kPeriods; ++period) {
        // The owner's side, uncounted: what a session changes while it plays.
        if (period % 16 == 8) {
            engine->applyRoutingSpec(routing(*engine, int(period / 16) % 3).get());
        }
        if (period == 40) {
            engine->setGainUnlocked(true, 9.0f); // the boosted, limited path
        }
        if (period == 60) {
            engine->prepareForOutputTopologyChange();
        }
        if (period == 70) {
            engine->finishOutputTopologyChangeResumingOutput(true);
        }
        if (period == 90) {
            engine->replaceQueuedPCMFrames(tone.data(), 12000, 256);
        }
        if (period == 100) {
            engine->pause();
        }
        if (period == 110) {
            ASSERT_FALSE(engine->start().has_value());
        }
        CountingScope scope;
        engine->renderManually(1, output.data());
        allocations += scope.allocations();
        frees += scope.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    // The second included sound and, once the replaced queue ran dry, underruns.
    EXPECT_GT(engine->playedFrames(), 24000u);
    EXPECT_GT(engine->renderUnderrunCount(), 0u);
}
