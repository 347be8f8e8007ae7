#pragma once

// Builds the track search's views once into the search state: the search row (container, inset
// well, magnifying glass, text field) that the sidebar places under its title, and the results
// list (a floating glass block holding the results table in a smooth scroll view and the label
// for an empty answer) that the search presentation places over the window. The results block
// belongs to the state until it is first shown. GUI thread only.

#include <QRectF>
#include <QSizeF>

class MVMainWindowTrackSearchState;
class MVWheelSmoothScrollView;

inline constexpr double MVControlSearchResultRowHeight = 44;
inline constexpr double MVTrackSearchResultColumnWidth = 520;
inline constexpr double MVTrackSearchRowHeight = 33.8;
inline constexpr double MVTrackSearchRowMinimumWidth = 160;

// The search row's views for a container size and the field's own height, each relative to its
// parent: the well in the container, the icon and the field in the well.
struct MVTrackSearchRowFrames {
    QRectF background;
    QRectF icon;
    QRectF field;
};
MVTrackSearchRowFrames MVComputeTrackSearchRowFrames(QSizeF container, double fieldHeight);

// The results block's views for its content size and the empty label's height.
struct MVTrackSearchResultsFrames {
    QRectF scrollView;
    QRectF emptyLabel;
};
MVTrackSearchResultsFrames MVComputeTrackSearchResultsFrames(QSizeF content, double labelHeight);

// Vertical scroller on, horizontal off, the system scrollers kept out of sight. None: nothing.
void MVConfigureScrollViewForHiddenSystemScroller(MVWheelSmoothScrollView* scrollView);

// Builds the views unless the search row exists. The field's signals are the caller's to connect.
void MVEnsureTrackSearchInterfaceConfigured(MVMainWindowTrackSearchState& state);
