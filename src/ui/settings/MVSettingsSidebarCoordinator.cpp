/*
 * Feeds a one-column table from the fixed list of sections and keeps a row state for each row,
 * made on first use, from which the delegate paints. A change made in the table enters at
 * tableViewSelectionDidChange, which moves the row states to the new row, announces the section
 * and then starts the band's animation. A change made by the window enters at
 * syncSelectionWithSelectedSection, which raises m_syncingSelection so that the first path returns
 * at once. The table must be set before either path can do anything. The delegate asks the
 * coordinator for the row state in each paint.
 */
#include "ui/settings/MVSettingsSidebarCoordinator.h"
#include "ui/controls/MVQColor.h"

#include <QFontMetricsF>
#include <QItemSelectionModel>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/MVNotFound.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/panels/MVChromeHelpers.h"

namespace {

QColor accentSelection()
{
    return MVQColor(MVThemeManager::sharedManager().accentSelectionColor());
}

} // namespace

MVSettingsSidebarCoordinator::MVSettingsSidebarCoordinator(std::shared_ptr<MVInterfaceClock> clock, QObject* parent)
    : QAbstractTableModel(parent)
    , m_clock(std::move(clock))
{
}

void MVSettingsSidebarCoordinator::setTableView(MVContextMenuTableView* table)
{
    m_table = table;
}

MVSettingsSidebarCoordinator::~MVSettingsSidebarCoordinator() = default;

int MVSettingsSidebarCoordinator::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invisible root has rows, so a valid parent, being a cell,
    // reports none.
    if (parent.isValid()) {
        return 0;
    }
    return static_cast<int>(std::size(MVSettingsOrderedSections));
}

int MVSettingsSidebarCoordinator::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QFont MVSettingsSidebarTitleFont(const QFont& base)
{
    QFont font = base;
    // The pixel size replaces whatever size the base font had; its family and other attributes
    // carry over.
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont MVSettingsSidebarSubtitleFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

double MVSettingsSidebarRowTextWidth(double rowWidth)
{
    // 22 and 5 together are the 27 points that MVSettingsSidebarWidthForTexts adds back. A row of
    // 170 leaves 143 for text; a row narrower than 27 gives 0, not a negative width.
    return std::max(rowWidth - 22 - 5, 0.0);
}

// Measures each title and subtitle in the font it is drawn in and sizes the column for the widest.
// A widest text of 150.2 rounds up to 151 and gives 179; one of 120 gives 148, raised to 170; one
// of 240 gives 268, held at 260, where the delegate cuts it.
double MVSettingsSidebarWidthForTexts(const QFont& base)
{
    const QFontMetricsF title(MVSettingsSidebarTitleFont(base));
    const QFontMetricsF subtitle(MVSettingsSidebarSubtitleFont(base));
    double widest = 0;
    for (const MVSettingsSection section : MVSettingsOrderedSections) {
        widest = std::max({widest, title.horizontalAdvance(QString::fromStdString(MVSettingsTitleForSection(section))),
            subtitle.horizontalAdvance(QString::fromStdString(MVSettingsSubtitleForSection(section)))});
    }
    // The text's room is the row less 27 points (MVSettingsSidebarRowTextWidth).
    return std::clamp(std::ceil(widest) + 27 + 1, MVSettingsSidebarWidth, MVSettingsSidebarMaximumWidth);
}

void MVSettingsSidebarCoordinator::setSidebarWidth(double width)
{
    // Kept for rows whose state is made later; the loop brings the existing ones up to date.
    m_sidebarWidth = width;
    for (auto& [row, view] : m_rows) {
        view->setRowSize(QSizeF(width, MVSettingsSidebarRowHeight));
    }
}

QVariant MVSettingsSidebarCoordinator::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const MVSettingsSection section = MVSettingsOrderedSections[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(MVSettingsTitleForSection(section));
    case SubtitleRole:
    case Qt::ToolTipRole:
        return QString::fromStdString(MVSettingsSubtitleForSection(section));
    // Sent as a plain 64-bit integer, so readers of this role need no knowledge of the section
    // type.
    case SectionRole:
        return QVariant::fromValue<qlonglong>(MVSettingsSectionNumber(section));
    default:
        return {};
    }
}

QVariant MVSettingsSidebarCoordinator::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole) {
        return QString::fromLatin1(MVSettingsSidebarColumnIdentifier);
    }
    return {};
}

void MVSettingsSidebarCoordinator::reloadData()
{
    // The row states are dropped inside the reset, so pointers got from rowViewForRow before this
    // call are dead after it. A model reset also clears a selection model without selection
    // signals, so the selected section has to be synchronised again afterwards.
    beginResetModel();
    m_rows.clear();
    m_lastSelectedRow = -1;
    endResetModel();
}

