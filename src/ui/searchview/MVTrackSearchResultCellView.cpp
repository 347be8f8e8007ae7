/*
 * Lays out and colours one search result row: two lines of elided text beside a jump button whose
 * width follows its title. A new button title changes the measured width, which triggers a new
 * layout and then a recolouring. The colours come from whether the row under the cell is selected
 * in the enclosing item view and from the light or dark appearance. Resizing, showing, reparenting
 * and palette or style changes lead back to the same recolouring method, which a flag keeps from
 * re-entering itself.
 */
#include "ui/searchview/MVTrackSearchResultCellView.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetricsF>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <cmath>

#include "ui/panels/MVChromeHelpers.h"

namespace {

constexpr double kStackLeading = 8;
constexpr double kStackTop = 6;
constexpr double kStackSpacing = 2;
constexpr double kStackToButton = 4;
constexpr double kMinimumJumpWidth = 42;
constexpr double kJumpTitlePadding = 10;

// A label that already has the colour is left alone, so the frequent recolouring costs little when
// nothing changed.
void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == color) {
        return;
    }
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QFont systemFont(double pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace

MVTrackSearchElidingLabel::MVTrackSearchElidingLabel(QWidget* parent)
    : QLabel(parent)
{
    // Ignored width, together with the zero minimum width below, lets a row shrink under a long
    // title; the text is then elided instead of forcing the row wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setTextFormat(Qt::PlainText);
}

QSize MVTrackSearchElidingLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

QString MVTrackSearchElidingLabel::displayedText() const
{
    // Worked out from the full text each time, so text() stays complete and the ellipsis follows
    // every change of width or font.
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, contentsRect().width()));
}

void MVTrackSearchElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(contentsRect(), int(Qt::AlignLeft | Qt::AlignVCenter), displayedText());
}

MVTrackSearchJumpButton::MVTrackSearchJumpButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setCheckable(false);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFont(MVTrackSearchJumpButtonDefaultFont());
}

void MVTrackSearchJumpButton::setTitleColor(const QColor& color)
{
    if (m_titleColor == color) {
        return;
    }
    m_titleColor = color;
    update();
}

void MVTrackSearchJumpButton::paintEvent(QPaintEvent*)
{
    // A toolbar-style capsule: a faint fill of the title colour, the title centred on it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge of the capsule inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_titleColor;
    // Replaces the title colour's own alpha, so the fill strength depends only on whether the
    // button is pressed.
    fill.setAlphaF(isDown() ? 0.22f : 0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, 6, 6);
    QColor ink = m_titleColor;
    if (!isEnabled()) {
        ink.setAlphaF(ink.alphaF() * 0.45f);
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), int(Qt::AlignCenter), text());
}

double MVTrackSearchJumpButtonWidthForTextWidth(double textWidth)
{
    // A text width of 31.2 rounds up to 32 and gives exactly the minimum of 42; 40.3 gives 41 + 10
    // = 51. Zero, negative or non-finite widths fall back to the minimum.
    const double measured = std::isfinite(textWidth) && textWidth > 0 ? std::ceil(textWidth) : 0;
    return std::max(kMinimumJumpWidth, measured + kJumpTitlePadding);
}

QFont MVTrackSearchJumpButtonDefaultFont()
{
    return systemFont(11, QFont::DemiBold);
}

double MVTrackSearchJumpButtonWidth(const std::optional<QFont>& font, const std::string& title)
{
    const QFontMetricsF metrics(font.value_or(MVTrackSearchJumpButtonDefaultFont()));
    return MVTrackSearchJumpButtonWidthForTextWidth(metrics.horizontalAdvance(QString::fromStdString(title)));
}

MVThemeColor MVTrackSearchResolvedPrimaryTextColor(bool dark)
{
    return dark ? MVThemeColor{0.94, 0.94, 0.95, 1} : MVThemeColor{0.086, 0.086, 0.086, 1};
}

MVTrackSearchResultCellView::MVTrackSearchResultCellView(QWidget* parent)
    : QWidget(parent)
    , m_title(new MVTrackSearchElidingLabel(this))
    , m_subtitle(new MVTrackSearchElidingLabel(this))
    , m_jump(new MVTrackSearchJumpButton(this))
{
    setObjectName(QLatin1String(MVTrackSearchResultCellIdentifier));
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_subtitle->setObjectName(QStringLiteral("subtitleLabel"));
    m_jump->setObjectName(QStringLiteral("jumpButton"));
    m_title->setFont(systemFont(12.5, QFont::DemiBold));
    m_subtitle->setFont(systemFont(10.5, QFont::Normal));
    // The fonts must be set by now, because the layout takes the line heights from them.
    mv_layout();
    updateAppearanceFromCurrentState();
}

MVTrackSearchResultCellView::~MVTrackSearchResultCellView() = default;

