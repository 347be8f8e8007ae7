// The control panel's top-left lines: the now-playing title, the analysis row (the selected
// track's context, BPM, the tempo status capsule, KEY, Loudness) and the status line.

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <algorithm>

#include "foundation/MVLocalization.h"
#include "ui/panels/MVAccentOutlineCapsuleView.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVTempoActionButton.h"
#include "ui/panels/MVTempoInlineLinkButton.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"

namespace {

// Font sizes are device-independent pixels, as MVControlPanelSystemFont takes them, not points.
constexpr double kTitleFontSize = 30;
constexpr double kStatusFontSize = 11.8;
constexpr double kTempoFontSize = 11.2;
constexpr double kCapsuleCornerRadius = 6;
constexpr int kCapsuleMinimumHeight = 19;

// The button starts disabled and keeps to its size hint in both directions, so the row never
// stretches it. The title is read as Latin-1, so text beyond that range needs another conversion.
MVTempoActionButton* makeAnalysisButton(QWidget* parent, const char* objectName, const char* title)
{
    auto* button = new MVTempoActionButton(parent);
    button->setObjectName(objectName);
    button->setTitle(QString::fromLatin1(title));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setEnabled(false);
    return button;
}

// Holds the capsule as high as the BPM button (never below 19) whatever its content asks.
class CapsuleHeightFollower : public QObject {
public:
    // The capsule is the parent, so the follower lives as long as the view it sizes and nobody
    // needs to keep a pointer to it. The first apply() sets the height without waiting for an
    // event.
    CapsuleHeightFollower(QWidget* capsule, QWidget* reference)
        : QObject(capsule)
        , m_capsule(capsule)
        , m_reference(reference)
    {
        reference->installEventFilter(this);
        apply();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Both events can mean that the button's size hint has changed. Returning false lets the
        // button handle them as usual.
        if (watched == m_reference && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
            apply();
        }
        return false;
    }

private:
    void apply()
    {
        // The size hint is read, not the current height, so the result does not depend on whether
        // the button has been laid out yet. A hint of 16 gives 19, a hint of 24 gives 24.
        const int height = std::max(kCapsuleMinimumHeight, m_reference->sizeHint().height());
        // Setting a fixed height asks for a new layout, which can send further events to the
        // button; skipping an unchanged height lets that settle.
        if (m_capsule->minimumHeight() != height || m_capsule->maximumHeight() != height) {
            m_capsule->setFixedHeight(height);
        }
    }
    QWidget* m_capsule;
    QWidget* m_reference;
};

// Gives the context label the tertiary label colour of its appearance, again whenever the
// appearance changes.
class ContextLabelColourFollower : public QObject {
public:
    // The label owns the follower, and the first apply() gives it its colour before any appearance
    // event arrives.
    explicit ContextLabelColourFollower(MVVerticallyCenteredLabel* label)
        : QObject(label)
        , m_label(label)
    {
        label->installEventFilter(this);
        apply();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && MVIsEffectiveAppearanceChangeEvent(event)) {
            apply();
        }
        return false;
    }

private:
    void apply()
    {
        const QColor color = MVQColor(
            MVSystemDynamicColor(MVSystemColor::TertiaryLabel).forDark(MVControlPanelAppearanceIsDark(m_label)));
        // An appearance event that leaves the colour as it was makes no call on the label.
        if (m_label->textColor() != color) {
            m_label->setTextColor(color);
        }
    }
    MVVerticallyCenteredLabel* m_label;
};

} // namespace