// The returned state stays owned by m_rows and lives until reloadData or the coordinator's end;
// callers must not keep it beyond that.
MVSettingsSidebarRowView* MVSettingsSidebarCoordinator::rowViewForRow(int row, bool makeIfNeeded)
{
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    auto found = m_rows.find(row);
    if (found == m_rows.end()) {
        if (!makeIfNeeded) {
            return nullptr;
        }
        // The callback looks up the coordinator and its table at each call, so a repaint asked for
        // before a table is set, or after it has gone, does nothing. It updates only this row's
        // rectangle.
        QPointer<MVSettingsSidebarCoordinator> self = this;
        auto view = std::make_unique<MVSettingsSidebarRowView>(m_clock, [self, row] {
            if (self) {
                if (MVContextMenuTableView* table = self->mv_table()) {
                    table->viewport()->update(table->visualRect(self->index(row, 0)));
                }
            }
        });
        view->setRowSize(QSizeF(m_sidebarWidth, MVSettingsSidebarRowHeight));
        found = m_rows.emplace(row, std::move(view)).first;
    }
    return found->second.get();
}

MVContextMenuTableView* MVSettingsSidebarCoordinator::mv_table() const
{
    return m_table;
}

int64_t MVSettingsSidebarCoordinator::sidebarRowForSection(MVSettingsSection section) const
{
    for (size_t index = 0; index < std::size(MVSettingsOrderedSections); ++index) {
        // The position in the array is the row number, as data() reads the same array by row.
        if (MVSettingsOrderedSections[index] == section) {
            return static_cast<int64_t>(index);
        }
    }
    return MVNotFound;
}

void MVSettingsSidebarCoordinator::mv_applyRowSelection(int selectedRow, int64_t pendingStyle)
{
    // The rows' own selected state follows the table first, as row views do before the
    // table reports the change.
    for (int row = 0; row < rowCount(); ++row) {
        MVSettingsSidebarRowView* view = rowViewForRow(row);
        const bool selected = row == selectedRow;
        // A row already in the right state is left alone, because setSelected cancels a running
        // animation. Going from row 2 to row 4, row 2 gets (false, 0), row 4 gets (true,
        // pendingStyle) and the others are not touched.
        if (view->isSelected() != selected || (selected && row != m_lastSelectedRow)) {
            view->setSelected(selected, selected ? pendingStyle : 0);
        }
    }
    m_lastSelectedRow = selectedRow;
}

