#pragma once

// The cue drawn over the full-screen picture: white semibold text on a dark rounded plate,
// centred and wrapped at words. A cue is bounded (400 characters, "…" where it was cut) and is
// laid out when it, the font or the room it may take changes, never while painting: a repaint
// only draws the lines kept. Lines the room cannot hold are dropped and the last one kept ends
// in "…". GUI thread only.

#include <QFont>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

inline constexpr qsizetype MVVideoCaptionMaximumLength = 400;
// The plate's padding around the text.
inline constexpr int MVVideoCaptionPaddingX = 18;
inline constexpr int MVVideoCaptionPaddingY = 6;

// The cue as shown: surrounding white space trimmed, at most 400 UTF-16 units, never half a
// character, "…" added where it was cut. Reads at most a few times that much of `text`.
QString MVVideoCaptionBoundedText(const std::string& text);

class MVVideoCaptionView : public QWidget {
    Q_OBJECT

public:
    explicit MVVideoCaptionView(QWidget* parent = nullptr);

    // The cue as shown (bounded); an equal one changes nothing. Returns whether it changed.
    bool setCaptionText(const std::string& text);
    const QString& text() const { return m_text; }
    // Lays the cue out in `font`, at most `maximumSize` large (plate included), unless that was
    // done for the same text, font and room already; answers the plate's size (empty for no text).
    QSize layOut(const QFont& font, QSize maximumSize);
    QSize plateSize() const { return m_plateSize; }
    QStringList laidOutLines() const;
    // How often the cue was laid out (tests: never by a repaint).
    int layoutCount() const { return m_layoutCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        QPointF origin; // the baseline's start inside the plate
        QString text;
    };

    QString m_text;
    QFont m_layoutFont;
    QSize m_layoutRoom;
    QString m_layoutText;
    bool m_laidOut = false;
    std::vector<Line> m_lines;
    QSize m_plateSize;
    int m_layoutCount = 0;
};
