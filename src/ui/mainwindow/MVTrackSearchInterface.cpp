/*
 * Builds the widgets of the track search, a row with icon and text field and a floating list of
 * results with a label for no matches, and records them in the search state. Both outer containers
 * are made without a parent, for the caller to place; the sidebar takes in the row. Positions come
 * from two pure functions, applied by layout callbacks in two steps for the row: it places its
 * well, and the well places the icon and field. Building goes through
 * MVEnsureTrackSearchInterfaceConfigured, which uses the row's pointer in the state as its mark.
 */
#include "ui/mainwindow/MVTrackSearchInterface.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <algorithm>

#include "foundation/MVLocalization.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVPanelFrameLayout.h"
#include "ui/panels/MVPanelPresentation.h"
#include "ui/panels/MVSidebarChromeViews.h"
#include "ui/panels/MVTrackSearchTextField.h"

namespace {

// Measured from the row's edges to the well; together they take 12 from the row's width and 9 from
// its height.
constexpr double kBackgroundInsetLeading = 6;
constexpr double kBackgroundInsetTrailing = 6;
constexpr double kBackgroundInsetTop = 1;
constexpr double kBackgroundInsetBottom = 8;
// From here on the distances are measured inside the well or, for the empty label, inside the
// results panel, not from the row's edges.
constexpr double kIconLeading = 10;
constexpr double kIconSide = 13;
constexpr double kFieldGap = 7;
constexpr double kFieldTrailing = 10;
constexpr double kEmptyLabelInset = 12;

QColor systemColor(MVSystemColor color, const QWidget* widget)
{
    return MVQColor(MVSystemDynamicColor(color).forDark(MVInterfacePanelsAppearanceIsDark(widget)));
}

void buildSearchRow(MVMainWindowTrackSearchState& state)
{
    auto* container = new QWidget();
    container->setObjectName(QStringLiteral("trackSearchContainerView"));
    container->setGeometry(0, 0, 0, 0);
    // The same minimum that MVComputeSidebarPanelFrames applies to the row's width, so the
    // sidebar's frame and the widget's own limit agree.
    container->setMinimumWidth(int(MVTrackSearchRowMinimumWidth));
    container->setFixedHeight(int(std::lround(MVTrackSearchRowHeight)));
    container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* background = new MVInsetSearchFieldBackgroundView(8, container);

    auto* icon = new QLabel(background);
    icon->setObjectName(QStringLiteral("trackSearchIconView"));
    const std::string description = MVLocalizedPair("搜索", "Search");
    // Rendered for the label's pixel ratio; the scaled contents set below then fit the pixmap to
    // whatever frame the label is given.
    const MVSymbolImage symbol = MVConfiguredSystemSymbolImage("magnifyingglass", description,
        {12, MVSymbolWeight::Semibold}, true, kIconSide, kIconSide, icon->devicePixelRatioF());
    icon->setScaledContents(true);
    icon->setAccessibleName(QString::fromStdString(description));
    // The template takes the placeholder's colour, so that it reads in either appearance.
    MVFollowEffectiveAppearance(icon, [icon, image = symbol.image](bool dark) {
        // Starts from the captured, untinted image at each change, so one appearance's colour is
        // not painted over another's.
        QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&tinted);
        // SourceIn takes the colour from the fill and scales it by the alpha already in the image:
        // clear pixels stay clear, and a half-covered edge pixel gets half the colour's strength.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(dark)));
        painter.end();
        icon->setPixmap(QPixmap::fromImage(tinted));
    });

