#pragma once

// The track table's model: the rows the views know of (the selected playlist's visible rows, as
// MVPlaylistWorkingSet orders them) in the fourteen columns of the catalog, in catalog order (the
// view hides and moves sections). The rows are the working set's: the model follows each step of
// them it is told (MVShownRowsChange) with its row signal (removed and inserted runs, a moved
// block, a re-sort as a layout change that moves the persistent indexes with their items, so an
// open editor and the view's selection follow their rows, new texts as dataChanged of the rows
// whose items changed) and resets only when the working set shows the rows anew. It keeps the
// rows as it last told them, written by those steps alone: Qt's views ask for the rows as they
// were between a change's begin and end, and inside a batch of playlist changes they keep the
// rows they were told until the batch ends, while the working set's are already ahead. Texts come from the display-text
// functions with the file each item is known to be at (MVTrackResolvedFileCache); when a file's
// place becomes known the rows of that very item are refreshed, found by identity. The model
// follows the working set's changes itself. GUI thread.

#include <QAbstractTableModel>
#include <QFont>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/tracktable/MVTrackResolvedFileCache.h"

class MVTrackTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        // The column identifier (header) or the item's address as a number (cells).
        ColumnIdentifierRole = Qt::UserRole + 1,
        ItemIdentityRole,
        // The insets of the cell text (QVariantList of top, left, bottom, right).
        ContentInsetsRole,
        // True for each cell of a row that shows the item playing now (see `setNowPlayingItem`).
        NowPlayingRole,
    };

    MVTrackTableModel(
        MVPlaylistWorkingSet& workingSet, std::shared_ptr<MVTrackResolvedFileCache> files, QObject* parent = nullptr);
    ~MVTrackTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // The catalog column of a section, and back (-1 for an unknown identifier).
    static const std::string& columnIdentifierForSection(int section);
    static int sectionForColumnIdentifier(const std::string& identifier);
    MVPlaylistItemPtr itemAtRow(int row) const;
    // The first row of that very item, -1 when not shown.
    int rowForItem(const MVPlaylistItem* item) const;

    // The working set shows the selected playlist's rows anew: one reset.
    void reloadForSelectedPlaylist();
    // Every row's texts may read otherwise (the language, a display preference): one dataChanged
    // over the table.
    void refreshAllRowTexts();
    // The header click on a section (catalog column): the working set's sort cycle, shown as a
    // layout change. Answers the rows that hold the selection's items now (none for a section
    // that sorts nothing), for the caller's track selection.
    std::optional<MVTrackSelectionRows> toggleSortForSection(int section, const MVTrackSelectionSnapshot& selection);
    // These items' cells may show other texts now.
    void itemsDidChange(const std::vector<MVPlaylistItemPtr>& items);
    // What plays now (none for nothing, or a detached item) and the playlist it plays in: the rows
    // of that very item carry the mark while that playlist is the one shown. Only the rows that
    // lose or gain the mark are told. The mark follows its item where it is replaced in place
    // (its row told once, for the new texts), so the caller's later report of the successor
    // tells nothing more.
    void setNowPlayingItem(const MVPlaylistItemPtr& item, const std::string& playlistID);
    const MVPlaylistItemPtr& nowPlayingItem() const { return m_nowPlayingItem; }
    // Column titles in the current language (after a language change).
    void refreshColumnTitles();
    // Items replaced in place (old item's address → new item) take their rows where they stand,
    // through the working set; the rows of `reload` are redrawn, each run of them with one change
    // notice.
    void replaceVisibleItems(const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
        const std::vector<MVPlaylistItemPtr>& reload);

    // The rows are the selected playlist's as the working set shows them (no change is still to reach them).
    bool showsWorkingSetRows() const
    {
        return m_shownPlaylist.lock() == m_workingSet.selectedPlaylist() && !m_workingSet.holdsShownRowsChanges();
    }
    // While the rows change (between a begin and an end of rows removed, inserted, moved, laid
    // out or reset): the views' selections move with the rows then, which is no choice of the user.
    bool isChangingRows() const { return m_changingRows > 0; }

signals:
    // The rows have followed a change of the playlists told by the working set (or it asked
    // nothing of them); told after that change's row signals.
    void rowsFollowedWorkingSetChange();
    // The shown playlist's rows were put in another order or told anew as a whole (a layout
    // change, or a reset that keeps the playlist), after the views learnt it: `newRowForOldRow`
    // answers where an old row's item stands now, -1 when it is gone. Valid during the call only.
    void rowsRearranged(const std::function<int(int)>& newRowForOldRow);

private:
    void mv_followShownRows(const MVShownRowsChange& change);
    void mv_reset(const std::vector<MVPlaylistItemPtr>& rows, const MVPlaylistPtr& playlist);
    // Row r goes to `newRowForOldRow[r]` as one layout change.
    void mv_rearrangeRows(const std::vector<int>& newRowForOldRow);
    void mv_emitRowsChanged(const std::vector<int>& rows);
    void mv_rebuildRowLookup() const;
    // The rows that show the mark now.
    std::vector<int> mv_nowPlayingRows() const;
    // Rows that now hold `replacement` where they held `item`: the mark goes with them.
    void mv_nowPlayingItemReplaced(const MVPlaylistItem* item, const MVPlaylistItemPtr& replacement);
    void mv_playlistsDidChange(const MVPlaylistChange& change);

    MVPlaylistWorkingSet& m_workingSet;
    std::shared_ptr<MVTrackResolvedFileCache> m_files;
    // The rows the views know of (written by the working set's steps alone), and the playlist
    // they are of.
    std::vector<MVPlaylistItemPtr> m_rows;
    std::weak_ptr<MVPlaylist> m_shownPlaylist;
    MVPlaylistItemPtr m_nowPlayingItem;
    std::string m_nowPlayingPlaylistID;
    // Item identity to first row; built on demand after the rows change, kept in step by
    // replacements while no item stands in two rows.
    mutable std::unordered_map<const MVPlaylistItem*, int> m_rowByItem;
    mutable bool m_rowLookupValid = false;
    mutable bool m_rowsHoldDuplicates = false;
    int m_changingRows = 0;
    std::vector<QFont> m_fonts;
    MVPlaylistChangeSubscription m_subscription;
};
