#pragma once

// Paints the cells of a list table (the playlist sidebar, the track table) by hand and keeps a
// row presentation (MVRoundedTableRowView) for each row it painted since the model's last
// reset: the selection fill is painted behind the cells through it, and its fade and reveal
// recolour the cells as the animation reaches them. No widget per cell: each painted cell is
// an MVListTableCellView value; when a row asks its cells to update, only the cells whose
// drawing changed are repainted.
//
// The notes column (when set) edits in an MVTrackNoteTextField: a click in the note of a
// selected row or a double click begins; Return and Enter commit, Escape restores, losing the
// focus (Tab, a click elsewhere) commits; a refused commit beeps. The edit is pinned to the
// item shown when it began (kept by identity, with the playlist it was in): rows inserted,
// removed or sorted meanwhile do not move the note onto another track.
// GUI thread only.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "library/MVPlaylistItem.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/controls/MVWheelScrollAnimator.h"
#include "ui/tracktable/MVListTableCellView.h"
#include "ui/tracktable/MVRoundedTableRowView.h"

class QTableView;
class MVTrackNoteTextField;

// What a note edit is pinned to.
struct MVTrackNoteEditTarget {
    MVPlaylistItemPtr item; // the item shown when the edit began
    std::string playlistIdentifier; // the playlist it was shown in
    QPersistentModelIndex index; // where it stands now (invalid when its row went)
};

class MVListCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Sets the decorations of a configured cell (symbol, accent bar, tag dots) for its index.
    using Decorator = std::function<void(const QModelIndex& index, MVListTableCellView& cell)>;
    // Commits a note; answers whether it was accepted.
    using NoteCommitHandler = std::function<bool(const MVTrackNoteEditTarget& target, const QString& text)>;
    using ItemResolver = std::function<MVPlaylistItemPtr(const QModelIndex& index)>;

    // The view's model must be set. Roles: where the trailing text and the insets
    // (QVariantList top, left, bottom, right) are read; 0 for none.
    MVListCellDelegate(QTableView* view, int trailingTextRole, int contentInsetsRole,
        std::shared_ptr<MVInterfaceClock> clock = nullptr);
    ~MVListCellDelegate() override;

    void setDecorator(Decorator decorator) { m_decorator = std::move(decorator); }
    void setFrameDriverFactory(std::function<std::unique_ptr<MVFrameDriver>()> factory)
    {
        m_driverFactory = std::move(factory);
    }
    // The pending selection animation style the rows consult (the table's coordinator).
    void setPendingStyleProvider(std::function<int64_t()> provider) { m_pendingStyle = std::move(provider); }

    // Notes: the column (-1: none), how an index names its item, which playlist is shown, and
    // the commit.
    // Also sets the view's edit triggers: a click on a selected row, or a double click.
    void setNotesColumn(int column);
    int notesColumn() const { return m_notesColumn; }
    void setItemResolver(ItemResolver resolver) { m_itemResolver = std::move(resolver); }
    void setPlaylistIdentifierProvider(std::function<std::string()> provider)
    {
        m_playlistIdentifier = std::move(provider);
    }
    void setNoteCommitHandler(NoteCommitHandler handler) { m_commitHandler = std::move(handler); }
    // The refusal sound (QApplication::beep by default).
    void setBeeper(std::function<void()> beeper) { m_beeper = std::move(beeper); }

    // The row presentation of a row (made when missing); none outside the model.
    MVRoundedTableRowView* rowView(int row);
    MVRoundedTableRowView* existingRowView(int row) const;
    size_t rowViewCount() const { return m_rows.size(); }
    // The cell as last painted; none when it was not.
    const MVListTableCellView* paintedCell(int row, int column) const;

    // What the main window asks of the rows.
    void prepareSelectionFade(int row);
    void animateSelectionFade(int row);
    void animateSelectionReveal(int row, QPointF pointInRow);
    void refreshVisibleSelectionAppearance();
    // The rows holding their selected look back for an animation, but for `exceptRow`, show
    // their selection as it is: the animation went to another row, or none comes.
    void releaseSelectionHolds(int exceptRow = -1);
    // Hides the rows (alpha 0) while their items are dragged; empty shows all again.
    void setRowsHiddenDuringDrag(const MVIndexSet& rows);
    const MVIndexSet& rowsHiddenDuringDrag() const { return m_hiddenRows; }
    double rowOpacity(int row) const;

    // How many cell repaints the row updates asked for (a measure for tests and benchmarks).
    uint64_t cellRepaintRequestCount() const { return m_cellRepaints; }
    uint64_t rowRepaintRequestCount() const { return m_rowRepaints; }
    // The open note editor, if any.
    MVTrackNoteTextField* activeNoteEditor() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    struct RowEntry {
        std::unique_ptr<MVRoundedTableRowView> row;
        std::unordered_map<int, MVListTableCellView> cells;
    };
    struct EditSession {
        MVTrackNoteEditTarget target;
        QString originalText;
        bool filled = false;
        bool finished = false;
    };

    RowEntry& mv_entry(int row) const;
    void mv_reload();
    void mv_syncSelection();
    void mv_updateCellsOfRow(int row);
    void mv_repaintRow(int row);
    QRectF mv_rowRect(int row) const;
    bool mv_dark() const;
    // The cell colours, resolved once per paint of the viewport.
    const MVListCellColors& mv_colors() const;
    MVListCellRowState mv_rowState(const RowEntry& entry) const;
    void mv_configureCell(MVListTableCellView& cell, const QModelIndex& index) const;
    void mv_finish(QWidget* editor, bool commit) const;

    QPointer<QTableView> m_view;
    // Compared only, never used: it may be on its way out when its events arrive.
    const QObject* m_viewport = nullptr;
    int m_trailingTextRole;
    int m_contentInsetsRole;
    std::shared_ptr<MVInterfaceClock> m_clock;
    std::function<std::unique_ptr<MVFrameDriver>()> m_driverFactory;
    std::function<int64_t()> m_pendingStyle;
    Decorator m_decorator;
    int m_notesColumn = -1;
    ItemResolver m_itemResolver;
    std::function<std::string()> m_playlistIdentifier;
    NoteCommitHandler m_commitHandler;
    std::function<void()> m_beeper;
    mutable std::unordered_map<int, std::unique_ptr<RowEntry>> m_rows;
    MVIndexSet m_hiddenRows;
    mutable std::unordered_map<const QWidget*, EditSession> m_sessions;
    mutable std::optional<MVListCellColors> m_colors;
    uint64_t m_cellRepaints = 0;
    uint64_t m_rowRepaints = 0;
};
