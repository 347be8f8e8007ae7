#pragma once

// The video window's size rules as pure functions: the picture's place in the view, the
// window frame a video asks for and the positions of the title buttons. Points throughout;
// y grows downwards, as on screen.

#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

#include "playback/MVVideoFrame.h"

inline constexpr double MVVideoWindowInitialContentWidth = 960;
inline constexpr double MVVideoWindowInitialContentHeight = 600;
inline constexpr double MVVideoWindowMinimumWidth = 480;
inline constexpr double MVVideoWindowMinimumHeight = 320;
inline constexpr double MVVideoWindowScreenMargin = 80;
inline constexpr double MVVideoWindowTopBandHeight = 30;
inline constexpr double MVVideoWindowBottomBandHeight = 50;
inline constexpr double MVVideoWindowFrameChangeThreshold = 1;
inline constexpr double MVVideoTrafficLightHolderMinimumHeight = 16;
inline constexpr double MVVideoTrafficLightSpacing = 8;
inline constexpr double MVVideoTrafficLightFallbackSize = 14;

// The rectangle of `bounds` that shows a picture of `content` with its shape kept, centred;
// the whole bounds when either size is empty or the shapes differ by at most 0.0015.
QRectF MVVideoAspectFitRect(MVVideoSize content, const QRectF& bounds);

// The display layer's size in device pixels: its size times the scale (at least 1), rounded down.
MVVideoSize MVVideoPresentationPixelSize(QSizeF layerSize, double scale);

// The window frame for a video of `naturalSize`: the current width kept (a tall video bounded
// by the screen instead), the current centre kept and the frame pulled into `visibleFrame`.
// None when the size is not positive or the new frame is within a point of `currentFrame`.
// `currentContentSize` empty: the video's own size is the start. The window is frameless, so
// its frame and its content rectangle are the same.
std::optional<QRectF> MVVideoWindowFrameForVideoContentSize(
    MVVideoSize naturalSize, QSizeF currentContentSize, const QRectF& currentFrame, const QRectF& visibleFrame);

// Where the close, minimise and zoom buttons go in their 16-point holder, given their sizes
// (a size that is not positive takes 14 × 14); `holderSize` receives the holder's size.
std::vector<QRectF> MVVideoTrafficLightButtonRects(const std::vector<QSizeF>& buttonSizes, QSizeF* holderSize);