void MVTrackSearchResultCellView::mv_layout()
{
    const double width = this->width();
    const double height = this->height();
    // Placed from the leading edge: a right-to-left row mirrors the lines and the button.
    const auto place = [this](QWidget* view, const QRect& rect) {
        view->setGeometry(QStyle::visualRect(layoutDirection(), this->rect(), rect));
    };
    const double buttonX = width - MVTrackSearchJumpButtonTrailing - m_jumpWidth;
    place(m_jump,
        QRect(int(std::lround(buttonX)), int(std::lround((height - MVTrackSearchJumpButtonHeight) / 2)),
            int(std::lround(m_jumpWidth)), int(MVTrackSearchJumpButtonHeight)));
    // With the button starting at 200, the text gets 200 - 4 - 8 = 188. In a very narrow row the
    // result would be negative, so it stops at 0.
    const double textWidth = std::max(0.0, buttonX - kStackToButton - kStackLeading);
    const int titleHeight = int(std::ceil(QFontMetricsF(m_title->font()).height()));
    const int subtitleHeight = int(std::ceil(QFontMetricsF(m_subtitle->font()).height()));
    // The two lines sit 6 from the top and bottom when they fit; fonts with tall lines (the CJK
    // fallbacks) centre the pair instead of cutting the subtitle off.
    const double stackHeight = titleHeight + kStackSpacing + subtitleHeight;
    // In a row 44 high, lines of 16 and 14 make a stack of 32, which just fits, so the top is 6.
    // Lines of 22 and 18 make 42 and start at 1. A stack taller than the row gets a negative top,
    // so the overflow is shared between both ends.
    const double top = stackHeight <= height - 2 * kStackTop ? kStackTop : std::floor((height - stackHeight) / 2);
    place(m_title, QRect(int(kStackLeading), int(top), int(std::floor(textWidth)), titleHeight));
    place(m_subtitle,
        QRect(int(kStackLeading), int(top + titleHeight + kStackSpacing), int(std::floor(textWidth)), subtitleHeight));
}

// A missing title counts as an empty one and still gets the minimum width.
void MVTrackSearchResultCellView::configureJumpButtonTitle(const std::optional<std::string>& title)
{
    const std::string text = title.value_or("");
    const double width = MVTrackSearchJumpButtonWidth(m_jump->font(), text);
    // The width is compared as well as the text, so the same title in a changed button font still
    // causes a new layout. The button's own text is checked in case it was set elsewhere.
    if (text == m_resolvedTitle && std::abs(m_jumpWidth - width) <= 0.01
        && m_jump->text() == QString::fromStdString(text)) {
        return;
    }
    m_resolvedTitle = text;
    m_jump->setText(QString::fromStdString(text));
    m_jumpWidth = width;
    ++m_jumpUpdates;
    mv_layout();
    updateAppearanceFromCurrentState();
}

QAbstractItemView* MVTrackSearchResultCellView::enclosingListView() const
{
    for (QWidget* current = parentWidget(); current != nullptr; current = current->parentWidget()) {
        if (auto* list = qobject_cast<QAbstractItemView*>(current)) {
            return list;
        }
    }
    return nullptr;
}

// Finds the row by position rather than by a stored index, so the answer holds only once the cell
// sits at its place in the view.
bool MVTrackSearchResultCellView::rowIsSelected() const
{
    QAbstractItemView* list = enclosingListView();
    // The cell's geometry is in its parent's coordinates and indexAt expects those of the
    // viewport, so the lookup makes sense only when the viewport is the direct parent.
    if (list == nullptr || list->selectionModel() == nullptr || parentWidget() != list->viewport()) {
        return false;
    }
    const QModelIndex index = list->indexAt(geometry().center());
    return index.isValid() && list->selectionModel()->isRowSelected(index.row(), index.parent());
}

// No selection signal is connected here, so code that changes the selection has to call this for
// the row to follow.
void MVTrackSearchResultCellView::updateAppearanceFromCurrentState()
{
    // Setting colours on the children can send events that lead back here; the flag ends such a
    // nested call at once.
    if (m_recolouring) {
        return;
    }
    m_recolouring = true;
    const bool selected = rowIsSelected();
    const bool dark = MVInterfacePanelsAppearanceIsDark(this);
    const MVThemeColor title
        = selected ? MVThemeColor{1, 1, 1, 1} : MVSystemDynamicColor(MVSystemColor::Label).forDark(dark);
    const MVThemeColor subtitle
        = selected ? MVThemeColor{1, 1, 1, 0.82} : MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(dark);
    // The jump title uses its own fixed light or dark colour when unselected, not the system label
    // colour of the title line.
    const MVThemeColor button = selected ? MVThemeColor{1, 1, 1, 1} : MVTrackSearchResolvedPrimaryTextColor(dark);
    setTextColor(m_title, MVQColor(title));
    setTextColor(m_subtitle, MVQColor(subtitle));
    m_jump->setTitleColor(MVQColor(button));
    m_recolouring = false;
}

void MVTrackSearchResultCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mv_layout();
    // The selection lookup uses the cell's geometry, so a new size can put its centre over a
    // different row.
    updateAppearanceFromCurrentState();
}

void MVTrackSearchResultCellView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        updateAppearanceFromCurrentState();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        // A change of direction only mirrors the positions; the colours do not depend on it.
        mv_layout();
    }
}

bool MVTrackSearchResultCellView::event(QEvent* event)
{
    // The base class handles the event first, so the colours are worked out from the state it
    // leaves behind. A new parent matters because the enclosing view is found through the parent
    // chain.
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show
        || event->type() == QEvent::DynamicPropertyChange) {
        updateAppearanceFromCurrentState();
    }
    return result;
}
