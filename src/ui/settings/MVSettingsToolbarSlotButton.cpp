#include "ui/settings/MVSettingsToolbarSlotButton.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kHorizontalInset = 6;
constexpr int kTopInset = 4;
constexpr int kBottomInset = 4;
constexpr int kIconSide = 17;
constexpr int kIconTitleGap = 2;
constexpr int kTitleFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

int titleWidth()
{
    return MVSettingsToolbarSlotButton::kWidth - 2 * kHorizontalInset;
}

// The title laid out as it is drawn (word-wrapped, centred; glyphs of a fallback font, as CJK
// ones, make their lines taller than the font's own line spacing).
struct TitleLines {
    int count = 0;
    double height = 0;
    double firstLinesHeight = 0; // of the first kMaximumTitleLines lines
    double width = 0;
};

TitleLines layOutTitle(const QFont& font, const QString& title)
{
    TitleLines lines;
    QTextLayout layout(title, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(titleWidth());
        ++lines.count;
        lines.height += line.height();
        if (lines.count <= MVSettingsToolbarSlotButton::kMaximumTitleLines) {
            lines.firstLinesHeight = lines.height;
        }
        lines.width = std::max(lines.width, line.naturalTextWidth());
    }
    layout.endLayout();
    return lines;
}

} // namespace

MVSettingsToolbarSlotButton::MVSettingsToolbarSlotButton(QWidget* parent)
    : QPushButton(parent)
{
}

void MVSettingsToolbarSlotButton::setTitle(const QString& title, const QString& help)
{
    setText(title);
    QString tip = titleFits() ? QString() : title;
    if (!help.isEmpty()) {
        tip += tip.isEmpty() ? help : QStringLiteral("\n") + help;
    }
    setToolTip(tip);
    update();
}

QRect MVSettingsToolbarSlotButton::iconRect() const
{
    return {(width() - kIconSide) / 2, kTopInset, kIconSide, kIconSide};
}

QRect MVSettingsToolbarSlotButton::titleRect() const
{
    const QRect content = rect().adjusted(kHorizontalInset, kTopInset, -kHorizontalInset, -kBottomInset);
    if (icon().isNull()) {
        // A title alone stands in the middle of the button.
        const int height = std::min(content.height(), titleHeight(font(), text()));
        return {content.left(), content.top() + (content.height() - height) / 2, content.width(), height};
    }
    return content.adjusted(0, kIconSide + kIconTitleGap, 0, 0);
}

bool MVSettingsToolbarSlotButton::titleFits() const
{
    const QRect room = titleRect();
    const TitleLines lines = layOutTitle(font(), text());
    return lines.width <= room.width() + 0.5 && lines.height <= room.height() + 0.5;
}

int MVSettingsToolbarSlotButton::titleHeight(const QFont& font, const QString& title)
{
    return int(std::ceil(layOutTitle(font, title).firstLinesHeight));
}

int MVSettingsToolbarSlotButton::heightForTitleHeight(int titleHeight)
{
    return kTopInset + kIconSide + kIconTitleGap + titleHeight + kBottomInset;
}

void MVSettingsToolbarSlotButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (!icon().isNull()) {
        icon().paint(&painter, iconRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    const QRect room = titleRect();
    QString shown = text();
    if (!titleFits()) {
        // More lines than the grid gives: the last one that fits ends in an ellipsis.
        const QFontMetrics metrics(font());
        const int lines = std::max(1, room.height() / std::max(1, metrics.lineSpacing()));
        shown = metrics.elidedText(text(), Qt::ElideRight, room.width() * lines);
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(room, kTitleFlags, shown);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
