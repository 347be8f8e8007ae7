/*
 * Exercises painting and note editing of track table cells in a live window. The working set holds
 * one playlist, the model shows it, the delegate paints cells and opens note editors, and the
 * presenter carries out commits. A key or a focus loss ends an edit; the delegate then calls the
 * fixture's commit handler, which hands text and pinned item to the presenter, and the host passes
 * replaced items back to the model. Painting is judged by repaint counters and by the colours the
 * cells hold. Animations run on a stepped clock that the tests advance by hand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "../MVSteppedInterfaceClock.h"
#include "../MVUITestApplication.h"
#include "services/MVThemeManager.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackTableTestHost.h"
#include "tracklist/MVTrackTableTestItems.h"
#include "ui/controls/MVClockFrameDriver.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/tracktable/MVListCellDelegate.h"
#include "ui/tracktable/MVTrackNoteTextField.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

using MVTrackTableTest::titled;

namespace {

// The window's side of a note commit: the presenter replaces the item, the model redraws it.
struct Host : MVTrackTableTest::Host, MVTrackTablePresenterHost {
    // Set by the fixture to reach the model, which does not exist yet when the host is
    // constructed. While it is empty, reloads are dropped.
    std::function<void(const std::vector<MVPlaylistItemPtr>&)> itemsChanged;

    // Null here and nullopt below tell the presenter that this host has no selection of its own to
    // offer; the tests select rows through the table itself.
    MVListSelectionCoordinator* presenterSelectionCoordinator(const QTableView*) override { return nullptr; }
    std::optional<MVTableListSelectionUpdate> presenterSelectionUpdate(
        const QTableView*, int64_t, const MVIndexSet&) override
    {
        return std::nullopt;
    }
    int64_t presenterCurrentTrackIndex() const override { return MVNotFound; }
    void presenterActivatePlaylist(int64_t, bool, int64_t) override { }
    void presenterApplyActivatedPlaylistSelectionUpdate(const MVTableListSelectionUpdate&) override { }
    void presenterApplyResolvedTrackSelectionUpdate(const MVTableListSelectionUpdate&, int64_t, int64_t) override { }
    void presenterClearTrackSelection(int64_t) override { }
    void presenterReloadTrackTableAndRefresh() override { }
    void presenterRefreshInterface() override { }
    void presenterReloadItems(const std::vector<MVPlaylistItemPtr>& items) override
    {
        if (itemsChanged) {
            itemsChanged(items);
        }
    }
    bool presenterTrackTableShowsNotesColumn() const override { return true; }
    // Runs the block at once instead of on a later turn, so whatever the presenter defers is
    // already done when a commit returns.
    void presenterPerformOnNextTurn(std::function<void()> block) override { block(); }
};

// The application base comes before the members because bases are constructed first, and a QWidget
// member cannot be created without a QApplication.
struct MVListCellDelegateTest : ::testing::Test, MVTest::UITestApplicationFirst {
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    // Declaration order matters: the working set takes a reference to the host, and the presenter
    // takes references to both. The host's pointer back to the set can therefore be filled in only
    // in the constructor body.
    Host host;
    MVPlaylistWorkingSet set{host};
    MVTrackTablePresenter presenter{set, host};
    // Declared before the window so that it is destroyed after it: the table inside the window
    // still points at this model while it is torn down.
    std::unique_ptr<MVTrackTableModel> model;
    QWidget window;
    // The table and the line edit are children of the window, which deletes them.
    MVContextMenuTableView* table = nullptr;
    QLineEdit* elsewhere = nullptr;
    MVListCellDelegate* delegate = nullptr;
    MVPlaylistPtr playlist;
    // These pointers keep naming the items as first made. A commit puts a new item in place of the
    // old one, so a test must look up the current successor before it reads a note.
    MVPlaylistItemPtr a = titled("a");
    MVPlaylistItemPtr b = titled("b");
    MVPlaylistItemPtr c = titled("c");
    int notesColumn = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNotesColumnIdentifier);
    int beeps = 0;
    // Counts attempts, refused ones included, because the handler increments it before it decides.
    int commits = 0;
    // Makes the commit handler answer false without asking the presenter, so the stored note
    // cannot change.
    bool refuse = false;
    QString lastCommitted;

    MVListCellDelegateTest()
    {
        // The theme manager is shared by the whole process and the colour of selected text depends
        // on the accent, so a colour left by another test would break the checks for white.
        MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
        host.workingSet = &set;
        model = std::make_unique<MVTrackTableModel>(set, nullptr);
        host.itemsChanged = [this](const std::vector<MVPlaylistItemPtr>& items) { model->itemsDidChange(items); };
        set.loadPlaylists({}, std::nullopt);
        // Replacing a note returns a new item, so this has to happen before the playlist is built;
        // otherwise the playlist would hold the item without the note.
        a = a->itemByReplacingTrackNote("old");
        playlist = std::make_shared<MVPlaylist>("p1", "One", false, 0, std::vector{a, b, c});
        set.insertPlaylist(playlist, MVNotFound);
        // The shown index has to be in place before the reload, which fills the rows from the
        // playlist that is shown.
        host.shownPlaylistIndex = 1;
        model->reloadForSelectedPlaylist();

        auto* layout = new QVBoxLayout(&window);
        table = new MVContextMenuTableView(&window);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(table);
        layout->addWidget(elsewhere);
        table->setModel(model.get());
        presenter.attachTables(nullptr, table, nullptr);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->verticalHeader()->setDefaultSectionSize(28);
        table->verticalHeader()->hide();
        table->setShowGrid(false);
        for (int column = 0; column < model->columnCount(); ++column) {
            table->setColumnWidth(column, column == notesColumn ? 160 : 70);
        }
        delegate = new MVListCellDelegate(table, 0, MVTrackTableModel::ContentInsetsRole, clock);
        table->setItemDelegate(delegate);
        delegate->setNotesColumn(notesColumn);
        delegate->setItemResolver([this](const QModelIndex& index) { return model->itemAtRow(index.row()); });
        delegate->setPlaylistIdentifierProvider([] { return std::string("p1"); });
        delegate->setBeeper([this] { ++beeps; });
        // The returned bool decides what the delegate does next: on false it beeps and the old
        // note stays.
        delegate->setNoteCommitHandler([this](const MVTrackNoteEditTarget& target, const QString& text) {
            ++commits;
            lastCommitted = text;
            if (refuse) {
                return false;
            }
            // As the window commits: the pinned item decides, the row counts only without one.
            const int64_t row = target.index.isValid() ? target.index.row() : 0;
            return presenter.commitTrackNote(text.toStdString(), target.playlistIdentifier, row, target.item);
        });
        window.resize(1300, 400);
        window.show();
        // Keyboard focus needs an active window. Without one, moving the focus to the other field
        // would not count as a focus loss for the editor.
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        repaint();
    }

    // QWidget::repaint paints immediately, unlike update, so a test can read what the cells hold
    // right after this call.
    void repaint()
    {
        table->viewport()->repaint();
        QCoreApplication::processEvents();
    }

    QModelIndex note(int row) const { return model->index(row, notesColumn); }

    // Opens the note editor of a row through the view and returns the one the delegate reports as
    // active, or null if none opened; callers assert on that before typing. The focus is given
    // explicitly so that later keys and focus changes meet a focused field.
    MVTrackNoteTextField* beginEditing(int row)
    {
        table->setFocus();
        table->edit(note(row));
        QCoreApplication::processEvents();
        MVTrackNoteTextField* editor = delegate->activeNoteEditor();
        if (editor) {
            editor->setFocus();
        }
        return editor;
    }

    // Follows the item to its current replacement, since the given pointer may be older than the
    // last commit. No note and an empty note both read as an empty string.
    std::string noteOf(const MVPlaylistItemPtr& item) const
    {
        return set.currentSuccessorOfTrackItem(item)->trackNote().value_or("");
    }

    // Counts the columns of a row for which the delegate holds a painted cell. The repaint tests
    // use it as the expected number of requests when a whole row changes.
    int paintedCellsOfRow(int row) const
    {
        int count = 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            count += delegate->paintedCell(row, column) ? 1 : 0;
        }
        return count;
    }
};

} // namespace

TEST_F(MVListCellDelegateTest, OnlyChangedCellsAreRepainted)
{
    ASSERT_EQ(delegate->rowViewCount(), 3u);
    const int cells = paintedCellsOfRow(1);
    ASSERT_GT(cells, 5);
    const uint64_t before = delegate->cellRepaintRequestCount();
    // Nothing has changed since the last paint, so a refresh must not ask for a single cell.
    delegate->refreshVisibleSelectionAppearance();
    EXPECT_EQ(delegate->cellRepaintRequestCount(), before);

    table->selectRow(1);
    EXPECT_TRUE(delegate->existingRowView(1)->isSelected());
    // One request for each painted cell of row 1 and none for rows 0 and 2: with 10 painted cells
    // the counter would rise by exactly 10.
    EXPECT_EQ(delegate->cellRepaintRequestCount(), before + uint64_t(cells));
    repaint();
    EXPECT_EQ(delegate->paintedCell(1, 0)->drawingView().textColor(), QColor(Qt::white));
    EXPECT_EQ(delegate->paintedCell(0, 0)->drawingView().textColor(), MVListLabelColor(false));
    const uint64_t selected = delegate->cellRepaintRequestCount();
    delegate->refreshVisibleSelectionAppearance();
    EXPECT_EQ(delegate->cellRepaintRequestCount(), selected);

    // A reload drops the presentations.
    model->reloadForSelectedPlaylist();
    EXPECT_EQ(delegate->rowViewCount(), 0u);
}

TEST_F(MVListCellDelegateTest, AFadeRepaintsOnlyTheFadingRowAndItsCellsSwitchOnce)
{
    // Style 2 is pending only while the row is being selected. The row picks it up, waits for its
    // fade and keeps looking unselected; the reset to 0 keeps the style from reaching later
    // selections.
    table->selectionCoordinator().setPendingSelectionAnimationStyle(2);
    table->selectRow(2);
    table->selectionCoordinator().setPendingSelectionAnimationStyle(0);
    EXPECT_TRUE(delegate->existingRowView(2)->suppressSelectedContentAppearance());
    repaint();
    EXPECT_EQ(delegate->paintedCell(2, 0)->drawingView().textColor(), MVListLabelColor(false));

    const uint64_t rowsBefore = delegate->rowRepaintRequestCount();
    const uint64_t cellsBefore = delegate->cellRepaintRequestCount();
    delegate->animateSelectionFade(2);
    // Goes past the end of the 1.12 s fade, so the counters below cover the whole animation. At 60
    // frames a second that is about 67 requests, within the bounds of 60 and 75.
    clock->advance(1.2);
    const uint64_t frames = delegate->rowRepaintRequestCount() - rowsBefore;
    // About one request per frame of 1.12 s, all for the one row.
    EXPECT_GE(frames, 60u);
    EXPECT_LE(frames, 75u);
    EXPECT_FALSE(delegate->existingRowView(0)->contentTimerRunning());
    EXPECT_FALSE(delegate->existingRowView(2)->contentTimerRunning());
    // Each cell of the row switched exactly once.
    EXPECT_EQ(delegate->cellRepaintRequestCount() - cellsBefore, uint64_t(paintedCellsOfRow(2)));
    repaint();
    EXPECT_EQ(delegate->paintedCell(2, 0)->drawingView().textColor(), QColor(Qt::white));
}

TEST_F(MVListCellDelegateTest, DraggedRowsAreHiddenThroughTheOpacityHook)
{
    delegate->setRowsHiddenDuringDrag({1});
    EXPECT_EQ(table->rowOpacity(1), 0);
    EXPECT_EQ(table->rowOpacity(0), 1);
    EXPECT_TRUE(delegate->existingRowView(1)->isVisuallyHiddenDuringDrag());
    // The given set replaces the former one, so an empty set brings back the hidden rows.
    delegate->setRowsHiddenDuringDrag({});
    EXPECT_EQ(table->rowOpacity(1), 1);
}

TEST_F(MVListCellDelegateTest, EscapeRestoresWithoutCommitting)
{
    MVTrackNoteTextField* editor = beginEditing(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString("old"));
    QTest::keyClicks(editor, "xyz");
    // Ending the edit may delete the field. A QPointer turns null in that case, so the text is
    // compared only while the field still exists.
    QPointer<MVTrackNoteTextField> field(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    if (field) {
        EXPECT_EQ(field->text(), QString("old"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(delegate->activeNoteEditor(), nullptr);
    EXPECT_EQ(noteOf(a), "old");
}

TEST_F(MVListCellDelegateTest, ReturnCommitsOnceEvenUnchangedAndRefusalsBeep)
{
    MVTrackNoteTextField* editor = beginEditing(0);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(lastCommitted, QString("old"));
    EXPECT_EQ(beeps, 0);

    refuse = true;
    editor = beginEditing(0);
    ASSERT_NE(editor, nullptr);
    // Typing over the selection makes the field read just \"new\", so finding \"old\" in it
    // afterwards shows that the refusal restored the text.
    editor->selectAll();
    QTest::keyClicks(editor, "new");
    QPointer<MVTrackNoteTextField> field(editor);
    // Key_Enter is the keypad key, Key_Return the main one; both have to commit.
    QTest::keyClick(editor, Qt::Key_Enter);
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(beeps, 1);
    if (field) {
        EXPECT_EQ(field->text(), QString("old"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(noteOf(a), "old");
    EXPECT_EQ(delegate->activeNoteEditor(), nullptr);
}

TEST_F(MVListCellDelegateTest, TabAndFocusLossCommit)
{
    MVTrackNoteTextField* editor = beginEditing(1);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "tabbed");
    QTest::keyClick(editor, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(noteOf(b), "tabbed");
    // Tab moved no selection and opened no other editor.
    EXPECT_EQ(delegate->activeNoteEditor(), nullptr);

    editor = beginEditing(2);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "clicked away");
    // Stands for a click elsewhere: the editor loses the focus without receiving a key.
    elsewhere->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(noteOf(c), "clicked away");
}

TEST_F(MVListCellDelegateTest, TheEditStaysWithItsItemWhenRowsChange)
{
    MVTrackNoteTextField* editor = beginEditing(1);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "for b");
    // A row inserted above: b now stands in row 2, and the open edit moves with it.
    const MVPlaylistItemPtr inserted = titled("first");
    // Only the playlist changes here; the resort below is what makes the table show the new order.
    playlist->setItems({inserted, a, b, c});
    set.resortShownPlaylist();
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 0);
    // The same editor object has to survive the move, with its typed text, rather than being
    // closed and opened again.
    ASSERT_EQ(delegate->activeNoteEditor(), editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(noteOf(b), "for b");
    EXPECT_EQ(noteOf(a), "old");
    EXPECT_EQ(noteOf(inserted), "");
    // The commit replaced b by a new item, so the pointers are compared: the model must show that
    // very replacement and not the outdated b.
    EXPECT_EQ(model->itemAtRow(2).get(), set.currentSuccessorOfTrackItem(b).get());

    // Its track removed meanwhile: refused with a beep, nothing changed.
    editor = beginEditing(3);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "lost");
    // There is no resort this time, so the table still shows the row of c while the playlist no
    // longer holds it. The successor of b is listed because the first commit replaced b.
    playlist->setItems({inserted, a, set.currentSuccessorOfTrackItem(b)});
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(noteOf(c), "");
    for (const auto& item : playlist->items()) {
        EXPECT_NE(item->trackNote().value_or(""), "lost");
    }
}

TEST_F(MVListCellDelegateTest, EditorGeometryAndColours)
{
    // A text height of 15.5 gives the same 22 as 16, and 18 is also the least height accepted for
    // the default font.
    EXPECT_EQ(MVSingleLineEditorHeight(11, 3), 18);
    EXPECT_EQ(MVSingleLineEditorHeight(16, 4), 22);
    EXPECT_EQ(MVSingleLineEditorHeight(15.5, 4), 22);
    EXPECT_GE(MVSingleLineEditorHeightForFont(MVListDefaultFont()), 18);

    MVTrackNoteTextField* editor = beginEditing(0);
    ASSERT_NE(editor, nullptr);
    // Both rectangles are in viewport coordinates, since the view makes its editors children of
    // the viewport, and can be compared directly.
    const QRect cell = table->visualRect(note(0));
    EXPECT_TRUE(cell.contains(editor->geometry())) << editor->geometry().y() << " " << editor->height();
    EXPECT_EQ(editor->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_FALSE(editor->hasFrame());

    // Light: a nearly white box with a faint black outline; dark: a darkening box with a faint light one.
    editor->applyEditingAppearance(false);
    EXPECT_EQ(editor->boxFillColor(), QColor::fromRgbF(1, 1, 1, 0.72f));
    EXPECT_EQ(editor->boxStrokeColor(), QColor::fromRgbF(0, 0, 0, 0.08f));
    EXPECT_EQ(editor->palette().color(QPalette::Text), MVListLabelColor(false));
    editor->applyEditingAppearance(true);
    EXPECT_EQ(editor->boxFillColor(), QColor::fromRgbF(0, 0, 0, 0.28f));
    EXPECT_EQ(editor->boxStrokeColor(), QColor::fromRgbF(1, 1, 1, 0.16f));
    QColor selection = QColor::fromRgbF(0.921569f, 0.223529f, 0.380392f, 0.22f);
    const QColor highlight = editor->palette().color(QPalette::Highlight);
    // A tolerance of 0.005 is a little more than one step of an 8-bit channel, 1/255 or about
    // 0.004.
    EXPECT_NEAR(highlight.alphaF(), 0.22, 0.005);
    EXPECT_NEAR(highlight.redF(), selection.redF(), 0.005);
    EXPECT_EQ(editor->palette().color(QPalette::HighlightedText), MVListLabelColor(true));
    // Ends the edit without a commit before the fixture is torn down.
    QTest::keyClick(editor, Qt::Key_Escape);
}
