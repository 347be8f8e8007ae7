#include "ui/settings/MVSettingsToolbarSlotButton.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/MVText.h"
#include "platform/MVTextLineBreaks.h"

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

TitleLines layOutText(const QFont& font, const QString& text)
{
    TitleLines lines;
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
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

int characterCount(const QString& text)
{
    int count = 0;
    MVTextForEachGraphemeCluster(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())),
        [&count](size_t, size_t) {
            ++count;
            return true;
        });
    return count;
}

// The best break of a title into two lines that fit the width: between words where it can (the
// words of Chinese and Japanese found by their dictionaries), else between characters; the
// lines as even as the breaks allow, neither a lone character. Empty when no break does.
QStringList balancedTwoLines(const QFont& font, const QString& title)
{
    const QFontMetricsF metrics(font);
    const std::u16string_view text(reinterpret_cast<const char16_t*>(title.utf16()), size_t(title.size()));
    for (const bool words : {true, false}) {
        QStringList best;
        double bestWidest = 0;
        for (const size_t offset : MVTextLineBreakOffsets(text, words)) {
            const QString first = title.left(qsizetype(offset)).trimmed();
            const QString second = title.mid(qsizetype(offset)).trimmed();
            if (characterCount(first) < 2 || characterCount(second) < 2) {
                continue;
            }
            const double widest = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
            if (widest <= titleWidth() && (best.isEmpty() || widest < bestWidest)) {
                best = QStringList{first, second};
                bestWidest = widest;
            }
        }
        if (!best.isEmpty()) {
            return best;
        }
    }
    return {};
}

// The title as drawn, its lines parted by '\n': whole on one line where it fits, else in two
// balanced lines, else as word wrapping gives it.
QString wrappedTitle(const QFont& font, const QString& title)
{
    if (title.contains(QLatin1Char('\n')) || QFontMetricsF(font).horizontalAdvance(title) <= titleWidth()) {
        return title;
    }
    const QStringList lines = balancedTwoLines(font, title);
    return lines.isEmpty() ? title : lines.join(QLatin1Char('\n'));
}

TitleLines layOutTitle(const QFont& font, const QString& title)
{
    return layOutText(font, wrappedTitle(font, title));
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

QStringList MVSettingsToolbarSlotButton::titleLines() const
{
    return wrappedTitle(font(), text()).split(QLatin1Char('\n'));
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
    QString shown = wrappedTitle(font(), text());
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
