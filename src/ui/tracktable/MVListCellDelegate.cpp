/*
 * Draws the cells of a table view and runs the editor of its notes column. A presentation object
 * is kept for each row that has been painted or asked for, and holds that row's selection state,
 * fill and cells; a reset, layout change, insertion, removal or move of rows throws them all away.
 * Selection changes reach those rows through one sync step, and their callbacks then update cells
 * or repaint through the view. A note edit is a session keyed by its editor, ended once by a
 * commit, by Escape or by the view dropping the editor. Everything hangs off the view, so the code
 * checks that it is still there.
 */
#include "ui/tracktable/MVListCellDelegate.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QTableView>

#include "ui/controls/MVContextMenuTableView.h"
#include "ui/tracktable/MVTrackNoteTextField.h"

namespace {

// Takes exactly four numbers, handed on in list order; a missing value or a list of any other
// length gives default insets, so a model may leave the role unanswered.
MVEdgeInsets insetsFromVariant(const QVariant& value)
{
    const QVariantList list = value.toList();
    if (list.size() != 4) {
        return {};
    }
    return {list[0].toDouble(), list[1].toDouble(), list[2].toDouble(), list[3].toDouble()};
}

} // namespace

// The view needs its model and selection model before this runs: the signals are connected to the
// ones present now, and one set later would not be heard. With no clock given, the system one is
// used.
MVListCellDelegate::MVListCellDelegate(
    QTableView* view, int trailingTextRole, int contentInsetsRole, std::shared_ptr<MVInterfaceClock> clock)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_trailingTextRole(trailingTextRole)
    , m_contentInsetsRole(contentInsetsRole)
    , m_clock(clock ? std::move(clock) : MVMakeSystemInterfaceClock())
    , m_beeper([] { QApplication::beep(); })
{
    if (!view) {
        return;
    }
    // The row presentations draw the selection: the style's own highlight stays clear.
    QPalette palette = view->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, Qt::transparent);
    }
    view->setPalette(palette);
    if (QAbstractItemModel* model = view->model()) {
        // Rows are kept for what was painted since the last reload: any change of the rows drops them.
        connect(model, &QAbstractItemModel::modelReset, this, &MVListCellDelegate::mv_reload);
        connect(model, &QAbstractItemModel::layoutChanged, this, &MVListCellDelegate::mv_reload);
        connect(model, &QAbstractItemModel::rowsInserted, this, &MVListCellDelegate::mv_reload);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &MVListCellDelegate::mv_reload);
        connect(model, &QAbstractItemModel::rowsMoved, this, &MVListCellDelegate::mv_reload);
    }
    m_viewport = view->viewport();
    // The filter on the viewport sees each paint before the cells are drawn, which is when the
    // cached colours are dropped.
    view->viewport()->installEventFilter(this);
    if (QItemSelectionModel* selection = view->selectionModel()) {
        connect(selection, &QItemSelectionModel::selectionChanged, this, &MVListCellDelegate::mv_syncSelection);
    }
    if (auto* table = qobject_cast<MVContextMenuTableView*>(view)) {
        // Both closures below can be called while one side is being torn down, hence the guarded
        // pointers: without a table the pending style is 0, and without this delegate every row is
        // fully opaque.
        QPointer<MVContextMenuTableView> weak(table);
        m_pendingStyle = [weak] { return weak ? weak->selectionCoordinator().pendingSelectionAnimationStyle() : 0; };
        QPointer<MVListCellDelegate> self(this);
        table->setRowOpacityProvider([self](int row) { return self ? self->rowOpacity(row) : 1.0; });
    }
}

// The view may be half destroyed by now (the delegate is its child): it is not touched.
MVListCellDelegate::~MVListCellDelegate()
{
    m_rows.clear();
}

// A negative column means no notes column; the view's edit triggers are then left as they are.
// Otherwise a click on a selected cell or a double click starts the edit.
void MVListCellDelegate::setNotesColumn(int column)
{
    m_notesColumn = column;
    if (m_view && column >= 0) {
        m_view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
    }
}