void MVSettingsSidebarCoordinator::syncSelectionWithSelectedSection(MVSettingsSection selectedSection)
{
    MVContextMenuTableView* table = mv_table();
    if (table == nullptr || table->selectionModel() == nullptr) {
        return;
    }
    const int64_t row = sidebarRowForSection(selectedSection);
    // The selection model reports changes while the calls below are still running, so the flag has
    // to be up before the first of them and down only after the last.
    m_syncingSelection = true;
    if (row == MVNotFound) {
        // A section without a row leaves nothing selected, and row -1 matches no row, so every
        // band goes.
        if (table->selectionModel()->hasSelection()) {
            table->clearSelection();
        }
        mv_applyRowSelection(-1, 0);
    } else if (table->currentIndex().row() != row || !table->selectionModel()->isRowSelected(static_cast<int>(row))) {
        // Selecting and making current are separate steps: NoUpdate moves the current index, from
        // which keyboard navigation goes on, without changing the selection just made. When the
        // row is already both current and selected, this branch is skipped and its animation is
        // not disturbed.
        table->selectionModel()->select(
            index(static_cast<int>(row), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table->selectionModel()->setCurrentIndex(index(static_cast<int>(row), 0), QItemSelectionModel::NoUpdate);
        // The synchronisation shows the band at once.
        mv_applyRowSelection(static_cast<int>(row), 0);
    }
    m_syncingSelection = false;
}

void MVSettingsSidebarCoordinator::refreshSelectionAppearance()
{
    // A repaint is enough, as the delegate works out its colours anew each time it paints.
    if (MVContextMenuTableView* table = mv_table()) {
        table->viewport()->update();
    }
}

void MVSettingsSidebarCoordinator::tableViewSelectionDidChange()
{
    MVContextMenuTableView* table = mv_table();
    if (m_syncingSelection || table == nullptr || table->selectionModel() == nullptr) {
        return;
    }
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    // With nothing selected the row is -1: the bands are taken away below, and no section is
    // announced.
    const int row = selected.isEmpty() ? -1 : selected.front().row();
    MVListSelectionCoordinator& selection = table->selectionCoordinator();
    // Read before sectionChosen goes out, so the style that held the band back is also the one
    // that picks the animation, whatever a receiver does in between.
    const int64_t style = selection.pendingSelectionAnimationStyle();
    mv_applyRowSelection(row, style);
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const MVSettingsSection section = MVSettingsOrderedSections[static_cast<size_t>(row)];
    emit sectionChosen(section);
    refreshSelectionAppearance();
    // A receiver of sectionChosen may have reloaded the rows. Asking without making then gives
    // null, and there is no animation to start on a discarded state.
    if (MVSettingsSidebarRowView* view = rowViewForRow(row, false)) {
        const QRect rect = table->visualRect(index(row, 0));
        if (style == MVListSelectionCoordinator::AnimationReveal) {
            const QPointF press = selection.lastInteractionPointInTable();
            // Turns the press from the table's coordinates into the row's: with the row at (0,
            // 80), a press at (60, 95) becomes (60, 15). A coordinate that is not finite falls
            // back to the row's middle, such as (85, 20) in a row of 170 by 40.
            const double x = std::isfinite(press.x()) ? press.x() - rect.x() : rect.width() / 2.0;
            const double y = std::isfinite(press.y()) ? press.y() - rect.y() : rect.height() / 2.0;
            // The size must be set first, since the reveal computes its geometry from it.
            view->setRowSize(QSizeF(rect.size()));
            view->animateSelectionRevealFromPoint(QPointF(x, y));
        } else if (style == MVListSelectionCoordinator::AnimationFade) {
            view->animateSelectionFadeIn();
        }
    }
    // The pending marks are used up here; left standing, they would be read again at the next
    // selection change.
    selection.setPendingModifierSelectionFade(false);
    selection.setPendingSelectionAnimationStyle(MVListSelectionCoordinator::AnimationNone);
}

MVSettingsSidebarDelegate::MVSettingsSidebarDelegate(MVSettingsSidebarCoordinator* coordinator, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_coordinator(coordinator)
{
}

QSize MVSettingsSidebarDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Without a coordinator the default width stands in.
    return {static_cast<int>(m_coordinator ? m_coordinator->sidebarWidth() : MVSettingsSidebarWidth),
        static_cast<int>(MVSettingsSidebarRowHeight)};
}

QColor MVSettingsSidebarDelegate::titleColor(const QWidget* widget, double progress)
{
    const bool dark = MVInterfacePanelsAppearanceIsDark(widget);
    const QColor label = MVQColor(MVSystemDynamicColor(MVSystemColor::Label).forDark(dark));
    return MVSettingsInterpolatedColor(label, MVSettingsSelectedPrimaryTextColor(accentSelection(), label), progress);
}

QColor MVSettingsSidebarDelegate::subtitleColor(const QWidget* widget, double progress)
{
    const bool dark = MVInterfacePanelsAppearanceIsDark(widget);
    const QColor secondary = MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(dark));
    // The normal end of the blend is the settings' own secondary colour; the system's secondary
    // label only goes into working out the selected end.
    return MVSettingsInterpolatedColor(MVSettingsBaseSecondaryTextColor(dark),
        MVSettingsSelectedSecondaryTextColor(accentSelection(), secondary), progress);
}

void MVSettingsSidebarDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    MVSettingsSidebarRowView* row = m_coordinator->rowViewForRow(index.row());
    const QRectF rect(option.rect);
    // The view shares one painter among its cells, so font, pen and render hint must be put back
    // at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row != nullptr) {
        row->setRowSize(rect.size());
    }
    // The band: the whole row, masked by the growing disc during a reveal.
    if (row != nullptr && row->bandOpacity() > 0 && !row->suppressSelectedContentAppearance()) {
        QColor band = accentSelection();
        // The accent's own transparency is kept and scaled: alpha 0.8 at band opacity 0.5 paints
        // at 0.4.
        band.setAlphaF(static_cast<float>(band.alphaF() * row->bandOpacity()));
        if (row->isRevealMasked()) {
            // The lower bound keeps the gradient's radius above zero.
            const double radius = std::max(row->currentRevealRadius(), 0.5);
            const double inner = MVSettingsSoftMaskInnerFraction(MVSettingsSoftMaskFeatherFraction);
            QRadialGradient disc(rect.topLeft() + row->revealOrigin(), radius);
            QColor clear = band;
            clear.setAlpha(0);
            // Solid up to the inner fraction, then falling to clear at the radius. Beyond it the
            // gradient repeats its last colour, clear, so filling the whole row paints only the
            // disc. selectionContentTextProgressForPoint uses the same inner fraction, which keeps
            // text and band in step.
            disc.setColorAt(0, band);
            disc.setColorAt(inner, band);
            disc.setColorAt(1, clear);
            painter->fillRect(rect, disc);
        } else {
            painter->fillRect(rect, band);
        }
    }
    // The text, in colours as far along as the band at the cell's centre.
    const double progress
        = row != nullptr ? row->selectionContentTextProgressForPoint(QPointF(rect.width() / 2, rect.height() / 2)) : 0;
    const QWidget* widget = option.widget;
    const double contentWidth = MVSettingsSidebarRowTextWidth(rect.width());
    const QFont titleFont = MVSettingsSidebarTitleFont(option.font);
    const QFont subtitleFont = MVSettingsSidebarSubtitleFont(option.font);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(MVSettingsSidebarCoordinator::SubtitleRole).toString();
    painter->setFont(titleFont);
    painter->setPen(titleColor(widget, progress));
    // The title's box spans 5 to 21 and the subtitle's 20 to 34, both within the row's 40. Each
    // text is cut with the metrics of the font it is drawn in, or the ellipsis would fall in the
    // wrong place.
    painter->drawText(QRectF(rect.x() + 11, rect.y() + 5, contentWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, contentWidth));
    painter->setFont(subtitleFont);
    painter->setPen(subtitleColor(widget, progress));
    painter->drawText(QRectF(rect.x() + 11, rect.y() + 20, contentWidth, 14), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(subtitleFont).elidedText(subtitle, Qt::ElideRight, contentWidth));
    painter->restore();
}
