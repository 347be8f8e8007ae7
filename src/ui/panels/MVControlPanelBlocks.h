#pragma once

// The control panel's blocks other than transport and playback mode: the title, analysis row
// and status line; the timeline row with the current-time cell and the waveform; the volume and
// gain block with its percent and dB cells; the 2 × 5 utility grid; and the inline value cell
// the three editable values share. Each maker builds its views with their fixed sizes and
// initial state and returns them; what they do is the caller's to connect (the editors'
// callbacks, the buttons' and sliders' signals, the activation views' double clicks). Hover help
// goes through the given setter. GUI thread only.

#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVControlPanelTransportBlocks.h"

class MVAccentOutlineCapsuleView;
class MVAccentSlider;
class MVFloatingGlassContainerView;
class MVInlineActivationView;
class MVInlineEditableTextField;
class MVTempoActionButton;
class MVTempoInlineLinkButton;
class MVVerticallyCenteredLabel;
class MVWaveformView;

inline constexpr double MVSelectedTempoTrackContextLeadingInset = 3.0;
inline constexpr double MVNowPlayingStatusRowSpacing = 6.0;
inline constexpr double MVTempoActionButtonSpacing = 5.0;
inline constexpr double MVControlArtworkInnerCornerRadius = 6.0;
inline constexpr double MVVolumeDecibelUnitSpacing = 2.0;
inline constexpr double MVVolumeMetricsSpacing = 2.0;
inline constexpr double MVVolumeRowSpacing = 8.0;
inline constexpr double MVGainRowSpacing = 4.0;
inline constexpr double MVControlUtilityGridRowSpacing = 6.0;
inline constexpr double MVControlUtilityGridColumnSpacing = 8.0;
inline constexpr double MVControlUtilityGridButtonSize = 22.8;
inline constexpr int MVControlUtilityGridColumns = 5;
inline constexpr int MVControlUtilityGridRows = 2;
inline constexpr int MVVolumeBlockWidth = 238;
inline constexpr int MVTimelineTimeCellWidth = 62;
inline constexpr int MVTimelineWaveformHeight = 38;
// Set (true) on a label whose text is the panel's first placeholder, until a real text comes.
inline constexpr const char* MVControlPanelPlaceholderTextProperty = "mvPlaceholderText";

// A display-only label of the panel: one line, cut at the tail with an ellipsis when narrower
// than its text (`text()` stays the whole text), in a system text colour that follows the
// light or dark appearance.
class MVCachedBackdrop;

class MVTailTruncatingLabel : public QLabel {
    Q_OBJECT

public:
    explicit MVTailTruncatingLabel(
        const QString& text, MVSystemColor color = MVSystemColor::Label, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    MVSystemColor systemTextColor() const { return m_color; }
    // For a label whose text changes while music plays: it paints opaque over a cached copy of
    // what lies behind it, so its changes repaint nothing else.
    void setPaintsOverCachedBackdrop(bool cached);
    MVCachedBackdrop* cachedBackdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void mv_applyColor();

    MVSystemColor m_color;
    bool m_applyingColor = false;
    MVCachedBackdrop* m_backdrop = nullptr;
};

// The system font at a size in device-independent pixels, with a weight.
QFont MVControlPanelSystemFont(double size, QFont::Weight weight);

// The height of one line of the font, rounded up to a whole pixel: the font's line spacing,
// at most 1.2 em.
int MVControlPanelLineHeight(const QFont& font);

// A container holding the value's display, the hidden editor (or the editor's host) and, on
// top, the activation view, all three filling it.
struct MVControlPanelInlineValueCell {
    QWidget* container = nullptr;
    MVInlineEditableTextField* editor = nullptr;
    MVInlineActivationView* activation = nullptr;
};
MVControlPanelInlineValueCell MVMakeControlPanelInlineValueCell(
    QWidget* parent, QWidget* display, MVInlineEditableTextField* editor, QWidget* editorHost);

struct MVControlPanelTitleBlock {
    MVTailTruncatingLabel* titleLabel = nullptr;
    QLabel* tempoStatusLabel = nullptr;
    MVTailTruncatingLabel* statusLabel = nullptr;
    MVTempoInlineLinkButton* bpmMeterButton = nullptr;
    MVVerticallyCenteredLabel* selectedTempoTrackContextLabel = nullptr;
    MVTempoActionButton* tempoAnalyzeButton = nullptr;
    MVTempoActionButton* tempoKeyButton = nullptr;
    MVTempoActionButton* tempoLoudnessButton = nullptr;
    MVAccentOutlineCapsuleView* tempoStatusCapsuleView = nullptr;
    QWidget* analysisRow = nullptr;
};
// The context label's width is held at 0 (its maximum width) until the analysis presentation
// widens it.
MVControlPanelTitleBlock MVMakeControlPanelTitleBlock(QWidget* parent);

struct MVControlPanelTimelineRow {
    QLabel* currentTimeLabel = nullptr;
    QLabel* durationLabel = nullptr;
    MVControlPanelInlineValueCell currentTime;
    MVWaveformView* waveformView = nullptr;
    QWidget* row = nullptr;
};
MVControlPanelTimelineRow MVMakeControlPanelTimelineRow(
    QWidget* parent, const MVControlPanelHoverHelpSetter& hoverHelp);

struct MVControlPanelVolumeBlock {
    QToolButton* volumeMuteButton = nullptr;
    QToolButton* gainLockButton = nullptr;
    MVAccentSlider* gainSlider = nullptr;
    MVAccentSlider* volumeSlider = nullptr;
    QLabel* gainValueLabel = nullptr;
    QLabel* gainUnitLabel = nullptr;
    QWidget* gainValuePair = nullptr;
    QLabel* volumePercentageLabel = nullptr;
    MVControlPanelInlineValueCell percentage;
    QLabel* volumeDecibelLabel = nullptr;
    QLabel* volumeDecibelUnitLabel = nullptr;
    QWidget* volumeDecibelDisplayContainer = nullptr;
    QLabel* volumeDecibelEditPrefixLabel = nullptr;
    QWidget* volumeDecibelEditContainer = nullptr;
    MVControlPanelInlineValueCell decibels;
    QWidget* gainLine = nullptr;
    QWidget* volumeLine = nullptr;
    MVFloatingGlassContainerView* block = nullptr;
};
MVControlPanelVolumeBlock MVMakeControlPanelVolumeBlock(
    QWidget* parent, const MVControlPanelHoverHelpSetter& hoverHelp);

// The grid of ten slots, two rows of five 25.2-point slots 8 apart across and 6 down; slot i
// holds button i (row-major) or stands empty. 158 × 56.4 points. A right-to-left grid runs its
// rows from the right.
class MVControlPanelUtilityGridView : public QWidget {
    Q_OBJECT

public:
    explicit MVControlPanelUtilityGridView(QWidget* parent = nullptr);

    // New slot views for the buttons (each sized 22.8 × 22.8); the old slots go.
    void setButtons(const std::vector<QAbstractButton*>& buttons);
    // The slot view at a row and column (null outside the grid).
    QWidget* slotView(int row, int column) const;
    // The slot's rectangle in points, unrounded.
    static QRectF slotFrame(int row, int column);
    static QSizeF preferredSize();
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void mv_placeSlots();

    std::vector<QWidget*> m_slots;
};