// Finds the row's presentation or builds it on first use. It is const because painting is, yet it
// fills the row table. Entries sit behind pointers, so a reference stays good while other rows are
// added, but not past mv_reload.
MVListCellDelegate::RowEntry& MVListCellDelegate::mv_entry(int row) const
{
    auto found = m_rows.find(row);
    if (found != m_rows.end()) {
        return *found->second;
    }
    auto* self = const_cast<MVListCellDelegate*>(this);
    auto entry = std::make_unique<RowEntry>();
    MVRoundedTableRowView::Environment environment;
    environment.clock = m_clock;
    environment.makeFrameDriver = m_driverFactory;
    // The row's callbacks hold a bare pointer to this delegate; that holds because the delegate
    // owns the rows and they go with it.
    environment.tablePendingStyle = [self] { return self->m_pendingStyle ? self->m_pendingStyle() : 0; };
    environment.updateCells = [self, row] { self->mv_updateCellsOfRow(row); };
    environment.needsDisplay = [self, row] { self->mv_repaintRow(row); };
    entry->row = std::make_unique<MVRoundedTableRowView>(std::move(environment));
    entry->row->setSize(mv_rowRect(row).size());
    const bool selected = m_view && m_view->selectionModel() && m_view->selectionModel()->isRowSelected(row, {});
    // A new row takes the current selection as already settled. Later changes go through
    // setSelected in mv_syncSelection, so a row scrolled into view while selected does not count
    // as a change.
    entry->row->setSelectedSettled(selected);
    // Rows first painted in the middle of a drag must pick up the hidden state too, as
    // setRowsHiddenDuringDrag reaches only the rows that exist when it is called.
    entry->row->setVisuallyHiddenDuringDrag(m_hiddenRows.count(row) > 0);
    return *m_rows.emplace(row, std::move(entry)).first->second;
}

// Builds the presentation when there is none, and answers null for a row outside the model. The
// pointer is good until the next reload of the rows.
MVRoundedTableRowView* MVListCellDelegate::rowView(int row)
{
    if (!m_view || !m_view->model() || row < 0 || row >= m_view->model()->rowCount()) {
        return nullptr;
    }
    return mv_entry(row).row.get();
}

// Unlike rowView, never builds one: null means that the row has not been painted or asked for
// since the last reload.
MVRoundedTableRowView* MVListCellDelegate::existingRowView(int row) const
{
    const auto found = m_rows.find(row);
    return found == m_rows.end() ? nullptr : found->second->row.get();
}

const MVListTableCellView* MVListCellDelegate::paintedCell(int row, int column) const
{
    const auto found = m_rows.find(row);
    if (found == m_rows.end()) {
        return nullptr;
    }
    const auto cell = found->second->cells.find(column);
    return cell == found->second->cells.end() ? nullptr : &cell->second;
}

void MVListCellDelegate::mv_reload()
{
    m_rows.clear();
}

void MVListCellDelegate::mv_syncSelection()
{
    if (!m_view || !m_view->selectionModel()) {
        return;
    }
    // Only rows with a presentation care; the others take their state when first painted.
    std::vector<std::pair<int, bool>> changes;
    // Changes are collected first and applied afterwards, because setSelected can call back into
    // this delegate through the row's environment. Each row is looked up again before use for the
    // same reason.
    for (const auto& [row, entry] : m_rows) {
        const bool selected = m_view->selectionModel()->isRowSelected(row, {});
        if (selected != entry->row->isSelected()) {
            changes.emplace_back(row, selected);
        }
    }
    for (const auto& [row, selected] : changes) {
        if (auto* view = existingRowView(row)) {
            view->setSelected(selected);
        }
    }
}

// The whole row in viewport coordinates, across all columns and including what is scrolled out
// sideways. With the header scrolled by 120 the row starts at x = -120, so a cell painted at x =
// 80 lies at 200 within the row. Cells are translated by this origin so that they and the fill
// share one coordinate system.
QRectF MVListCellDelegate::mv_rowRect(int row) const
{
    if (!m_view) {
        return {};
    }
    const QHeaderView* header = m_view->horizontalHeader();
    return QRectF(-header->offset(), m_view->rowViewportPosition(row), header->length(), m_view->rowHeight(row));
}

bool MVListCellDelegate::mv_dark() const
{
    return MVListAppearanceIsDark(m_view.data());
}

// Resolved on first use and kept until the next viewport paint or mv_updateCellsOfRow drops it.
// The reference must not be held across such a reset.
const MVListCellColors& MVListCellDelegate::mv_colors() const
{
    if (!m_colors) {
        m_colors = MVListCellColors::forAppearance(mv_dark());
    }
    return *m_colors;
}

MVListCellRowState MVListCellDelegate::mv_rowState(const RowEntry& entry) const
{
    MVListCellRowState state;
    state.selected = entry.row->isSelected();
    const MVRoundedTableRowView* row = entry.row.get();
    // Captures the row by bare pointer, so the state is for immediate use and must not outlive the
    // row's entry. Text colour can thus follow a selection animation point by point.
    state.textProgressForPoint = [row](QPointF point) { return row->selectionContentTextProgressForPoint(point); };
    return state;
}

