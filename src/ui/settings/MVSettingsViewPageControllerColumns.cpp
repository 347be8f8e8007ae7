// The View page's lower part: which optional track columns show and in which order, and the
// function of each of the ten toolbar slots. The column rows are rebuilt only when the order
// (or their count, after a page rebuild) changes; a tick or a notification only sets states.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>

#include "foundation/MVLocalization.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "ui/controls/MVSymbolImages.h"
#include "ui/panels/MVDrawnSymbolGlyphs.h"
#include "ui/settings/MVSettingsToolbarSlotButton.h"
#include "ui/settings/MVSettingsViewPageController.h"
#include "ui/settings/MVSettingsViews.h"

namespace {

// The narrowest a track column's Move Up / Move Down button is.
constexpr int kTrackColumnMoveButtonMinimumWidth = 56;

// The slot's symbol, tinted with the text colour; a null icon for "none".
QIcon toolbarIcon(const std::string& identifier, const QColor& tint, double devicePixelRatio)
{
    const std::string symbol = MVToolbarSymbolName(identifier, false, true);
    if (symbol.empty()) {
        return {};
    }
    // The drawn symbol the main window's toolbar shows, not the text-glyph fallback (a bullet).
    const MVSymbolImage image = MVConfiguredUtilityControlPanelSymbolImage(symbol,
        MVToolbarAccessibilityLabel(identifier), &MVUtilityControlPanelSemiboldSymbolConfiguration(), devicePixelRatio);
    // The premultiplied alpha format is the one the painter blends in below. The null check has to
    // come before the painter, because a painter cannot begin on a null image.
    QImage tinted = image.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (tinted.isNull()) {
        return {};
    }
    QPainter painter(&tinted);
    // SourceIn keeps the alpha already in the image and takes only the colour from the fill, so
    // one rectangle over the whole image recolours the symbol and leaves its transparent parts
    // transparent. With the default mode the fill would give a solid block.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), tint);
    // Painting has to end before the image is read for the pixmap, since the painter still holds
    // the image until then.
    painter.end();
    return QIcon(QPixmap::fromImage(tinted));
}

// Reads the slot back from the button's object name, which mv_toolbarGrid sets to the plain slot
// number. The whole name must be digits in range: "7" gives 7, while "7x" stops before the end,
// "-1" parses but is negative, and an empty name fails, so each of these gives nullopt. Callers
// can therefore use the result as an index below MVToolbarSlotCount.
std::optional<int64_t> slotOfButton(const QPushButton* button)
{
    if (button == nullptr) {
        return std::nullopt;
    }
    const std::string text = button->objectName().toStdString();
    int64_t slot = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), slot);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || slot < 0
        || slot >= static_cast<int64_t>(MVToolbarSlotCount)) {
        return std::nullopt;
    }
    return slot;
}

} // namespace

// May be called before the page is built or with null preferences. In the first case the sync
// finds no row stack and only clears its records; in the second the order comes out empty, so
// existing rows are removed and the reset button is disabled.
void MVSettingsViewPageController::setTrackColumnPreferences(
    std::shared_ptr<MVSettingsTrackColumnPreferences> preferences)
{
    m_trackColumns = std::move(preferences);
    syncTrackColumnPreferenceControls();
}

// Appends three rows to the page: the title with its reset button, an empty container for the
// column rows, and the explanatory text. The container stays empty until
// syncTrackColumnPreferenceControls runs, which fills it through
// rebuildTrackColumnPreferenceRowsIfNeeded.
void MVSettingsViewPageController::mv_trackColumnsBlock(std::vector<QWidget*>& rows)
{
    auto* title = new QLabel(QString::fromStdString(MVLocalizedPair("歌曲分栏内容：", "Track column contents:")));
    title->setFont(MVSettingsFont(13, QFont::Medium));
    m_view.resetTrackColumnsButton
        = new QPushButton(QString::fromStdString(MVLocalizedPair("恢复默认", "Restore Defaults")));
    connect(
        m_view.resetTrackColumnsButton.data(), &QPushButton::clicked, this, [this] { resetTrackColumnsConfirmed(); });
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    headerLayout->addWidget(title, 0, Qt::AlignVCenter);
    headerLayout->addWidget(m_view.resetTrackColumnsButton, 0, Qt::AlignVCenter);
    headerLayout->addStretch(1);
    rows.push_back(header);

    m_view.trackColumnPreferenceRowsStackView = new QWidget;
    // The rebuild casts this widget's layout to QVBoxLayout without checking, and compares its
    // item count with the number of columns. Keep it a vertical box that holds nothing but column
    // rows; an added stretch or spacer would make the count differ each time and force a rebuild
    // on every sync.
    auto* stack = new QVBoxLayout(m_view.trackColumnPreferenceRowsStackView);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rows.push_back(m_view.trackColumnPreferenceRowsStackView);

    rows.push_back(bodyLabelWithString(
        MVLocalizedPair("标题固定最左；作者默认在可调整列最左。这里可控制显示、顺序和分栏大小，恢复默认会一并重置。",
            "Title stays fixed on the far left, and Artist is the default first adjustable column. This area controls "
            "visibility, order, and divider sizes, and Restore Defaults resets them together.")));
}