// The title, the status line and the analysis row stay direct children of the parent and are not
// put in a layout here. The other views end up inside the analysis row: adding them to its layouts
// reparents them, including the three buttons first made on the parent.
MVControlPanelTitleBlock MVMakeControlPanelTitleBlock(QWidget* parent)
{
    MVControlPanelTitleBlock b;
    // The first texts stand until the first interface refresh replaces them.
    b.titleLabel = new MVTailTruncatingLabel(QStringLiteral("临时歌单"), MVSystemColor::Label, parent);
    b.titleLabel->setObjectName("nowPlayingTitleLabel");
    // Of the texts set here, only the title's carries this mark; the two status labels have none.
    b.titleLabel->setProperty(MVControlPanelPlaceholderTextProperty, true);
    b.titleLabel->setFont(MVControlPanelSystemFont(kTitleFontSize, QFont::Bold));
    b.titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    b.tempoStatusLabel = new MVTailTruncatingLabel(
        QString::fromStdString(MVLocalizedPair("未检测 BPM", "BPM not analyzed")), MVSystemColor::SecondaryLabel);
    b.tempoStatusLabel->setObjectName("tempoStatusLabel");
    b.tempoStatusLabel->setFont(MVControlPanelSystemFont(kTempoFontSize, QFont::Normal));
    b.tempoStatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    b.statusLabel = new MVTailTruncatingLabel(QStringLiteral("就绪。"), MVSystemColor::TertiaryLabel, parent);
    b.statusLabel->setObjectName("playbackStatusLabel");
    b.statusLabel->setFont(MVControlPanelSystemFont(kStatusFontSize, QFont::Normal));
    b.statusLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    b.bpmMeterButton = new MVTempoInlineLinkButton();
    b.bpmMeterButton->setObjectName("bpmMeterButton");
    b.bpmMeterButton->setFont(MVControlPanelSystemFont(kTempoFontSize, QFont::DemiBold));
    b.bpmMeterButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Hidden explicitly, so showing the capsule does not bring it up as well; it needs its own
    // show call.
    b.bpmMeterButton->hide();

    b.selectedTempoTrackContextLabel = new MVVerticallyCenteredLabel();
    b.selectedTempoTrackContextLabel->setObjectName("selectedTempoTrackContextLabel");
    b.selectedTempoTrackContextLabel->setLabelFont(MVControlPanelSystemFont(kTempoFontSize, QFont::Normal));
    // No pointer is kept because the label is the follower's parent.
    new ContextLabelColourFollower(b.selectedTempoTrackContextLabel);
    b.selectedTempoTrackContextLabel->setAlignment(Qt::AlignLeft);
    b.selectedTempoTrackContextLabel->setLeadingTextInset(MVSelectedTempoTrackContextLeadingInset);
    // At opacity 0 the label draws nothing, yet it still counts as visible to the layout, so its
    // width and its opacity can be changed separately. setGraphicsEffect makes the label the owner
    // of the effect.
    auto* transparent = new QGraphicsOpacityEffect(b.selectedTempoTrackContextLabel);
    transparent->setOpacity(0);
    b.selectedTempoTrackContextLabel->setGraphicsEffect(transparent);
    // Collapsed: the row starts with the BPM button until the analysis presentation widens it.
    b.selectedTempoTrackContextLabel->setFixedWidth(0);

    b.tempoAnalyzeButton = makeAnalysisButton(parent, "tempoAnalyzeButton", "BPM");
    b.tempoKeyButton = makeAnalysisButton(parent, "tempoKeyButton", "KEY");
    b.tempoLoudnessButton = makeAnalysisButton(parent, "tempoLoudnessButton", "Loudness");

    b.tempoStatusCapsuleView = new MVAccentOutlineCapsuleView(kCapsuleCornerRadius, QMargins(9, 3, 9, 3));
    b.tempoStatusCapsuleView->setObjectName("tempoStatusCapsuleView");
    // The texts go into the capsule's content view, not the capsule itself.
    auto* capsuleRow = new QHBoxLayout(b.tempoStatusCapsuleView->contentView());
    capsuleRow->setContentsMargins(0, 0, 0, 0);
    capsuleRow->setSpacing(int(MVNowPlayingStatusRowSpacing));
    capsuleRow->addWidget(b.tempoStatusLabel, 0, Qt::AlignVCenter);
    capsuleRow->addWidget(b.bpmMeterButton, 0, Qt::AlignVCenter);
    // The row opens with the BPM button in this place. Hidden widgets take no room in a box
    // layout, so the capsule leaves no gap.
    b.tempoStatusCapsuleView->hide();

    b.analysisRow = new QWidget(parent);
    b.analysisRow->setObjectName("analysisRow");
    auto* row = new QHBoxLayout(b.analysisRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(MVTempoActionButtonSpacing));
    // No space after the context label: collapsed, the row starts with the BPM button, or with
    // the capsule that takes its place (the two are never shown together).
    auto* lead = new QHBoxLayout();
    lead->setContentsMargins(0, 0, 0, 0);
    lead->setSpacing(0);
    lead->addWidget(b.selectedTempoTrackContextLabel, 0, Qt::AlignVCenter);
    lead->addWidget(b.tempoAnalyzeButton, 0, Qt::AlignVCenter);
    lead->addWidget(b.tempoStatusCapsuleView, 0, Qt::AlignVCenter);
    // As a nested layout, the lead group counts as one item, so the row's spacing of 5 first
    // applies between it and KEY. At the start the row reads BPM, 5, KEY, 5, Loudness.
    row->addLayout(lead);
    row->addWidget(b.tempoKeyButton, 0, Qt::AlignVCenter);
    row->addWidget(b.tempoLoudnessButton, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the buttons together at the leading edge when
    // the row is wider than they need.
    row->addStretch(1);
    // Comes after makeAnalysisButton has set the button's title and policy, as the first height is
    // read from its size hint at once.
    new CapsuleHeightFollower(b.tempoStatusCapsuleView, b.tempoAnalyzeButton);

    // Each line at least one line of its font high; one line only, so its height never follows
    // the text.
    b.titleLabel->setFixedHeight(MVControlPanelLineHeight(b.titleLabel->font()));
    const int statusLine = MVControlPanelLineHeight(b.statusLabel->font());
    b.statusLabel->setFixedHeight(statusLine);
    // The capsule's label takes the status line's height, from the slightly larger 11.8 font, and
    // as a minimum only, so it may still grow.
    b.tempoStatusLabel->setMinimumHeight(statusLine);
    return b;
}