// Fills a cell from the model. Cell objects are reused from paint to paint, so the decorations are
// cleared before the decorator runs; otherwise a symbol or accent bar set earlier would stay after
// its reason had gone.
void MVListCellDelegate::mv_configureCell(MVListTableCellView& cell, const QModelIndex& index) const
{
    cell.setLeadingSymbolText(QString());
    cell.setLeadingSymbolWidth(0);
    cell.setLeadingSymbolHorizontalOffset(0);
    cell.setShowsLeadingAccentBar(false);
    cell.setIndicatorColors({});
    if (m_decorator) {
        m_decorator(index, cell);
    }
    const QVariant font = index.data(Qt::FontRole);
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    // A role number of 0 means that the table has no such role. Only the horizontal part of the
    // alignment is passed on: right plus vertically centred, 0x82, becomes 0x02. Without a font
    // from the model the cell keeps the one it has.
    cell.configure(index.data(Qt::DisplayRole).toString(),
        m_trailingTextRole != 0 ? index.data(m_trailingTextRole).toString() : QString(),
        font.isValid() ? font.value<QFont>() : cell.displayFont(),
        alignment.isValid() ? int(alignment.toInt() & Qt::AlignHorizontal_Mask) : 0,
        m_contentInsetsRole != 0 ? insetsFromVariant(index.data(m_contentInsetsRole)) : MVEdgeInsets{});
}

// Brings the painted cells of one row in line with its selection state outside a paint, and asks
// for a repaint of only those whose appearance changed.
void MVListCellDelegate::mv_updateCellsOfRow(int row)
{
    const auto found = m_rows.find(row);
    if (found == m_rows.end() || !m_view || !m_view->model()) {
        return;
    }
    const RowEntry& entry = *found->second;
    const MVListCellRowState state = mv_rowState(entry);
    const QRectF rowRect = mv_rowRect(row);
    // This can run between paints, so the colours are resolved afresh here rather than taken from
    // the last paint.
    m_colors.reset();
    const MVListCellColors& colors = mv_colors();
    for (auto& [column, cell] : found->second->cells) {
        const QRect rect = m_view->visualRect(m_view->model()->index(row, column));
        // A hidden column has an empty rectangle and nothing to repaint.
        if (rect.isEmpty()) {
            continue;
        }
        if (cell.updateAppearance(&state, QRectF(rect).translated(-rowRect.topLeft()), colors)) {
            ++m_cellRepaints;
            m_view->viewport()->update(rect);
        }
    }
}

// Marks the full width of the row for painting, rounded outwards to whole pixels so that no edge
// of the fill is left behind.
void MVListCellDelegate::mv_repaintRow(int row)
{
    if (!m_view) {
        return;
    }
    ++m_rowRepaints;
    m_view->viewport()->update(mv_rowRect(row).toAlignedRect());
}

// The window may ask before this delegate has heard of the selection change that asks for the
// animation (its handlers run first): the rows take the selection as it is now.
void MVListCellDelegate::prepareSelectionFade(int row)
{
    mv_syncSelection();
    if (MVRoundedTableRowView* view = rowView(row)) {
        view->prepareSelectionFadeState();
    }
}

// One row animates: the other rows selected with it show their selection at once.
void MVListCellDelegate::animateSelectionFade(int row)
{
    mv_syncSelection();
    if (MVRoundedTableRowView* view = rowView(row)) {
        view->animateSelectionFadeIn();
    }
    // Done after the animation has started, and for every row but this one, whose hold is left to
    // the animation.
    releaseSelectionHolds(row);
}

void MVListCellDelegate::animateSelectionReveal(int row, QPointF pointInRow)
{
    mv_syncSelection();
    if (MVRoundedTableRowView* view = rowView(row)) {
        view->animateSelectionRevealFromPoint(pointInRow);
    }
    releaseSelectionHolds(row);
}

void MVListCellDelegate::releaseSelectionHolds(int exceptRow)
{
    for (const auto& [row, entry] : m_rows) {
        if (row != exceptRow) {
            entry->row->releaseSelectionHold();
        }
    }
}

void MVListCellDelegate::refreshVisibleSelectionAppearance()
{
    mv_syncSelection();
    // The row numbers are copied before any work, so the loop does not depend on the table staying
    // unchanged. Cells and row are both refreshed, since the cell update skips those that look the
    // same while the fill may still differ.
    std::vector<int> rows;
    for (const auto& [row, entry] : m_rows) {
        rows.push_back(row);
    }
    for (const int row : rows) {
        mv_updateCellsOfRow(row);
        mv_repaintRow(row);
    }
}