// The one source of the row order: drawing the rows, enabling the move buttons and moving a column
// all use it, so positions agree between them. Without preferences it is empty.
std::vector<std::string> MVSettingsViewPageController::effectiveTrackColumnSettingsOrder() const
{
    if (!m_trackColumns) {
        return {};
    }
    return MVSettingsResolvedTrackColumnOrder(
        m_trackColumns->storedOrderedIdentifiers(), m_trackColumns->optionalIdentifiersInDisplayOrder());
}

void MVSettingsViewPageController::rebuildTrackColumnPreferenceRowsIfNeeded()
{
    QWidget* stackView = m_view.trackColumnPreferenceRowsStackView;
    // With no container the old rows are gone too, so the lookups and the remembered order are
    // dropped with them. Otherwise a later sync could take the old order for one still on screen.
    if (stackView == nullptr) {
        m_view.trackColumnVisibilityCheckboxesByIdentifier.clear();
        m_view.trackColumnMoveUpButtonsByIdentifier.clear();
        m_view.trackColumnMoveDownButtonsByIdentifier.clear();
        m_view.renderedTrackColumnPreferenceOrder.reset();
        return;
    }
    auto* stack = static_cast<QVBoxLayout*>(stackView->layout());
    const std::vector<std::string> order = effectiveTrackColumnSettingsOrder();
    // The order alone is not enough: after a page rebuild the new container is empty while the
    // remembered order may still match. With five columns, the order compares equal but the count
    // is 0 against 5, so the rows are made again.
    if (m_view.renderedTrackColumnPreferenceOrder == order && stack->count() == static_cast<int>(order.size())) {
        return;
    }
    // A rebuild can start inside the clicked signal of a move button in one of these rows, so the
    // row must outlive that call: deleteLater puts its destruction off until control is back in
    // the event loop. It is hidden at once because it is still a child of the container and would
    // show among the new rows. The layout item taken out belongs to this loop, and deleting it
    // does not delete the widget.
    while (QLayoutItem* item = stack->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    m_view.trackColumnVisibilityCheckboxesByIdentifier.clear();
    m_view.trackColumnMoveUpButtonsByIdentifier.clear();
    m_view.trackColumnMoveDownButtonsByIdentifier.clear();
    // Without preferences the order is empty and the body never runs, which is what allows
    // m_trackColumns to be used here without a check.
    for (const std::string& identifier : order) {
        auto* row = new QWidget;
        // One fixed width for each row, together with the stretch after the checkbox, puts the
        // move buttons at the same horizontal position in all rows, however long the column titles
        // are.
        row->setFixedWidth(520);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* checkbox = new QCheckBox(QString::fromStdString(m_trackColumns->localizedTitle(identifier)));
        checkbox->setObjectName(QString::fromStdString(identifier));
        // Connected to clicked and not to toggled: setChecked in the sync emits toggled but not
        // clicked, so updating the ticks from the stored state does not write that state back.
        connect(
            checkbox, &QCheckBox::clicked, this, [this, checkbox] { trackColumnVisibilityCheckboxChanged(checkbox); });
        // The object name carries the column identifier, and moveTrackColumnPreferenceWithButton
        // finds the column by it. The click handler captures the button and the action by value
        // because the lambda's own references end with this pass of the loop.
        const auto moveButton
            = [&](const std::string& title, void (MVSettingsViewPageController::*action)(QPushButton*)) {
                  auto* button = new QPushButton(QString::fromStdString(title));
                  button->setObjectName(QString::fromStdString(identifier));
                  button->setFont(MVSettingsFont(11, QFont::Normal));
                  connect(button, &QPushButton::clicked, this, [this, button, action] { (this->*action)(button); });
                  return button;
              };
        QPushButton* up = moveButton(
            MVLocalizedPair("上移", "Move Up"), &MVSettingsViewPageController::moveTrackColumnPreferenceUp);
        QPushButton* down = moveButton(
            MVLocalizedPair("下移", "Move Down"), &MVSettingsViewPageController::moveTrackColumnPreferenceDown);
        // Both as wide as the wider title needs (at least the compact width), so that neither is cut
        // in any language and the two columns of buttons stay aligned.
        const int moveWidth
            = std::max({kTrackColumnMoveButtonMinimumWidth, up->sizeHint().width(), down->sizeHint().width()});
        up->setFixedWidth(moveWidth);
        down->setFixedWidth(moveWidth);
        layout->addWidget(checkbox, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        layout->addWidget(up, 0, Qt::AlignVCenter);
        layout->addWidget(down, 0, Qt::AlignVCenter);
        stack->addWidget(row, 0, Qt::AlignLeft);
        m_view.trackColumnVisibilityCheckboxesByIdentifier[identifier] = checkbox;
        m_view.trackColumnMoveUpButtonsByIdentifier[identifier] = up;
        m_view.trackColumnMoveDownButtonsByIdentifier[identifier] = down;
    }
    m_view.renderedTrackColumnPreferenceOrder = order;
}

// Rows come first, states second, since the rebuild replaces the checkboxes and buttons that the
// rest of the method sets. Each change to the columns on this page ends here, so ticks, move
// buttons and the reset button follow the stored preferences and not the last click.
void MVSettingsViewPageController::syncTrackColumnPreferenceControls()
{
    rebuildTrackColumnPreferenceRowsIfNeeded();
    if (!m_trackColumns) {
        if (m_view.resetTrackColumnsButton) {
            m_view.resetTrackColumnsButton->setEnabled(false);
        }
        return;
    }
    // Nothing stored means the default set. A stored set that is empty is still a stored choice
    // and leaves every box unticked.
    const std::set<std::string> visible
        = m_trackColumns->storedVisibleIdentifiers().value_or(m_trackColumns->defaultVisibleIdentifiers());
    const std::vector<std::string> optional = m_trackColumns->optionalIdentifiersInDisplayOrder();
    for (auto& [identifier, checkbox] : m_view.trackColumnVisibilityCheckboxesByIdentifier) {
        if (checkbox) {
            checkbox->setChecked(std::find(optional.begin(), optional.end(), identifier) != optional.end()
                && visible.count(identifier) != 0);
        }
    }
    const std::vector<std::string> order = effectiveTrackColumnSettingsOrder();
    // The first column cannot go up and the last cannot go down. With three columns, Move Up is
    // off at index 0 and Move Down at index 2, as 2 + 1 is not below 3; a single column has both
    // off.
    for (size_t i = 0; i < order.size(); ++i) {
        if (QPushButton* up = m_view.trackColumnMoveUpButtonsByIdentifier[order[i]]) {
            up->setEnabled(i > 0);
        }
        if (QPushButton* down = m_view.trackColumnMoveDownButtonsByIdentifier[order[i]]) {
            down->setEnabled(i + 1 < order.size());
        }
    }
    // Enabled as soon as one of the three is stored: visibility, divider widths or order. Widths
    // count although this page has no control for them, because the reset covers them too.
    if (m_view.resetTrackColumnsButton) {
        m_view.resetTrackColumnsButton->setEnabled(m_trackColumns->storedVisibleIdentifiers().has_value()
            || m_trackColumns->hasStoredWidthRatios() || m_trackColumns->storedOrderedIdentifiers().has_value());
    }
}

// Collects the full visible set from all the ticks instead of changing one entry, so the checkbox
// passed in serves only as a null check.
void MVSettingsViewPageController::trackColumnVisibilityCheckboxChanged(QCheckBox* checkbox)
{
    if (checkbox == nullptr || !m_trackColumns) {
        return;
    }
    std::set<std::string> visible;
    for (const std::string& identifier : m_trackColumns->optionalIdentifiersInDisplayOrder()) {
        const auto found = m_view.trackColumnVisibilityCheckboxesByIdentifier.find(identifier);
        if (found != m_view.trackColumnVisibilityCheckboxesByIdentifier.end() && found->second
            && found->second->isChecked()) {
            visible.insert(identifier);
        }
    }
    // A set equal to the default is stored as no choice at all. If the default is A and B,
    // unticking B stores A alone, and ticking B again removes the stored value, so visibility no
    // longer keeps the reset button enabled.
    if (visible == m_trackColumns->defaultVisibleIdentifiers()) {
        m_trackColumns->setStoredVisibleIdentifiers(std::nullopt);
    } else {
        m_trackColumns->setStoredVisibleIdentifiers(visible);
    }
    syncTrackColumnPreferenceControls();
}

// Swaps the button's column with the one delta places away and stores the complete resulting
// order. For A, B, C, the button of C with delta -1 goes from 2 to 1 and gives A, C, B. A target
// outside the list changes nothing, so the ends do not wrap. A larger delta would exchange two
// distant columns, not shift those between them.
void MVSettingsViewPageController::moveTrackColumnPreferenceWithButton(QPushButton* button, int64_t delta)
{
    if (button == nullptr || delta == 0 || button->objectName().isEmpty() || !m_trackColumns) {
        return;
    }
    std::vector<std::string> order = effectiveTrackColumnSettingsOrder();
    const auto found = std::find(order.begin(), order.end(), button->objectName().toStdString());
    if (found == order.end()) {
        return;
    }
    const int64_t from = found - order.begin();
    const int64_t to = from + delta;
    if (to < 0 || to >= static_cast<int64_t>(order.size())) {
        return;
    }
    std::swap(order[static_cast<size_t>(from)], order[static_cast<size_t>(to)]);
    m_trackColumns->setStoredOrderedIdentifiers(order);
    syncTrackColumnPreferenceControls();
}

void MVSettingsViewPageController::moveTrackColumnPreferenceUp(QPushButton* button)
{
    moveTrackColumnPreferenceWithButton(button, -1);
}

void MVSettingsViewPageController::moveTrackColumnPreferenceDown(QPushButton* button)
{
    moveTrackColumnPreferenceWithButton(button, 1);
}

void MVSettingsViewPageController::resetTrackColumnsConfirmed()
{
    MVSettingsAlert question;
    question.style = MVSettingsAlert::Style::Warning;
    question.message = MVLocalizedPair("恢复歌曲分栏默认设置？", "Restore track columns to defaults?");
    question.informativeText = MVLocalizedPair("这会把歌曲分栏显示内容，以及分栏位置和大小，一起恢复为默认状态。",
        "This restores both the visible track columns and the saved divider positions / sizes back to their defaults.");
    // The order of the titles matters: the result is compared with 0, the place of Restore
    // Defaults, and any other answer leaves the settings alone.
    question.buttons = {MVLocalizedPair("恢复默认", "Restore Defaults"), MVLocalizedPair("取消", "Cancel")};
    if (runAlert(question) != 0) {
        return;
    }
    if (m_trackColumns) {
        m_trackColumns->resetStoredPresentationPreferences();
    }
    syncTrackColumnPreferenceControls();
}

QWidget* MVSettingsViewPageController::mv_toolbarGrid()
{
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    // These two spacings appear again as 10 and 8 in the grid's fixed size below, where five
    // columns have four gaps and two rows have one. Change them together.
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(8);
    // Every button has room under its symbol for the tallest title of all the functions in this
    // language (at most two lines), so that no title is cut and the grid keeps its height
    // whichever functions the slots hold.
    const QFont font = QApplication::font("QPushButton");
    int titleHeight = 0;
    for (const std::string& identifier : MVToolbarAllSupportedItemIdentifiers()) {
        titleHeight = std::max(titleHeight,
            MVSettingsToolbarSlotButton::titleHeight(font, QString::fromStdString(MVToolbarDisplayName(identifier))));
    }
    const int width = MVSettingsToolbarSlotButton::kWidth;
    const int height = MVSettingsToolbarSlotButton::heightForTitleHeight(titleHeight);
    // Slots fill the grid row by row, five to a row: slot 7 lands in row 7 / 5 = 1, column 7 % 5 =
    // 2. The object name set here is what slotOfButton later parses.
    for (size_t slot = 0; slot < MVToolbarSlotCount; ++slot) {
        auto* button = new MVSettingsToolbarSlotButton;
        button->setObjectName(QString::number(slot));
        button->setFixedSize(width, height);
        connect(button, &QPushButton::clicked, this, [this, button] { toolbarSlotButtonClicked(button); });
        layout->addWidget(button, static_cast<int>(slot / 5), static_cast<int>(slot % 5), Qt::AlignCenter);
        layout->setColumnMinimumWidth(static_cast<int>(slot % 5), width);
        // The sync takes a button's index in this list for its slot number, so the buttons must be
        // added in slot order to a list that starts empty.
        m_view.toolbarSlotButtons.push_back(button);
    }
    // Exactly its two rows of five: a grid of fixed buttons otherwise reports a height for
    // width that is too small, and the page squeezes it.
    grid->setFixedSize(5 * width + 4 * 10, 2 * height + 8);
    return grid;
}

void MVSettingsViewPageController::syncToolbarPreferenceControls()
{
    const std::vector<std::string> storedSlots = MVStoredToolbarSlotIdentifiers();
    for (size_t i = 0; i < m_view.toolbarSlotButtons.size(); ++i) {
        QPushButton* button = m_view.toolbarSlotButtons[i];
        if (button == nullptr) {
            continue;
        }
        // The stored list may be shorter than the grid; slots past its end show as "none".
        const std::string identifier = i < storedSlots.size() ? storedSlots[i] : std::string("none");
        button->setIcon(
            toolbarIcon(identifier, button->palette().color(QPalette::ButtonText), button->devicePixelRatioF()));
        button->setIconSize(QSize(17, 17));
        // Slots count from 0 in the code and from 1 in the text, so slot 0 is announced as 1.
        const QString help = QString::fromStdString(MVLocalizedFormat("点击选择第 %lu 个工具栏格子的功能",
            "Click to choose the function for toolbar slot %lu", static_cast<unsigned long>(i + 1)));
        if (auto* slotButton = qobject_cast<MVSettingsToolbarSlotButton*>(button)) {
            slotButton->setTitle(QString::fromStdString(MVToolbarDisplayName(identifier)), help);
        }
    }
}

// Builds a new menu on each call, so the tick reflects what is stored at that moment. The caller
// owns the menu, and the menu owns its actions.
std::unique_ptr<QMenu> MVSettingsViewPageController::toolbarSlotMenuForButton(QPushButton* button)
{
    const std::optional<int64_t> slot = slotOfButton(button);
    if (!slot) {
        return nullptr;
    }
    const std::vector<std::string> storedSlots = MVStoredToolbarSlotIdentifiers();
    const std::string current
        = static_cast<size_t>(*slot) < storedSlots.size() ? storedSlots[static_cast<size_t>(*slot)] : "none";
    auto menu
        = std::make_unique<QMenu>(QString::fromStdString(MVLocalizedPair("选择工具栏功能", "Choose Toolbar Function")));
    for (const std::string& identifier : MVToolbarAllSupportedItemIdentifiers()) {
        QAction* item = menu->addAction(QString::fromStdString(MVToolbarDisplayName(identifier)));
        item->setIcon(toolbarIcon(identifier, menu->palette().color(QPalette::Text), button->devicePixelRatioF()));
        // Each item carries its slot and function, so toolbarSlotMenuItemSelected needs neither
        // the button nor the menu. The two key names must match those it reads.
        QVariantMap represented;
        represented.insert(QStringLiteral("slotIndex"), QVariant::fromValue<qlonglong>(*slot));
        represented.insert(QStringLiteral("identifier"), QString::fromStdString(identifier));
        item->setData(represented);
        item->setCheckable(true);
        item->setChecked(identifier == current);
    }
    return menu;
}

void MVSettingsViewPageController::toolbarSlotButtonClicked(QPushButton* button)
{
    // The menu has to live until the end of this method: the action that exec returns belongs to
    // it, and its data is read while the choice is applied. Dismissing the menu returns null and
    // changes nothing.
    std::unique_ptr<QMenu> menu = toolbarSlotMenuForButton(button);
    if (!menu) {
        return;
    }
    // At the button's leading edge, 4 points past its height.
    if (QAction* chosen = menu->exec(button->mapToGlobal(QPoint(0, button->height() + 4)))) {
        toolbarSlotMenuItemSelected(chosen);
    }
}

// Accepts any action, so the payload is checked again before it is used as an index: a wrong data
// type, a missing or non-numeric slot, an empty identifier or a slot out of range leaves the
// stored list as it was.
void MVSettingsViewPageController::toolbarSlotMenuItemSelected(QAction* item)
{
    if (item == nullptr || item->data().typeId() != QMetaType::QVariantMap) {
        return;
    }
    const QVariantMap represented = item->data().toMap();
    const QVariant slotValue = represented.value(QStringLiteral("slotIndex"));
    const QString identifier = represented.value(QStringLiteral("identifier")).toString();
    bool isNumber = false;
    const qlonglong slot = slotValue.toLongLong(&isNumber);
    if (!isNumber || identifier.isEmpty() || slot < 0 || slot >= static_cast<qlonglong>(MVToolbarSlotCount)) {
        return;
    }
    std::vector<std::string> storedSlots = MVStoredToolbarSlotIdentifiers();
    // Padding makes the chosen index exist and keeps the gaps as "none". With ten slots and three
    // stored entries, choosing a function for slot 5 first adds seven entries and then replaces
    // the one at index 5.
    while (storedSlots.size() < MVToolbarSlotCount) {
        storedSlots.emplace_back("none");
    }
    storedSlots[static_cast<size_t>(slot)] = identifier.toStdString();
    // The notification, when the list changed, brings the buttons up to date.
    MVSetStoredToolbarSlotIdentifiers(storedSlots);
}
