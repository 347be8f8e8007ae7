#pragma once

// The now-playing cover: the picture fills a rounded rectangle (aspect fill, centred, clipped
// to the corners) over a faint backing fill, and a hairline border follows the rounded edge.
// Without a picture (or with an empty one) a neutral music placeholder is fitted into the
// middle three-fifths, with no fill under it. Colours follow the light or dark appearance.
// GUI thread only.

#include <QImage>
#include <QRectF>
#include <QWidget>

#include "services/MVThemeManager.h"
#include "ui/panels/MVChromeHelpers.h"

// Backing fill: white at alpha 0.08 (light) or 0.045 (dark); border: black at 0.11 (light) or
// white at 0.12 (dark).
MVThemeColor MVArtworkBackingFillColor(bool dark);
MVThemeColor MVArtworkBorderColor(bool dark);
// The resource "ArtworkPlaceholderMusic.png", else the "music.quarternote.3" symbol; chosen
// once per process. Its device pixel ratio gives its size in points.
const QImage& MVArtworkPlaceholderImage();
// The image's size in points (pixels over the device pixel ratio).
QSizeF MVArtworkImagePointSize(const QImage& image);
// The image's rectangle scaled to cover (fill) or to fit inside the target, centred on it; the
// target itself for a non-positive size or an empty target.
QRectF MVArtworkAspectFillRect(double width, double height, const QRectF& target);
QRectF MVArtworkAspectFitRect(double width, double height, const QRectF& target);
// Where the placeholder goes: the bounds inset by floor(0.2 × width) and floor(0.2 × height).
QRectF MVArtworkPlaceholderTargetRect(const QRectF& bounds);

class MVArtworkCoverView : public QWidget {
    Q_OBJECT

public:
    explicit MVArtworkCoverView(QWidget* parent = nullptr);
    ~MVArtworkCoverView() override;

    // A null image means the placeholder.
    const QImage& artworkImage() const { return m_image; }
    // An equal image changes nothing.
    void setArtworkImage(const QImage& image);

    double cornerRadius() const { return m_cornerRadius; }
    // Negative → 0; a change within 0.01 is ignored.
    void setCornerRadius(double radius);

    int redisplayCount() const { return m_redisplays; }
    // What a paint draws, for tests: the backing fill only with a picture of positive size.
    bool drawsBackingFill() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void mv_redisplay();

    QImage m_image;
    double m_cornerRadius = 6;
    int m_redisplays = 0;
};
