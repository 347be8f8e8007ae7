// The control panel's volume and gain block: the gain line (lock, gain slider, gain in dB) above
// the volume line (mute, volume slider, volume in percent and in dB), in a 238-wide glass block.

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "foundation/MVLocalization.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVInlineActivationView.h"
#include "ui/controls/MVInlineEditableTextField.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVFloatingGlassContainerView.h"

namespace {

constexpr double kValueFontSize = 11;
constexpr double kBlockCornerRadius = 10;
constexpr int kButtonSide = 18;
constexpr int kSliderHeight = 20;
constexpr int kGainSliderWidth = 136;
constexpr int kVolumeSliderWidth = 94;
// Holds a value of 36 and a unit of 16, which leaves 2 points for the space between them.
constexpr int kGainPairWidth = 54;
constexpr int kDecibelValueWidth = 36;
constexpr int kUnitWidth = 16;
constexpr int kPrefixWidth = 8;
constexpr int kPercentWidth = 40;
constexpr int kDecibelCellWidth = 54;
constexpr int kSliderValueSpacing = 2;
constexpr double kButtonSymbolPointSize = 13;
constexpr int kVolumeBlockVerticalInset = 6;

// Made without a parent, like the other helpers' widgets here; the layout that later takes it in
// gives it one. Callers pass only the horizontal alignment, as vertical centring is added below.
MVTailTruncatingLabel* makeLabel(const char* objectName, const char* text, const QFont& font, Qt::Alignment alignment)
{
    auto* label = new MVTailTruncatingLabel(QString::fromUtf8(text), MVSystemColor::SecondaryLabel);
    label->setObjectName(objectName);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

QToolButton* makeSymbolButton(const char* objectName, const std::string& symbol, const std::string& label,
    const QColor& tint, const MVControlPanelHoverHelpSetter& hoverHelp)
{
    auto* button = new QToolButton();
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Tab reaches it (a click leaves the keyboard where it was); Space presses it.
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    button->setProperty("bordered", false);
    // Has to come before MVApplyControlPanelSymbol, which paints the icon with this colour and
    // would otherwise use the accent.
    button->setProperty("contentTintColor", tint);
    button->setAccessibleName(QString::fromStdString(label));
    button->setProperty("accessibilityTitle", QString::fromStdString(label));
    MVApplyControlPanelSymbol(button, symbol, MVSymbolConfiguration{kButtonSymbolPointSize, MVSymbolWeight::Semibold},
        label, kButtonSide, kButtonSide);
    if (hoverHelp) {
        hoverHelp(button, label);
    }
    button->setFixedSize(kButtonSide, kButtonSide);
    return button;
}

QHBoxLayout* horizontalStack(QWidget* host, int spacing)
{
    auto* layout = new QHBoxLayout(host);
    // A layout otherwise takes its margins from the style, which would push the contents out of
    // lines whose width and height are fixed to the point.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

MVInlineEditableTextField* makeEditor(
    const char* objectName, const char* text, const QFont& font, Qt::Alignment alignment)
{
    auto* editor = new MVInlineEditableTextField();
    editor->setObjectName(objectName);
    editor->setFont(font);
    editor->setText(QString::fromUtf8(text));
    editor->setAlignment(alignment | Qt::AlignVCenter);
    return editor;
}

// A value and its unit side by side, as the gain and the volume in dB show them.
QWidget* makeValueWithUnit(const char* objectName, QWidget* value, QWidget* unit)
{
    auto* row = new QWidget();
    row->setObjectName(objectName);
    QHBoxLayout* layout = horizontalStack(row, int(MVVolumeDecibelUnitSpacing));
    layout->addWidget(value, 0, Qt::AlignVCenter);
    layout->addWidget(unit, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// Builds from the inside out: single controls first, then the value cells, then the two lines, and
// last the glass block whose column takes both lines in. Adding a widget to an installed layout
// gives it a parent, so in the end the block owns the lines and all they hold, and the returned
// struct only points at them. The values set here are starting values; nothing is connected.
MVControlPanelVolumeBlock MVMakeControlPanelVolumeBlock(QWidget* parent, const MVControlPanelHoverHelpSetter& hoverHelp)
{
    MVControlPanelVolumeBlock v;
    const QFont valueFont = MVControlPanelSystemFont(kValueFontSize, QFont::DemiBold);
    const QFont unitFont = MVControlPanelSystemFont(kValueFontSize, QFont::DemiBold);
    const MVThemeColor& accent = MVThemeManager::sharedManager().accentColor();
    // Resolved once for the parent's present light or dark appearance. After a change of
    // appearance the lock button needs a new tint and its symbol applied again.
    const QColor secondary
        = MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(MVControlPanelAppearanceIsDark(parent)));

    v.volumeMuteButton = makeSymbolButton("volumeMuteButton", "speaker.wave.2.fill",
        MVLocalizedPair("切换静音", "Toggle Mute"), MVQColor(accent), hoverHelp);
    v.gainLockButton = makeSymbolButton(
        "gainLockButton", "lock.fill", MVLocalizedPair("切换增益锁定", "Toggle gain lock"), secondary, hoverHelp);

    v.gainSlider = new MVAccentSlider();
    v.gainSlider->setObjectName("gainSlider");
    v.gainSlider->setDoubleRange(0, 20);
    v.gainSlider->setDoubleValue(0);
    // Starts disabled, in keeping with the closed lock on the button beside it.
    v.gainSlider->setEnabled(false);
    v.volumeSlider = new MVAccentSlider();
    v.volumeSlider->setObjectName("volumeSlider");
    // The slider runs from 0 to 1, not in percent; its start at 1 agrees with the "100%" label and
    // the zero in the dB cell.
    v.volumeSlider->setDoubleRange(0, 1);
    v.volumeSlider->setDoubleValue(1);

    v.gainValueLabel = makeLabel("gainValueLabel", "+0.0", valueFont, Qt::AlignHCenter);
    v.gainUnitLabel = makeLabel("gainUnitLabel", "dB", unitFont, Qt::AlignLeft);
    v.gainValuePair = makeValueWithUnit("gainValuePair", v.gainValueLabel, v.gainUnitLabel);

    // Percent cell.
    v.volumePercentageLabel = makeLabel("volumePercentageLabel", "100%", valueFont, Qt::AlignRight);
    auto* percentEditor = makeEditor("volumePercentageEditorField", "100", valueFont, Qt::AlignRight);
    // No edit row is passed, because the percentage is typed into the field alone, while the dB
    // cell below wraps its field in a row with a prefix.
    v.percentage = MVMakeControlPanelInlineValueCell(parent, v.volumePercentageLabel, percentEditor, nullptr);
    v.percentage.container->setObjectName("volumePercentageValueContainer");
    v.percentage.activation->setObjectName("volumePercentageActivationView");

    // dB cell: the display (value and unit) swaps with the edit row ("-" and the field).
    v.volumeDecibelLabel = makeLabel("volumeDecibelLabel", " 00.0", valueFont, Qt::AlignHCenter);
    v.volumeDecibelUnitLabel = makeLabel("volumeDecibelUnitLabel", "dB", unitFont, Qt::AlignLeft);
    v.volumeDecibelDisplayContainer
        = makeValueWithUnit("volumeDecibelDisplayContainer", v.volumeDecibelLabel, v.volumeDecibelUnitLabel);
    // The minus sign is a label outside the field, so the field starts with a bare "0.0" and the
    // sign is not part of the text being edited.
    v.volumeDecibelEditPrefixLabel = makeLabel("volumeDecibelEditPrefixLabel", "-", unitFont, Qt::AlignRight);
    auto* decibelEditor = makeEditor("volumeDecibelEditorField", "0.0", valueFont, Qt::AlignLeft);
    v.volumeDecibelEditContainer = new QWidget();
    v.volumeDecibelEditContainer->setObjectName("volumeDecibelEditContainer");
    QHBoxLayout* edit = horizontalStack(v.volumeDecibelEditContainer, int(MVVolumeDecibelUnitSpacing));
    edit->addWidget(v.volumeDecibelEditPrefixLabel, 0, Qt::AlignVCenter);
    edit->addWidget(decibelEditor, 0, Qt::AlignVCenter);
    // Takes up the width left over, so that the prefix and the field stay together at the left of
    // the cell.
    edit->addStretch(1);
    v.decibels = MVMakeControlPanelInlineValueCell(
        parent, v.volumeDecibelDisplayContainer, decibelEditor, v.volumeDecibelEditContainer);
    // The edit row's field shows whenever the row does.
    decibelEditor->show();
    v.decibels.container->setObjectName("volumeDecibelValueContainer");
    v.decibels.activation->setObjectName("volumeDecibelActivationView");

    // Groups the two value cells so that the spacing between them is independent of the gaps in
    // the volume line.
    auto* metrics = new QWidget();
    QHBoxLayout* metricsRow = horizontalStack(metrics, int(MVVolumeMetricsSpacing));
    metricsRow->addWidget(v.percentage.container, 0, Qt::AlignVCenter);
    metricsRow->addWidget(v.decibels.container, 0, Qt::AlignVCenter);

    v.volumeLine = new QWidget();
    v.volumeLine->setObjectName("volumeLine");
    // The layout's spacing is zero because the gaps differ: MVVolumeRowSpacing after the button,
    // but only 2 points between slider and value. The gain line does the same, which keeps both
    // sliders starting at the same x.
    QHBoxLayout* volumeRow = horizontalStack(v.volumeLine, 0);
    volumeRow->addWidget(v.volumeMuteButton, 0, Qt::AlignVCenter);
    volumeRow->addSpacing(int(MVVolumeRowSpacing));
    volumeRow->addWidget(v.volumeSlider, 0, Qt::AlignVCenter);
    volumeRow->addSpacing(kSliderValueSpacing);
    volumeRow->addWidget(metrics, 0, Qt::AlignVCenter);

    v.gainLine = new QWidget();
    v.gainLine->setObjectName("gainLine");
    QHBoxLayout* gainRow = horizontalStack(v.gainLine, 0);
    gainRow->addWidget(v.gainLockButton, 0, Qt::AlignVCenter);
    gainRow->addSpacing(int(MVVolumeRowSpacing));
    gainRow->addWidget(v.gainSlider, 0, Qt::AlignVCenter);
    gainRow->addSpacing(kSliderValueSpacing);
    gainRow->addWidget(v.gainValuePair, 0, Qt::AlignVCenter);

    v.block = new MVFloatingGlassContainerView(kBlockCornerRadius, parent);
    v.block->setObjectName("volumeBlock");
    auto* column = new QVBoxLayout(v.block->contentView());
    column->setContentsMargins(12, kVolumeBlockVerticalInset, 8, kVolumeBlockVerticalInset);
    column->setSpacing(int(MVGainRowSpacing));
    // Left alignment keeps each line at its own width; without it the column would stretch the
    // lines to the full width of the block.
    column->addWidget(v.gainLine, 0, Qt::AlignLeft);
    column->addWidget(v.volumeLine, 0, Qt::AlignLeft);
    v.block->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Sizes.
    v.gainSlider->setFixedSize(kGainSliderWidth, kSliderHeight);
    v.volumeSlider->setFixedSize(kVolumeSliderWidth, kSliderHeight);
    v.gainValuePair->setFixedWidth(kGainPairWidth);
    v.gainValueLabel->setFixedWidth(kDecibelValueWidth);
    v.volumeDecibelLabel->setFixedWidth(kDecibelValueWidth);
    // The same width as the label it stands in for. With the prefix of 8 this makes 44 of the
    // cell's 54 points, before the spacing.
    decibelEditor->setFixedWidth(kDecibelValueWidth);
    v.gainUnitLabel->setFixedWidth(kUnitWidth);
    v.volumeDecibelUnitLabel->setFixedWidth(kUnitWidth);
    v.volumeDecibelEditPrefixLabel->setFixedWidth(kPrefixWidth);
    // Fixing the containers, not just their contents, keeps the line from shifting when a cell
    // swaps its display for its editor.
    v.percentage.container->setFixedWidth(kPercentWidth);
    percentEditor->setFixedWidth(kPercentWidth);
    v.decibels.container->setFixedWidth(kDecibelCellWidth);
    // Each line as high as its sliders; the editors draw inside them.
    v.gainLine->setFixedHeight(kSliderHeight);
    v.volumeLine->setFixedHeight(kSliderHeight);
    v.percentage.container->setFixedHeight(kSliderHeight);
    v.decibels.container->setFixedHeight(kSliderHeight);
    for (QWidget* field : {static_cast<QWidget*>(percentEditor), static_cast<QWidget*>(decibelEditor)}) {
        // A maximum, not a fixed height: a field that is naturally lower than 20 may stay so and
        // is centred by its row.
        field->setMaximumHeight(kSliderHeight);
    }
    // Follows from the parts: 6 above, 6 below and two lines of 20 make 52, plus MVGainRowSpacing
    // between the lines.
    v.block->setFixedSize(
        MVVolumeBlockWidth, kVolumeBlockVerticalInset * 2 + 2 * kSliderHeight + int(MVGainRowSpacing));
    return v;
}
