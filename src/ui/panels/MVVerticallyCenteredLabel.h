#pragma once

// A one-line label drawn vertically centred, with a leading inset and a text change that fades
// (0.18 s on the tempo chrome's text curve) when the label is visible and an old, different
// text was showing: the first text and a repeat of the same text appear at once. The fade runs
// on an injectable clock; a 60 Hz timer repaints only while it runs. And
// `MVPassthroughImageView`, an image every mouse event passes through. GUI thread only.

#include <QFont>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;

// Where the text goes: x = inset, y = floor((height − text height) / 2), width at least 1
// (bounds width − inset), height at least 1.
QRectF MVVerticallyCenteredLabelTextRect(QSizeF bounds, double leadingInset, double textHeight);
// The 11.2-point regular system font.
QFont MVVerticallyCenteredLabelDefaultFont();

class MVVerticallyCenteredLabel : public QWidget {
    Q_OBJECT

public:
    using Clock = std::function<double()>;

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

    void setClock(Clock clock);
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
    QFont mv_font() const;
    QColor mv_color() const;

    QString m_text;
    QString m_previousText;
    std::optional<QFont> m_font;
    std::optional<QColor> m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    double m_inset = 0;
    Clock m_clock;
    double m_fadeStart = -1;
    QTimer* m_fadeTimer;
    int m_redisplays = 0;
};

class MVPassthroughImageView : public QLabel {
    Q_OBJECT

public:
    explicit MVPassthroughImageView(QWidget* parent = nullptr);
};
