#pragma once

// One row of the track search results: the track's title in semibold over a smaller subtitle
// (playlist, duration, recording device), and on the right a small button that reveals the
// track in its playlist. The cell recolours itself from its row's selection and the light or
// dark appearance, and sizes the button to its title; long texts truncate at the tail and never
// push the button. It is placed in the results table with `setIndexWidget`. Every step compares
// before it sets, so repeated calls change nothing. GUI thread only.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <optional>
#include <string>

#include "services/MVThemeManager.h"

class QAbstractItemView;

inline constexpr char MVTrackSearchResultCellIdentifier[] = "TrackSearchResultCell";
inline constexpr double MVTrackSearchJumpButtonInitialWidth = 82;
inline constexpr double MVTrackSearchJumpButtonHeight = 24;
inline constexpr double MVTrackSearchJumpButtonTrailing = 12;

// A label that draws its text on one line, cut at the tail with an ellipsis when too long; its
// `text()` stays the whole text.
class MVTrackSearchElidingLabel : public QLabel {
    Q_OBJECT

public:
    explicit MVTrackSearchElidingLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as drawn now.
    QString displayedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class MVTrackSearchJumpButton : public QPushButton {
    Q_OBJECT

public:
    explicit MVTrackSearchJumpButton(QWidget* parent = nullptr);
    // The title colour (the button also takes it as its tint).
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_titleColor;
};

// The button width for a title drawn `textWidth` wide: rounded up, plus 10, at least 42.
double MVTrackSearchJumpButtonWidthForTextWidth(double textWidth);
// The same for a title in a font (none: the system font at 11 points, semibold).
double MVTrackSearchJumpButtonWidth(const std::optional<QFont>& font, const std::string& title);
QFont MVTrackSearchJumpButtonDefaultFont();
// Near white in a dark appearance, near black in a light one.
MVThemeColor MVTrackSearchResolvedPrimaryTextColor(bool dark);

class MVTrackSearchResultCellView : public QWidget {
    Q_OBJECT

public:
    explicit MVTrackSearchResultCellView(QWidget* parent = nullptr);
    ~MVTrackSearchResultCellView() override;

    MVTrackSearchElidingLabel* titleLabel() const { return m_title; }
    MVTrackSearchElidingLabel* subtitleLabel() const { return m_subtitle; }
    MVTrackSearchJumpButton* jumpButton() const { return m_jump; }
    double jumpButtonWidth() const { return m_jumpWidth; }
    const std::string& resolvedJumpButtonTitle() const { return m_resolvedTitle; }
    // How often the button's title or width was rewritten (tests).
    int jumpButtonUpdateCount() const { return m_jumpUpdates; }

    void configureJumpButtonTitle(const std::optional<std::string>& title);
    void updateAppearanceFromCurrentState();
    // The list the cell sits in and whether its row is selected.
    QAbstractItemView* enclosingListView() const;
    bool rowIsSelected() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void mv_layout();

    MVTrackSearchElidingLabel* m_title;
    MVTrackSearchElidingLabel* m_subtitle;
    MVTrackSearchJumpButton* m_jump;
    double m_jumpWidth = MVTrackSearchJumpButtonInitialWidth;
    std::string m_resolvedTitle;
    int m_jumpUpdates = 0;
    bool m_recolouring = false;
};