    auto* field = new MVTrackSearchTextField(background);
    field->setObjectName(QStringLiteral("trackSearchField"));
    QFont font = field->font();
    font.setPointSizeF(12.5);
    font.setWeight(QFont::Normal);
    field->setFont(font);
    field->setPlaceholderText(QString::fromStdString(MVLocalizedPair("搜索全部歌单", "Search all playlists")));
    // The well behind the field serves as its visible box, so the field draws neither a frame nor
    // the macOS focus ring.
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setCompleter(nullptr);
    // No predictions, no completion lists: the field searches exactly what is typed.
    field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // A query is cleared with one click too, as in the desktop's own search fields.
    field->setClearButtonEnabled(true);
    // Typed text in the label colour, the placeholder in the secondary one, in either appearance.
    MVFollowEffectiveAppearance(field, [field](bool dark) {
        const QColor text = MVQColor(MVSystemDynamicColor(MVSystemColor::Label).forDark(dark));
        const QColor placeholder = MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(dark));
        // Setting a palette sends the field a change event, so it is replaced only when one of the
        // three colours really differs.
        if (field->palette().color(QPalette::Text) != text
            || field->palette().color(QPalette::PlaceholderText) != placeholder
            || field->palette().color(QPalette::Base) != Qt::transparent) {
            QPalette palette = field->palette();
            // The disabled group keeps the colours it had.
            for (auto group : {QPalette::Active, QPalette::Inactive}) {
                palette.setColor(group, QPalette::Text, text);
                palette.setColor(group, QPalette::PlaceholderText, placeholder);
                // The well shows through: a palette rather than a style sheet, whose repolish on
                // an appearance change would throw these colours away.
                palette.setColor(group, QPalette::Base, Qt::transparent);
            }
            field->setPalette(palette);
        }
    });

    // Only the well's frame is used here, and it does not depend on the field's height, so 0 will
    // do.
    new MVPanelFrameLayout(container, [container, background](QSizeF size) {
        const MVTrackSearchRowFrames frames = MVComputeTrackSearchRowFrames(size, 0);
        background->setGeometry(MVPanelVisualRect(container, frames.background));
    });
    // Adding the insets back recovers the row's size, so one function serves both levels: a row of
    // 202 by 40 has a well of 190 by 31, which turns into 202 by 40 again here. The field's height
    // is asked for at each layout.
    new MVPanelFrameLayout(background, [background, icon, field](QSizeF size) {
        // The well's own size: its frames are the row's frames moved to the well's origin.
        const QSizeF container(size.width() + kBackgroundInsetLeading + kBackgroundInsetTrailing,
            size.height() + kBackgroundInsetTop + kBackgroundInsetBottom);
        const MVTrackSearchRowFrames frames = MVComputeTrackSearchRowFrames(container, field->sizeHint().height());
        icon->setGeometry(MVPanelVisualRect(background, frames.icon));
        field->setGeometry(MVPanelVisualRect(background, frames.field));
    });

    state.trackSearchContainerView = container;
    state.trackSearchBackgroundView = background;
    state.trackSearchIconView = icon;
    state.trackSearchField = field;
}

