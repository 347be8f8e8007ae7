#pragma once

// The small views of the main window's chrome: the rounded, bordered root view (also the
// window's drop target), the panel splitter with its invisible 13-point divider, the top band
// that stands in for the title bar, the click-through brand label, and the panel container,
// shadow and overlay views the shell places. GUI thread only.

#include <QColor>
#include <QLabel>
#include <QRectF>
#include <QSplitter>
#include <QWidget>
#include <functional>

#include "ui/controls/MVDropHostingView.h"
#include "ui/panels/MVPanelContainerView.h"

inline constexpr double MVWindowBorderWidth = 1.0;
inline constexpr double MVPanelCornerRadius = 10.0;
inline constexpr double MVMainWindowTopBandHeight = 28.0;

// The chrome's colours for a light or dark appearance. The fill is the theme manager's stored
// window background when one is stored.
QColor MVChromeMaterialFillColor(bool dark);
QColor MVChromeMaterialStrokeColor(bool dark);
QColor MVTitlebarLabelColor();

// 28 with the immersive title bar (the default), 0 without.
double MVResolvedMainWindowTopBorderHeight();

// The border drawn inside bounds of `size` for a device scale: the stroke rectangle (inset by
// half the width, snapped to the pixel grid), the path's corner radius and the one-pixel strip
// along the bottom edge (its rectangle measured from the bottom-left corner).
struct MVChromeBorderGeometry {
    bool hasPath = false;
    QRectF strokeRect;
    double pathCornerRadius = 0;
    QRectF bottomStrip;
};
MVChromeBorderGeometry MVComputeChromeBorderGeometry(
    QSizeF size, double strokeWidth, double cornerRadius, double scale);

class MVChromeBorderOverlay;

class MVChromeHostingView : public MVDropHostingView {
    Q_OBJECT

public:
    explicit MVChromeHostingView(QWidget* parent = nullptr);

    QColor borderStrokeColor() const { return m_strokeColor; }
    void setBorderStrokeColor(const QColor& color);
    double borderStrokeWidth() const { return m_strokeWidth; }
    void setBorderStrokeWidth(double width);
    double borderCornerRadius() const { return m_cornerRadius; }
    void setBorderCornerRadius(double radius);
    bool isBorderVisible() const { return m_borderVisible; }
    void setBorderVisible(bool visible);
    QColor backgroundFillColor() const { return m_fillColor; }
    void setBackgroundFillColor(const QColor& color);
    bool clipsToRoundedBounds() const { return m_clips; }
    void setClipsToRoundedBounds(bool clips);
    double clipsCornerRadius() const { return m_clipRadius; }
    void setClipsCornerRadius(double radius);

    // What is drawn now, for the current size and device scale.
    MVChromeBorderGeometry borderGeometry() const;
    bool isStrokeShown() const { return m_borderVisible && m_strokeWidth > 0; }
    bool isBottomStripShown() const { return m_borderVisible; }
    // The device scale the border snaps to (2 when the window reports none).
    double borderScale() const;

    // The border is drawn above every child.
    void raiseBorder();

signals:
    // The palette or the style changed: what depends on the appearance is drawn again.
    void appearanceDidChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    friend class MVChromeBorderOverlay;
    MVChromeBorderOverlay* m_overlay = nullptr;
    QColor m_strokeColor = Qt::transparent;
    double m_strokeWidth = 1.0;
    double m_cornerRadius = 10.0;
    bool m_borderVisible = true;
    QColor m_fillColor = Qt::transparent;
    bool m_clips = true;
    double m_clipRadius = 10.0;
};

// Sidebar and library side by side with an invisible, 13-point divider that shows the
// left-right resize cursor.
class MVPanelSplitView : public QSplitter {
    Q_OBJECT

public:
    explicit MVPanelSplitView(QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

// The band at the top of a frameless window: claims clicks, moves the window when dragged,
// and reports double (and further) clicks.
class MVWindowTopBorderView : public QWidget {
    Q_OBJECT

public:
    explicit MVWindowTopBorderView(QWidget* parent = nullptr);

    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color);
signals:
    // At the release of a click whose press was the second (or later) of a multiple click.
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void mv_press(QMouseEvent* event, bool toolkitDoubleClick);

    QColor m_fillColor = Qt::transparent;
    bool m_pendingDoubleClickAction = false;
    bool m_dragCandidate = false;
    QPointF m_pressPosition;
    qint64 m_lastPressTime = -1;
    QPointF m_lastPressPosition;
    int m_clickCount = 0;
};

// A label every click passes through.
class MVTitlebarInfoLabel : public QLabel {
    Q_OBJECT

public:
    explicit MVTitlebarInfoLabel(QWidget* parent = nullptr);
};
