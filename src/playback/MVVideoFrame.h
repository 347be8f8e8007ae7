#pragma once

// One decoded picture: a 32-bit BGRA image with its presentation time, duration, the display
// size of the upright picture and the clockwise quarter turns it needs to be upright.
// Immutable once made; shared between the video queue and the GUI thread as
// std::shared_ptr<const MVVideoFrame>.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

struct MVVideoSize {
    double width = 0;
    double height = 0;
    bool operator==(const MVVideoSize&) const = default;
};

class MVVideoFrame {
public:
    // `pixels` holds `height` rows of `bytesPerRow` bytes, each row starting with `width` BGRA
    // pixels. A presentation time that is not finite or below 0 is stored as 0; a duration that
    // is not finite or not above 0 as 0 (unknown); the quarter turns are taken modulo 4.
    MVVideoFrame(std::vector<uint8_t> pixels, int width, int height, int bytesPerRow, double presentationTime,
        double duration, MVVideoSize displaySize, int displayRotationQuarterTurns)
        : m_pixels(std::move(pixels))
        , m_width(width)
        , m_height(height)
        , m_bytesPerRow(bytesPerRow)
        , m_presentationTime(std::isfinite(presentationTime) && presentationTime >= 0 ? presentationTime : 0)
        , m_duration(std::isfinite(duration) && duration > 0 ? duration : 0)
        , m_displaySize(displaySize)
        , m_quarterTurns(((displayRotationQuarterTurns % 4) + 4) % 4)
    {
    }

    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerRow() const { return m_bytesPerRow; }
    double presentationTime() const { return m_presentationTime; }
    // Seconds the picture lasts; 0 when unknown.
    double duration() const { return m_duration; }
    MVVideoSize displaySize() const { return m_displaySize; }
    int displayRotationQuarterTurns() const { return m_quarterTurns; }

private:
    std::vector<uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerRow = 0;
    double m_presentationTime = 0;
    double m_duration = 0;
    MVVideoSize m_displaySize;
    int m_quarterTurns = 0;
};

using MVVideoFramePtr = std::shared_ptr<const MVVideoFrame>;