// The panel starts hidden and without a parent; showing and placing it is left to the users of the
// state.
void buildResultsList(MVMainWindowTrackSearchState& state)
{
    auto* container = new MVFloatingGlassContainerView(10);
    container->setObjectName(QStringLiteral("trackSearchResultsContainerView"));
    container->setGeometry(0, 0, 0, 0);
    container->hide();
    QWidget* content = container->contentView();

    auto* scroll = new MVWheelSmoothScrollView(content);
    scroll->setObjectName(QStringLiteral("trackSearchResultsScrollView"));
    MVConfigureScrollViewForHiddenSystemScroller(scroll);

    auto* table = new QTableView();
    table->setObjectName(QStringLiteral("trackSearchResultsTableView"));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lowered before the row height is set, so that the style's own minimum cannot hold the rows
    // taller than wanted.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(int(MVControlSearchResultRowHeight));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The column keeps this width whatever the panel's size, and the horizontal scroll bar is
    // switched off below.
    table->horizontalHeader()->setDefaultSectionSize(int(MVTrackSearchResultColumnWidth));
    table->setAttribute(Qt::WA_MacShowFocusRect, false);
    table->setShowGrid(false);
    table->setAlternatingRowColors(false);
    table->setFrameShape(QFrame::NoFrame);
    // A click selects a whole row, one at a time, and the cells cannot be edited in place.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the glass container show through behind the rows.
    table->setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    scroll->setDocumentArea(table);

    // Created after the scroll view under the same parent, so it is stacked in front of it when
    // shown.
    auto* label = new QLabel(QString::fromStdString(MVLocalizedPair("未找到匹配音频", "No matching tracks")), content);
    label->setObjectName(QStringLiteral("trackSearchEmptyLabel"));
    QFont font = label->font();
    font.setPointSizeF(12);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, systemColor(MVSystemColor::SecondaryLabel, label));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->hide();

    // Both views are placed even while hidden, so the label is already in position when it
    // appears.
    new MVPanelFrameLayout(content, [content, scroll, label](QSizeF size) {
        const MVTrackSearchResultsFrames frames = MVComputeTrackSearchResultsFrames(size, label->sizeHint().height());
        scroll->setGeometry(MVPanelVisualRect(content, frames.scrollView));
        label->setGeometry(MVPanelVisualRect(content, frames.emptyLabel));
    });

    state.trackSearchResultsContainerView = container;
    state.trackSearchResultsScrollView = scroll;
    state.trackSearchResultsTableView = table;
    state.trackSearchEmptyLabel = label;
}

} // namespace

// The background is in the row's coordinates, the icon and field in the well's. For a row of 202
// by 40 and a field 21 high, the well is 190 by 31 at (6, 1), the icon sits at (10, 9), and the
// field starts at 10 + 13 + 7 = 30, is 190 - 10 - 30 = 150 wide and has its top at 5. Widths that
// would turn negative become 0.
MVTrackSearchRowFrames MVComputeTrackSearchRowFrames(QSizeF container, double fieldHeight)
{
    MVTrackSearchRowFrames frames;
    frames.background = QRectF(kBackgroundInsetLeading, kBackgroundInsetTop,
        std::max(0.0, container.width() - kBackgroundInsetLeading - kBackgroundInsetTrailing),
        std::max(0.0, container.height() - kBackgroundInsetTop - kBackgroundInsetBottom));
    const double wellHeight = frames.background.height();
    frames.icon = QRectF(kIconLeading, (wellHeight - kIconSide) / 2, kIconSide, kIconSide);
    const double fieldX = frames.icon.right() + kFieldGap;
    frames.field = QRectF(fieldX, (wellHeight - fieldHeight) / 2,
        std::max(0.0, frames.background.width() - kFieldTrailing - fieldX), fieldHeight);
    return frames;
}

// The list fills the panel and the label is centred over it: in 300 by 200, a label 16 high gets
// its top at 92 and a width of 276.
MVTrackSearchResultsFrames MVComputeTrackSearchResultsFrames(QSizeF content, double labelHeight)
{
    return {QRectF(QPointF(0, 0), content),
        QRectF(kEmptyLabelInset, (content.height() - labelHeight) / 2,
            std::max(0.0, content.width() - 2 * kEmptyLabelInset), labelHeight)};
}

// A null view is ignored. The sidebar's list of playlists goes through here too, so a change
// affects both lists.
void MVConfigureScrollViewForHiddenSystemScroller(MVWheelSmoothScrollView* scrollView)
{
    if (scrollView != nullptr) {
        // The smooth scroll view draws its own overlay scroller and hides the system ones.
        scrollView->setHasVerticalScroller(true);
    }
}

// Builds both parts together or neither, so a set row pointer also stands for the results list.
// The sidebar's shell calls this before it reads the row from the state.
void MVEnsureTrackSearchInterfaceConfigured(MVMainWindowTrackSearchState& state)
{
    if (state.trackSearchContainerView) {
        return;
    }
    buildSearchRow(state);
    buildResultsList(state);
}