// The new set replaces the old one, so rows missing from it show again and an empty set ends the
// hiding. The whole viewport is updated because the set may name rows that have no presentation
// yet.
void MVListCellDelegate::setRowsHiddenDuringDrag(const MVIndexSet& rows)
{
    m_hiddenRows = rows;
    for (const auto& [row, entry] : m_rows) {
        entry->row->setVisuallyHiddenDuringDrag(rows.count(row) > 0);
    }
    if (m_view) {
        m_view->viewport()->update();
    }
}

double MVListCellDelegate::rowOpacity(int row) const
{
    return m_hiddenRows.count(row) > 0 ? 0.0 : 1.0;
}

// Called once per cell. Each call paints the part of the row's fill that belongs to its cell and
// then the cell's content, so a fill spanning the row comes together from its cells.
void MVListCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_view || !index.isValid()) {
        return;
    }
    const int row = index.row();
    RowEntry& entry = mv_entry(row);
    if (rowOpacity(row) <= 0) {
        return;
    }
    const QRectF rowRect = mv_rowRect(row);
    // The size is set at each paint, as a column or row may have been resized since the entry was
    // made.
    entry.row->setSize(rowRect.size());
    painter->save();
    entry.row->paintFill(*painter, rowRect, option.rect);
    // The cell under an open note editor gets its fill but no text, or the old note would show
    // around the editor. The persistent index in the session keeps pointing at the right row if
    // rows move.
    const bool editing = index.column() == m_notesColumn && activeNoteEditor() != nullptr
        && std::any_of(m_sessions.begin(), m_sessions.end(),
            [&](const auto& session) { return !session.second.finished && session.second.target.index == index; });
    if (!editing) {
        MVListTableCellView& cell = entry.cells[index.column()];
        mv_configureCell(cell, index);
        const MVListCellRowState state = mv_rowState(entry);
        cell.updateAppearance(&state, QRectF(option.rect).translated(-rowRect.topLeft()), mv_colors());
        painter->setClipRect(option.rect);
        // The cell runs the way its table does (a painter starts with the application's way).
        painter->setLayoutDirection(option.direction);
        cell.paint(*painter, option.rect);
    }
    painter->restore();
}

// An edit that has ended may still have its editor around for a while; such sessions are passed
// over.
MVTrackNoteTextField* MVListCellDelegate::activeNoteEditor() const
{
    for (const auto& [editor, session] : m_sessions) {
        if (!session.finished) {
            return const_cast<MVTrackNoteTextField*>(qobject_cast<const MVTrackNoteTextField*>(editor));
        }
    }
    return nullptr;
}

// Null for any other column, so no editor opens there. The session pins the item and the playlist
// identifier at the start of the edit, so the commit does not depend on what the row shows later.
QWidget* MVListCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (m_notesColumn < 0 || index.column() != m_notesColumn) {
        return nullptr;
    }
    auto* field = new MVTrackNoteTextField(parent);
    field->applyEditingAppearance(mv_dark());
    const QVariant font = index.data(Qt::FontRole);
    if (font.isValid()) {
        field->setFont(font.value<QFont>());
    }
    EditSession session;
    session.target.item = m_itemResolver ? m_itemResolver(index) : nullptr;
    session.target.playlistIdentifier = m_playlistIdentifier ? m_playlistIdentifier() : std::string();
    session.target.index = QPersistentModelIndex(index);
    m_sessions[field] = std::move(session);
    return field;
}

// The view calls this again when the row's data changes, so only the first call fills the field.
// The text set then is also what Escape or a refused commit restores.
void MVListCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto found = m_sessions.find(editor);
    auto* field = qobject_cast<MVTrackNoteTextField*>(editor);
    if (found == m_sessions.end() || !field) {
        return;
    }
    // A refresh of the row during the edit leaves the text being typed alone.
    if (found->second.filled) {
        return;
    }
    const QVariant edit = index.data(Qt::EditRole);
    const QString text = edit.isValid() ? edit.toString() : index.data(Qt::DisplayRole).toString();
    field->setText(text);
    found->second.originalText = text;
    found->second.filled = true;
}

void MVListCellDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const
{
    mv_finish(editor, true);
}

