#pragma once

// What the main window does as data source and delegate of its three lists (the playlist
// sidebar, the track table, the track search results) beyond what the models answer: row
// heights, which rows may be selected and which cells edited, what a selection change of each
// list does (present the playlist, remember the track, run the selection animation the list's
// selection model asked for), what a cell shows besides its text (the managed playlist's
// accent bar, tag dots; the now-playing mark is the track model's), and the commit of an
// edited note onto the very item the editor was opened for. The window (the main window
// controller) is its host. GUI thread.

#include <QColor>
#include <QItemSelectionModel>
#include <QObject>
#include <QPointer>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/tracktable/MVTableListSelectionUpdate.h"

inline constexpr int MVPlaylistSidebarRowHeight = 34;
inline constexpr int MVTrackTableRowHeight = 28;
inline constexpr int MVTrackSearchResultRowHeight = 44;
// "▶︎": U+25B6 with the text presentation selector, in a 12-point box at the title's left.
inline constexpr const char* MVNowPlayingSymbol = "\u25B6\uFE0E";
inline constexpr double MVNowPlayingSymbolWidth = 12;

class MVTrackTablePresenterHost {
public:
    virtual ~MVTrackTablePresenterHost() = default;
    virtual MVListSelectionCoordinator* presenterSelectionCoordinator(const QTableView* table) = 0;
    // The table's selection changed from `previousRows`: recorded and reported.
    virtual std::optional<MVTableListSelectionUpdate> presenterSelectionUpdate(
        const QTableView* table, int64_t fallbackActiveRow, const MVIndexSet& previousRows)
        = 0;
    // A selection is being put into a table by code: its change is its caller's to handle.
    virtual bool presenterIsApplyingTableSelection() const { return false; }
    virtual int64_t presenterCurrentTrackIndex() const = 0;
    virtual void presenterActivatePlaylist(int64_t index, bool preserving, int64_t presentedBefore) = 0;
    virtual void presenterApplyActivatedPlaylistSelectionUpdate(const MVTableListSelectionUpdate& update) = 0;
    virtual void presenterApplyResolvedTrackSelectionUpdate(
        const MVTableListSelectionUpdate& update, int64_t manualTrackIndex, int64_t playlistIndex)
        = 0;
    virtual void presenterClearTrackSelection(int64_t playlistIndex) = 0;
    // Reloads the track table, then re-validates the selections and refreshes the window.
    virtual void presenterReloadTrackTableAndRefresh() = 0;
    // The track table's selection changed from the table: the window shows it.
    virtual void presenterRefreshInterface() = 0;
    virtual void presenterRefreshVisibleSelectionAppearance(QTableView* table) { (void)table; }
    virtual void presenterAnimateSelectionReveal(QTableView* table, int64_t row) { (void)table, (void)row; }
    virtual void presenterAnimateSelectionFadeForRows(QTableView* table, const MVIndexSet& rows)
    {
        (void)table, (void)rows;
    }
    // These items' cells show other texts now.
    virtual void presenterReloadItems(const std::vector<MVPlaylistItemPtr>& items) = 0;
    // The track table shows the notes column.
    virtual bool presenterTrackTableShowsNotesColumn() const = 0;
    virtual void presenterCaptureSearchResultSelection(const MVIndexSet& rows) { (void)rows; }
    // Runs on a later turn of the main queue.
    virtual void presenterPerformOnNextTurn(std::function<void()> block) = 0;
};

class MVTrackTablePresenter : public QObject {
    Q_OBJECT

public:
    MVTrackTablePresenter(MVPlaylistWorkingSet& workingSet, MVTrackTablePresenterHost& host, QObject* parent = nullptr);

    // The lists (any may be null); their selection changes come here.
    void attachTables(QTableView* sidebar, QTableView* trackTable, QTableView* searchResults);
    QTableView* sidebarTable() const { return m_sidebar; }
    QTableView* trackTable() const { return m_trackTable; }
    QTableView* searchResultsTable() const { return m_search; }

    int64_t numberOfRowsInTableView(const QTableView* table) const;
    int heightOfRowInTableView(const QTableView* table) const;
    bool shouldSelectRow(const QTableView* table, int64_t row) const;
    bool shouldEditTableColumn(const QTableView* table, const std::string& columnIdentifier, int64_t row) const;

    // The table's selection changed: these rows were selected and deselected.
    void tableViewSelectionDidChange(
        QTableView* table, const QItemSelection& selected, const QItemSelection& deselected);
    // The table's selection changed from `previousRows`.
    void handlePlaylistSidebarSelectionChangeFromTableView(QTableView* table, const MVIndexSet& previousRows);
    void handleTrackTableSelectionChangeFromTableView(QTableView* table, const MVIndexSet& previousRows);
    void applyPendingSelectionAnimation(QTableView* table, MVListSelectionCoordinator* coordinator, int64_t activeRow,
        const MVIndexSet& addedSelectionIndexes);

    bool showsLeadingAccentBarForSidebarRow(int64_t row) const;
    std::vector<QColor> indicatorColorsForTrackRow(int64_t row, const std::string& columnIdentifier) const;

    // Writes the note onto the item the editor was opened for (`pinnedItem`, or its successor
    // after a replacement), else onto the item at the row. NO when the playlist or the item is
    // gone; the cell is reloaded when what it shows changed and the notes column is shown.
    bool commitTrackNote(const std::optional<std::string>& note, const std::string& playlistIdentifier, int64_t row,
        const MVPlaylistItemPtr& pinnedItem = nullptr);

private:
    MVPlaylistWorkingSet& m_workingSet;
    MVTrackTablePresenterHost& m_host;
    QPointer<QTableView> m_sidebar;
    QPointer<QTableView> m_trackTable;
    QPointer<QTableView> m_search;
};
