/*
 * Checks how the result of a key analysis becomes labels drawn over the waveform. Timeline
 * segments are first turned into markers, which drops unusable and repeated ones; the layout then
 * maps the markers' start times to lines and label boxes for a given size and duration. Most tests
 * call these steps as plain functions, with a fixed text size so that the rectangles do not depend
 * on fonts. The last one hands markers to a real view and steps its opacity fade with a manual
 * clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVWaveformKeyMarkers.h"
#include "ui/controls/MVWaveformView.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets both leading flags, the state in which markers are produced; a test that needs one of them
// off clears it on a copy.
MVWaveformKeyResult modulating(std::vector<MVWaveformKeyTimelineSegment> segments)
{
    return {true, true, std::move(segments)};
}

// Appends a star to a marker flagged as segment start, so order, text and flag can be compared as
// one list.
std::vector<std::string> labels(const MVWaveformKeyModulationMarkers& markers)
{
    std::vector<std::string> result;
    for (const auto& marker : markers) {
        result.push_back(marker->displayLabel() + (marker->isSegmentStart() ? "*" : ""));
    }
    return result;
}

// Every label 7 points per character, 12 high.
QSizeF fixedMeasure(const std::string& label)
{
    return {7.0 * static_cast<double>(label.size()), 12.0};
}

TEST(MVWaveformKeyMarkers, CompactLabels)
{
    struct Case {
        int64_t tonic;
        bool minor;
        const char* label;
    } cases[] = {{0, false, "C"}, {3, false, "Eb"}, {3, true, "eb"}, {6, true, "f#"}, {9, true, "a"}, {11, false, "B"},
        {12, false, ""}, {-1, true, ""}};
    // Tonics count semitones from C at 0 to B at 11, with capitals for major and small letters for
    // minor: 3 is Eb or eb. Outside that range, as with 12 and -1, the label is empty.
    for (const Case& c : cases) {
        MVWaveformKeyTimelineSegment segment{0, 1, c.tonic, c.minor};
        EXPECT_EQ(MVWaveformCompactKeyLabelForTimelineSegment(&segment), c.label) << c.tonic;
    }
    EXPECT_EQ(MVWaveformCompactKeyLabelForTimelineSegment(nullptr), "");
}

TEST(MVWaveformKeyMarkers, AModulatingTimelineGivesOneMarkerPerStretch)
{
    MVWaveformKeyResult result = modulating({{0, 60, 0, false}, {60, 120, 9, true}, {120, 180, 0, false}});
    MVWaveformKeyModulationMarkers markers = MVWaveformMarkersForKeyResult(&result);
    // The second C is kept although the key occurred before, because it starts at another time.
    // The star belongs to the opening stretch.
    EXPECT_EQ(labels(markers), (std::vector<std::string>{"C*", "a", "C"}));
    EXPECT_EQ(markers[1]->startTime(), 60);

    // Without modulation, without a key, or without a result: none.
    MVWaveformKeyResult steady = result;
    steady.hasModulation = false;
    EXPECT_TRUE(MVWaveformMarkersForKeyResult(&steady).empty());
    MVWaveformKeyResult keyless = result;
    keyless.hasKey = false;
    EXPECT_TRUE(MVWaveformMarkersForKeyResult(&keyless).empty());
    EXPECT_TRUE(MVWaveformMarkersForKeyResult(nullptr).empty());
}

TEST(MVWaveformKeyMarkers, UnlabelledEmptyDuplicateAndNonFiniteStretchesAreDropped)
{
    MVWaveformKeyResult result = modulating({
        {0, 10, 12, false}, // no name: dropped, yet it was the opening stretch
        {10, 10, 2, false}, // no length
        {20, 30, 2, false}, {20.04, 35, 2, false}, // the same key in the same tenth of a second
        {20.04, 35, 4, false}, // another key there is kept
        {-kInf, 40, 5, false}, {1e300, 2e300, 5, false}, // beyond any integer: saturated, kept
        {2e300, 3e300, 5, false}, // the same saturated tenths and key: one marker
        {50, kInf, 7, false}, {kNaN, 60, 7, false}, {-3, 5, 1, false}, // a negative start is raised to 0
    });
    MVWaveformKeyModulationMarkers markers = MVWaveformMarkersForKeyResult(&result);
    // No label has a star: the opening stretch was dropped and the next one does not inherit its
    // flag. 20 and 20.04 both round to 200 tenths, so the second D goes, while E at the same tenth
    // stays.
    EXPECT_EQ(labels(markers), (std::vector<std::string>{"D", "E", "F", "C#"}));
    // Saturation affects the comparison of tenths; the marker itself keeps its unrounded start.
    EXPECT_EQ(markers[2]->startTime(), 1e300);
    EXPECT_EQ(markers[3]->startTime(), 0);
}

TEST(MVWaveformKeyMarkers, TenthsOfASecondSaturate)
{
    // Halves round away from zero: 12.5 tenths become 13, and -12.5 become -13.
    EXPECT_EQ(MVWaveformTenthsOfSecond(1.25), 13);
    EXPECT_EQ(MVWaveformTenthsOfSecond(-1.25), -13);
    EXPECT_EQ(MVWaveformTenthsOfSecond(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(MVWaveformTenthsOfSecond(-1e300), std::numeric_limits<int64_t>::min());
    // The input would fit the integer, but ten times it is 9.3e18, just above the largest 64-bit
    // value of about 9.22e18.
    EXPECT_EQ(MVWaveformTenthsOfSecond(9.3e17), std::numeric_limits<int64_t>::max());
    EXPECT_FALSE(MVWaveformTenthsOfSecond(kInf).has_value());
    EXPECT_FALSE(MVWaveformTenthsOfSecond(kNaN).has_value());
}

TEST(MVWaveformKeyMarkers, MarkerStartIsNeverNegativeOrNonFinite)
{
    for (double bad : {-1.0, kNaN, kInf, -kInf}) {
        EXPECT_EQ(MVWaveformKeyModulationMarker(bad, "C", false).startTime(), 0) << bad;
    }
}

TEST(MVWaveformKeyMarkers, LayoutPlacesLinesAndLabelsAndDropsCollisions)
{
    MVWaveformKeyResult result = modulating({{0, 60, 0, false}, {60, 120, 9, true}, {120, 180, 0, false}});
    MVWaveformKeyModulationMarkers markers = MVWaveformMarkersForKeyResult(&result);
    std::vector<MVWaveformPlacedKeyMarker> placed
        = MVWaveformLayoutKeyMarkers(markers, QSizeF(900, 40), 180, fixedMeasure);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_FALSE(placed[0].hasLine);
    EXPECT_TRUE(placed[1].hasLine);
    EXPECT_TRUE(placed[2].hasLine);
    // 60 / 180 × 900 puts the change at x 300, and the line, 1 wide, is centred there. The label's
    // top is 40 - 12 - 1 = 27.
    EXPECT_EQ(placed[1].lineRect, QRectF(299.5, 2, 1, 36));
    EXPECT_EQ(placed[1].labelRect, QRectF(304, 27, 7, 12)); // 4 right of the line, 1 above the bottom
    EXPECT_EQ(placed[0].labelRect, QRectF(4, 27, 7, 12));

    // Key changes 1 s apart on a 400-wide strip of a 300-s track: only the earlier is drawn.
    MVWaveformKeyModulationMarkers close = {
        std::make_shared<const MVWaveformKeyModulationMarker>(100, "C", false),
        std::make_shared<const MVWaveformKeyModulationMarker>(101, "a", false),
    };
    // The two changes fall at x 133.3 and 134.7, so labels 7 wide would overlap.
    placed = MVWaveformLayoutKeyMarkers(close, QSizeF(400, 40), 300, fixedMeasure);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].label, "C");

    // At the very end: the line on the right edge, the label 3 clear of it.
    MVWaveformKeyModulationMarkers end = {std::make_shared<const MVWaveformKeyModulationMarker>(500, "Eb", false)};
    // 500 s lies beyond the 300 s track, so the position is held at 400. The label has no room on
    // the right and moves to the left: 400 - 3 - 14 = 383.
    placed = MVWaveformLayoutKeyMarkers(end, QSizeF(400, 40), 300, fixedMeasure);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].lineRect.x(), 399.5);
    EXPECT_EQ(placed[0].labelRect, QRectF(383, 27, 14, 12));

    // Without a duration or a width there is no scale to place markers on, so the result is empty.
    EXPECT_TRUE(MVWaveformLayoutKeyMarkers(close, QSizeF(400, 40), 0, fixedMeasure).empty());
    EXPECT_TRUE(MVWaveformLayoutKeyMarkers(close, QSizeF(0, 40), 300, fixedMeasure).empty());
    EXPECT_TRUE(MVWaveformLayoutKeyMarkers({}, QSizeF(400, 40), 300, fixedMeasure).empty());
}

struct MarkerViewFixture : private MVTest::UITestApplicationFirst {
    // The body runs after the members are built, so clock is already set here although it is
    // declared below.
    MarkerViewFixture() { view.setInterfaceClock(clock); }
    const std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVWaveformView view;
};

TEST(MVWaveformKeyMarkers, TheViewFollowsDurationAndSizeAndFadesWhenDisabled)
{
    MarkerViewFixture f;
    f.view.resize(904, 44);
    MVWaveformKeyResult result = modulating({{0, 60, 0, false}, {60, 120, 9, true}, {120, 180, 0, false}});
    f.view.setKeyModulationMarkers(MVWaveformMarkersForKeyResult(&result));
    EXPECT_TRUE(f.view.placedKeyMarkers().empty()); // no duration yet
    f.view.setMediaDuration(180);
    EXPECT_EQ(f.view.placedKeyMarkers().size(), 3u);
    // An infinite duration counts as none: the markers stay stored but are not placed, and return
    // with the next finite value.
    f.view.setMediaDuration(kInf);
    EXPECT_TRUE(f.view.placedKeyMarkers().empty());
    f.view.setMediaDuration(180);

    EXPECT_DOUBLE_EQ(f.view.keyOverlayOpacity(), kMVWaveformKeyOverlayDisabledOpacity);
    // The fade's frames come from the view's interface clock.
    f.view.setEnabled(true);
    EXPECT_TRUE(f.view.isKeyOverlayFading());
    EXPECT_DOUBLE_EQ(f.view.keyOverlayFadeTargetOpacity(), 1.0);
    f.clock->advance(0.09);
    double midway = f.view.keyOverlayOpacity();
    EXPECT_GT(midway, 0.55);
    EXPECT_LT(midway, 1.0);
    // Disabled again mid-fade: back down from the value on screen, for 0.18 s.
    f.view.setEnabled(false);
    // Starting from the opacity on screen avoids a jump to 1.0 when the direction changes
    // mid-fade.
    EXPECT_DOUBLE_EQ(f.view.keyOverlayFadeStartOpacity(), midway);
    EXPECT_DOUBLE_EQ(f.view.keyOverlayFadeTargetOpacity(), 0.55);
    // This stops just short of the 0.18 s, and the next 0.02 s passes it, so the two steps enclose
    // the fade's end.
    f.clock->advance(0.17);
    EXPECT_TRUE(f.view.isKeyOverlayFading());
    EXPECT_GT(f.view.keyOverlayOpacity(), 0.55);
    f.clock->advance(0.02);
    EXPECT_FALSE(f.view.isKeyOverlayFading());
    EXPECT_NEAR(f.view.keyOverlayOpacity(), 0.55, 1e-12);
    // A finished fade must leave no timer behind to go on asking for frames.
    EXPECT_EQ(f.clock->validTimerCount(), 0u);

    f.view.setKeyModulationMarkers({});
    EXPECT_TRUE(f.view.placedKeyMarkers().empty());
}

} // namespace