// Ends an edit once; further calls for the same editor do nothing. Commits from keys and from loss
// of focus arrive here through setModelData, Escape directly.
void MVListCellDelegate::mv_finish(QWidget* editor, bool commit) const
{
    auto found = m_sessions.find(editor);
    auto* field = qobject_cast<MVTrackNoteTextField*>(editor);
    if (found == m_sessions.end() || !field || found->second.finished) {
        return;
    }
    EditSession& session = found->second;
    // Marked before the handler runs: the handler may reload the rows, which can drop the editor
    // or take its focus, and neither may commit a second time.
    session.finished = true;
    if (commit && m_commitHandler) {
        // A copy, because a reload inside the handler can erase the session. After a successful
        // commit neither session nor field is touched again.
        const MVTrackNoteEditTarget target = session.target;
        if (m_commitHandler(target, field->text())) {
            return;
        }
        if (m_beeper) {
            m_beeper();
        }
    }
    // Escape, no handler or a refusal: the text from before the edit.
    field->setText(session.originalText);
}

void MVListCellDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const MVEdgeInsets insets
        = m_contentInsetsRole != 0 ? insetsFromVariant(index.data(m_contentInsetsRole)) : MVEdgeInsets{};
    const QVariant font = index.data(Qt::FontRole);
    const QRectF cell(option.rect);
    double height = MVSingleLineEditorHeightForFont(font.isValid() ? font.value<QFont>() : MVListDefaultFont());
    // Keeps the editor no taller than the cell, which also keeps the bounds of the clamp below in
    // order. For a 24 pixel cell and a 22 pixel editor the top would be 12 + 1.5 - 11 = 2.5, and
    // the clamp brings it to 2.
    height = std::min(height, cell.height());
    // 1.5 pixels below the cell's middle, never outside the cell.
    double top = cell.center().y() + 1.5 - height / 2;
    top = std::clamp(top, cell.top(), cell.bottom() - height);
    // The insets are leading and trailing: a right-to-left table swaps them.
    const double leading = option.direction == Qt::RightToLeft ? insets.right : insets.left;
    const QRectF frame(cell.left() + leading, top, std::max(0.0, cell.width() - insets.left - insets.right), height);
    editor->setGeometry(frame.toAlignedRect());
}

void MVListCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    auto found = m_sessions.find(editor);
    auto* field = qobject_cast<MVTrackNoteTextField*>(editor);
    if (found != m_sessions.end() && field && !found->second.finished && m_commitHandler) {
        // The view dropped the editor (a reload): the edit ends as a loss of focus does, committed
        // to the pinned item once the reload is over.
        found->second.finished = true;
        const MVTrackNoteEditTarget target = found->second.target;
        const QString text = field->text();
        const QString original = found->second.originalText;
        QPointer<const MVListCellDelegate> self(this);
        // Queued, so the handler runs from the event loop and not inside the view's own teardown.
        // Everything it needs is copied, since session and editor are gone by then. Unchanged text
        // is not committed, and a refusal can only beep.
        QMetaObject::invokeMethod(
            const_cast<MVListCellDelegate*>(this),
            [self, target, text, original] {
                if (self && self->m_commitHandler && text != original && !self->m_commitHandler(target, text)
                    && self->m_beeper) {
                    self->m_beeper();
                }
            },
            Qt::QueuedConnection);
    }
    // The session goes before the editor is handed to the base class for deletion, so no entry is
    // left under a dead pointer.
    m_sessions.erase(editor);
    QStyledItemDelegate::destroyEditor(editor, index);
}

// Sees the viewport's paints and the editor's events. A loss of focus during a running edit falls
// through to the base class, whose handling commits and closes the editor.
bool MVListCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::Paint && object == m_viewport) {
        // Appearance and accent are resolved again for every paint, once.
        m_colors.reset();
        return false;
    }
    auto* field = qobject_cast<MVTrackNoteTextField*>(object);
    if (field && (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusOut)) {
        // An edit already ended (committed, or its editor dropped by a reload of the rows): the
        // focus it loses on its way out commits nothing again.
        const auto session = m_sessions.find(field);
        if (session == m_sessions.end() || session->second.finished) {
            // A loss of focus is swallowed here, so the base class cannot commit on it; a key
            // press goes on to the editor as usual.
            return event->type() == QEvent::FocusOut;
        }
    }
    if (field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            // The edit is ended first, so the loss of focus caused by closing the editor finds it
            // finished and commits nothing.
            mv_finish(field, false);
            emit closeEditor(field, QAbstractItemDelegate::NoHint);
            return true;
        }
        // Return, Enter and Tab end the edit and commit; Tab moves nowhere.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // The view answers this signal by calling setModelData, so the commit has run by the
            // time the next line is reached.
            emit commitData(field);
            // The commit may have reloaded the rows, and the view dropped the editor with them.
            if (m_sessions.count(field) > 0) {
                emit closeEditor(field, QAbstractItemDelegate::NoHint);
            }
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
