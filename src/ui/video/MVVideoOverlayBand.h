#pragma once

// A band laid over the video picture: a dark translucent fill standing in for the heads-up
// material, under a black tint at alpha 0.16, with an alpha of its own that fades the band
// and everything in it. Starts hidden at alpha 0. GUI thread only.

#include <QWidget>

class QGraphicsOpacityEffect;

class MVVideoOverlayBand : public QWidget {
    Q_OBJECT

public:
    explicit MVVideoOverlayBand(QWidget* parent = nullptr);

    double overlayAlpha() const { return m_alpha; }
    void setOverlayAlpha(double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGraphicsOpacityEffect* m_effect = nullptr;
    double m_alpha = 0;
};

// One of the window's own title buttons (close, minimise, zoom): a 14-point disc in its
// customary colour that shows its glyph while the pointer is over the group.
class MVVideoTitleButton : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Close, Minimize, Zoom };
    explicit MVVideoTitleButton(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QSize sizeHint() const override { return {14, 14}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Kind m_kind;
    bool m_hovered = false;
    bool m_pressed = false;
};
