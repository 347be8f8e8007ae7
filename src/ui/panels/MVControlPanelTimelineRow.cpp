// The control panel's timeline row: the current time (an inline value cell whose double click
// opens a seek editor), the waveform and the duration.

#include <QHBoxLayout>

#include "foundation/MVLocalization.h"
#include "ui/controls/MVInlineActivationView.h"
#include "ui/controls/MVInlineEditableTextField.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/panels/MVControlPanelBlocks.h"

namespace {

constexpr double kTimeFontSize = 12;
constexpr int kTimelineRowSpacing = 3;

} // namespace

MVControlPanelTimelineRow MVMakeControlPanelTimelineRow(QWidget* parent, const MVControlPanelHoverHelpSetter& hoverHelp)
{
    MVControlPanelTimelineRow r;
    const QFont font = MVControlPanelSystemFont(kTimeFontSize, QFont::Medium);
    auto* currentTimeLabel = new MVTailTruncatingLabel(QStringLiteral("00:00:00"), MVSystemColor::SecondaryLabel);
    // It changes every second while music plays.
    currentTimeLabel->setPaintsOverCachedBackdrop(true);
    r.currentTimeLabel = currentTimeLabel;
    r.currentTimeLabel->setObjectName("playbackTimeLabel");
    r.currentTimeLabel->setFont(font);
    r.currentTimeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    r.durationLabel = new MVTailTruncatingLabel(QStringLiteral("--:--:--"), MVSystemColor::SecondaryLabel);
    r.durationLabel->setObjectName("durationLabel");
    r.durationLabel->setFont(font);
    r.durationLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* editor = new MVInlineEditableTextField();
    editor->setObjectName("currentTimeEditorField");
    editor->setFont(font);
    editor->setText(QStringLiteral("00:00:00"));
    editor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    r.currentTime = MVMakeControlPanelInlineValueCell(parent, r.currentTimeLabel, editor, nullptr);
    r.currentTime.container->setObjectName("currentTimeValueContainer");
    // The label repaints every second: its click catcher lies beneath it and the label lets
    // clicks through, so that nothing overlaps it and its repaint stays its own.
    r.currentTime.activation->lower();
    currentTimeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    r.currentTime.activation->setObjectName("currentTimeActivationView");
    if (hoverHelp) {
        hoverHelp(r.currentTime.activation,
            MVLocalizedPair(
                "双击当前时间并输入时:分:秒即可跳转", "Double-click the current time and enter h:m:s to seek."));
    }

    r.waveformView = new MVWaveformView(parent);
    r.waveformView->setObjectName("waveformView");
    r.waveformView->setEnabled(false);
    if (hoverHelp) {
        hoverHelp(r.waveformView,
            MVLocalizedPair("点击波形跳转播放进度；左键按住拖拽可预览定位并在松开时跳转",
                "Click the waveform to seek; drag with the left mouse button to preview the target time and seek on "
                "release."));
    }

    r.row = new QWidget(parent);
    r.row->setObjectName("timelineRow");
    // Time runs left to right in every language: the elapsed time, the waveform and the
    // duration keep their places in a right-to-left window.
    r.row->setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(r.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kTimelineRowSpacing);
    row->addWidget(r.currentTime.container, 0, Qt::AlignVCenter);
    row->addWidget(r.waveformView, 1, Qt::AlignVCenter);
    row->addWidget(r.durationLabel, 0, Qt::AlignVCenter);

    // The two time cells keep their width; the waveform takes the rest.
    r.currentTime.container->setFixedWidth(MVTimelineTimeCellWidth);
    r.durationLabel->setFixedWidth(MVTimelineTimeCellWidth);
    r.waveformView->setFixedHeight(MVTimelineWaveformHeight);
    r.waveformView->setMinimumWidth(0);
    r.waveformView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return r;
}
