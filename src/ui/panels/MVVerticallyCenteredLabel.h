#pragma once

// A one-line label drawn vertically centred, with a leading inset and a text change that fades
// (0.18 s on the tempo chrome's text curve) when the label is visible and an old, different
// text was showing: the first text and a repeat of the same text appear at once. The fade's time
// and its 60 Hz repaints both come from one interface clock (a test's stepped clock steps both);
// nothing is scheduled while no fade runs. And
// `MVPassthroughImageView`, an image every mouse event passes through. GUI thread only.

#include <QFont>
#include <QLabel>
#include <QWidget>
#include <memory>
#include <optional>

#include "ui/controls/MVInterfaceClock.h"

// Where the text goes: x = inset, y = floor((height − text height) / 2), width at least 1
// (bounds width − inset), height at least 1.
QRectF MVVerticallyCenteredLabelTextRect(QSizeF bounds, double leadingInset, double textHeight);
// The 11.2-point regular system font.
QFont MVVerticallyCenteredLabelDefaultFont();

class MVVerticallyCenteredLabel : public QWidget {
    Q_OBJECT

public:
    explicit MVVerticallyCenteredLabel(QWidget* parent = nullptr);
    ~MVVerticallyCenteredLabel() override;

    QString stringValue() const { return m_text; }
    void setStringValue(const QString& text);

    // None: the 11.2-point system font; the system label colour of the appearance.
    std::optional<QFont> labelFont() const { return m_font; }
    void setLabelFont(const std::optional<QFont>& font);
    std::optional<QColor> textColor() const { return m_color; }
    void setTextColor(const std::optional<QColor>& color);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    double leadingTextInset() const { return m_inset; }
    // Never below 0 (NaN counts as 0); an unchanged value does nothing.
    void setLeadingTextInset(double inset);

    // None: the system's. A fade under way ends (its start is a time of the old clock).
    void setClock(std::shared_ptr<MVInterfaceClock> clock);
    bool isFading() const;
    // 0 at the start of a fade, 1 when done (eased).
    double fadeProgress() const;
    QString fadingOutText() const { return m_previousText; }
    int redisplayCount() const { return m_redisplays; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void mv_redisplay();
    void mv_fadeFrame();
    QFont mv_font() const;
    QColor mv_color() const;

    QString m_text;
    QString m_previousText;
    std::optional<QFont> m_font;
    std::optional<QColor> m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    double m_inset = 0;
    std::shared_ptr<MVInterfaceClock> m_clock;
    double m_fadeStart = -1;
    std::unique_ptr<MVInterfaceTimer> m_frameTimer;
    int m_redisplays = 0;
};

class MVPassthroughImageView : public QLabel {
    Q_OBJECT

public:
    explicit MVPassthroughImageView(QWidget* parent = nullptr);
};
