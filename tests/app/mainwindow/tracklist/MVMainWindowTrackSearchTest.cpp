// The main window's track search at work in a plain window: typing (input-method composition
// included) searches, the overlay opens and closes by the rules, Return, Escape, clicks and the
// jump button act on the right track even after the playlists changed.

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "library/MVPlaylistItem.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVTrackSearchTextField.h"

namespace {

constexpr int64_t kNotFound = MVTrackSearchNotFound;

// The path need not exist, because title and duration are supplied here. Tests that replace a
// playlist build new items with the same title and file, and a result still has to find its track
// among them.
MVPlaylistItemPtr item(const std::string& title, const std::string& file)
{
    MVPlaylistItemArguments arguments;
    arguments.title = title;
    arguments.duration = 205;
    return MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/nonexistent/" + file), arguments);
}

// Serves for both loads and reveals. The order is track, then playlist, as in the host's calls;
// both are int64_t, so a swapped pair would compile unnoticed.
struct Load {
    int64_t track;
    int64_t playlist;
};

// A window with the search row at (30, 100), the playlists "测试" and "其他", and a host that
// records what the search asks of the main window.
struct ApplicationFirst {
    // Base classes are constructed before members, so the application exists by the time the
    // QWidget member below is built. As a member it would depend on the declaration order.
    ApplicationFirst() { MVTest::appTestApplication(); }
};

// The fixture is the search controller's host as well as its window. The controller asks it for
// playlists and widgets, and its load, reveal and error calls end up in the vectors that the tests
// inspect.
struct SearchWindow : ApplicationFirst, MVMainWindowTrackSearchHost {
    QWidget window;
    // A second place for the focus to go and a target for clicks outside the search. The window
    // owns it as its parent.
    QWidget* other = nullptr;
    std::vector<MVPlaylistPtr> playlists;
    std::vector<Load> loads;
    std::vector<Load> reveals;
    std::vector<std::string> errors;
    // These two decide how the next load is answered. With false and an empty message, the
    // controller has to supply its own error text.
    bool loadSucceeds = true;
    std::string loadError;
    // Declared before the controller that is built with it, so it is also destroyed after it.
    MVWindowTermination termination;
    std::unique_ptr<MVMainWindowTrackSearchController> search;

    SearchWindow()
    {
        // The texts below are the Chinese ones, whatever language a test before this one in the
        // process left.
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
        // The tests rely on these titles and positions. "zmj" finds only 周末见, track 1 of playlist
        // 0; "zhou" finds it and 周杰伦 稻香; "xiang" finds at least two tracks, with 稻香 and 七里香 both
        // in playlist 1.
        playlists.push_back(std::make_shared<MVPlaylist>("p-test", "测试", false, MVPlaylistPlaybackModeSequential,
            std::vector<MVPlaylistItemPtr>{item("夜曲", "a.flac"), item("周末见", "b.flac"), item("晴天", "c.flac")}));
        playlists.push_back(std::make_shared<MVPlaylist>("p-other", "其他", false, MVPlaylistPlaybackModeSequential,
            std::vector<MVPlaylistItemPtr>{item("周杰伦 稻香", "d.flac"), item("七里香", "e.flac")}));
        window.resize(900, 600);
        other = new QLineEdit(&window);
        // Clear of the search row, which starts at y 100, and of the overlay below it, so a click
        // here lands on this field even while results show.
        other->setGeometry(400, 20, 120, 24);
        search = std::make_unique<MVMainWindowTrackSearchController>(
            static_cast<MVMainWindowTrackSearchHost&>(*this), termination);
        // This must come before the row is fetched from the state and placed in the window.
        search->ensureTrackSearchInterfaceConfigured();
        QWidget* row = state().trackSearchContainerView;
        // setParent() hides a widget, so the row is moved in before the window is shown and then
        // appears together with it.
        row->setParent(&window);
        row->setGeometry(30, 100, 234, 34);
        window.show();
        QApplication::setActiveWindow(&window);
        // The focus checks depend on this, because hasFocus() is false in a window that is not
        // active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The body runs before any member is destroyed, so the controller goes while its host, the
    // window and the playlists are still whole. A test may have reset it already, which makes this
    // a no-op.
    ~SearchWindow() override { search.reset(); }

    QWidget* trackSearchWindow() const override { return const_cast<QWidget*>(&window); }
    const std::vector<MVPlaylistPtr>& trackSearchPlaylists() const override { return playlists; }
    // Constant answers: every test starts as if the main window were fully assembled and already
    // presented.
    bool trackSearchHasCompletedFullInterfaceAssembly() const override { return true; }
    bool trackSearchHasPresentedMainWindow() const override { return true; }
    QWidget* trackSearchOverlayHostView() const override { return const_cast<QWidget*>(&window); }
    int64_t trackSearchIndexOfPlaylistWithIdentifier(const std::string& identifier) const override
    {
        // Looked up afresh on each call, because tests replace or clear the playlists while
        // results are showing.
        for (size_t i = 0; i < playlists.size(); ++i) {
            if (playlists[i]->playlistID() == identifier) {
                return int64_t(i);
            }
        }
        return kNotFound;
    }
    MVPlaylistPtr trackSearchPlaylistAtIndex(int64_t index) const override
    {
        // Any index out of range, negative ones included, gives null instead of reading past the
        // vector.
        return index >= 0 && index < int64_t(playlists.size()) ? playlists[size_t(index)] : nullptr;
    }
    void trackSearchLoadTrack(
        int64_t track, int64_t playlist, std::function<void(bool, const std::string&)> completion) override
    {
        // Recorded before the outcome is reported, so failed loads count too. The completion runs
        // inside this call, which lets tests check the errors right after a play without waiting.
        loads.push_back({track, playlist});
        completion(loadSucceeds, loadError);
    }
    void trackSearchRevealTrack(int64_t track, int64_t playlist) override { reveals.push_back({track, playlist}); }
    void trackSearchShowError(const std::string& message) override { errors.push_back(message); }
    // The null entry comes first on purpose: the controller has to pass over it and give the focus
    // to the second candidate.
    std::vector<QWidget*> trackSearchInitialFocusCandidates() const override { return {nullptr, other}; }

    // Goes through the controller, as do the field and overlay helpers below, so none of them may
    // be used after a test has reset the search.
    MVMainWindowTrackSearchState& state() { return *search->state(); }
    MVTrackSearchTextField* field() { return state().trackSearchField; }
    QWidget* overlay() { return state().trackSearchResultsContainerView; }
    bool overlayShown() { return overlay() != nullptr && overlay()->isVisible(); }

    void focusField()
    {
        field()->setFocus(Qt::MouseFocusReason);
        settle();
    }
    void type(const QString& text)
    {
        QTest::keyClicks(field(), text);
        settle();
    }
    void settle()
    {
        // Waits up to five seconds for the last answered generation to catch up with the last
        // requested one, then for the queues to fall quiet. A failing assertion here leaves only
        // this helper, and the test itself goes on.
        MVWaitForDrainingMainQueue(
            [&] { return state().trackSearchResolvedGeneration() == state().trackSearchGeneration(); }, 5000);
        ASSERT_TRUE(MVTest::waitForQuietQueues());
    }
    void compose(const QString& preedit, const QString& commit = {})
    {
        // Text without a commit string stays marked and is not yet part of text(). An empty
        // preedit with a commit string ends the composition and inserts that string. Unlike type()
        // and key(), this does not settle, so callers do it themselves.
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty()) {
            event.setCommitString(commit);
        }
        QCoreApplication::sendEvent(field(), &event);
    }
    void key(Qt::Key key)
    {
        QTest::keyClick(field(), key);
        settle();
    }
};

} // namespace

TEST(MVMainWindowTrackSearch, TypingOpensTheOverlayUnderTheField)
{
    SearchWindow w;
    w.focusField();
    EXPECT_FALSE(w.overlayShown()) << "focusing the empty field opens nothing";
    EXPECT_FALSE(w.state().trackSearchHasExplicitUserInteraction);
    EXPECT_FALSE(w.state().trackSearchFocusPresentationRequested);

    const uint64_t before = w.state().trackSearchGeneration();
    w.type(QStringLiteral("zm"));
    // Two letters must raise the counter by at least 2. A lower bound leaves room for further
    // searches that a letter may set off.
    EXPECT_GE(w.state().trackSearchGeneration(), before + 2) << "every letter searches";
    EXPECT_EQ(w.state().trackSearchLastResolvedNormalizedQuery().value_or(""), "zm");
    w.type(QStringLiteral("j"));
    ASSERT_EQ(w.state().trackSearchResults().size(), 1u);
    EXPECT_EQ(w.state().trackSearchResults()[0].title(), "周末见");
    ASSERT_TRUE(w.overlayShown());
    // 52 high, 420 wide, 8 below the search well (6 in, 1 down, 25 high) and aligned with its left edge.
    const QRect frame = w.overlay()->geometry();
    // Traced from the row at (30, 100): x is 30 + 6 = 36, and y is 100 + 1 + 25 + 8 = 134.
    EXPECT_EQ(frame, QRect(36, 134, 420, 52));
    EXPECT_TRUE(w.state().hasEventMonitor());
    EXPECT_FALSE(w.state().trackSearchResultsScrollView->isHidden());
    EXPECT_TRUE(w.state().trackSearchEmptyLabel->isHidden());
    QTableView* table = w.state().trackSearchResultsTableView;
    EXPECT_EQ(table->model()->rowCount(), 1);
    EXPECT_NE(table->indexWidget(table->model()->index(0, 0)), nullptr);

    // No answer: the empty label alone, 44 high.
    w.type(QStringLiteral("qqqq"));
    // type() appends, so the field now holds "zmjqqqq", which matches no title.
    EXPECT_TRUE(w.state().trackSearchResults().empty());
    EXPECT_EQ(w.overlay()->height(), 44);
    EXPECT_FALSE(w.state().trackSearchEmptyLabel->isHidden());
    EXPECT_TRUE(w.state().trackSearchResultsScrollView->isHidden());
}

TEST(MVMainWindowTrackSearch, CompositionIsSearchedAndKeepsItsKeys)
{
    SearchWindow w;
    w.focusField();
    w.compose(QStringLiteral("zhou"));
    w.settle();
    // Nothing has been committed yet, so the query can only come from the marked text.
    EXPECT_EQ(w.search->resolvedTrackSearchQuery(nullptr), "zhou");
    EXPECT_EQ(w.state().trackSearchLastResolvedNormalizedQuery().value_or(""), "zhou");
    EXPECT_EQ(w.state().trackSearchResults().size(), 2u);
    EXPECT_TRUE(w.overlayShown());
    // Return and Escape belong to the input method while it composes.
    const size_t results = w.state().trackSearchResults().size();
    // Had these keys reached the search, Return would have added a load and Escape would have
    // emptied the results and closed the overlay.
    w.key(Qt::Key_Return);
    w.key(Qt::Key_Escape);
    EXPECT_TRUE(w.loads.empty());
    EXPECT_TRUE(w.overlayShown());
    EXPECT_EQ(w.state().trackSearchResults().size(), results);
    EXPECT_TRUE(w.field()->hasMarkedText());

    // The commit replaces the marked "zhou", so the next query is the character alone and not
    // "zhou周".
    w.compose({}, QStringLiteral("周"));
    w.settle();
    EXPECT_FALSE(w.field()->hasMarkedText());
    EXPECT_EQ(w.field()->text(), QStringLiteral("周"));
    EXPECT_EQ(w.state().trackSearchLastResolvedNormalizedQuery().value_or(""), "周");
}

TEST(MVMainWindowTrackSearch, ReturnPlaysInPlaceAndEscapeClears)
{
    SearchWindow w;
    w.focusField();
    w.key(Qt::Key_Return);
    EXPECT_TRUE(w.loads.empty()) << "no results: consumed, nothing happens";

    w.type(QStringLiteral("xiang"));
    // At least two results are needed, because row 1 is played further down.
    ASSERT_GE(w.state().trackSearchResults().size(), 2u);
    w.key(Qt::Key_Return);
    ASSERT_EQ(w.loads.size(), 1u);
    const MVTrackSearchResult first = w.state().trackSearchResults()[0];
    // Compared with the first result's own indices and not with fixed numbers, so the test does
    // not depend on how the matches are ranked.
    EXPECT_EQ(w.loads[0].playlist, first.playlistIndex());
    EXPECT_EQ(w.loads[0].track, first.trackIndex());
    EXPECT_TRUE(w.overlayShown()) << "playing in place leaves the overlay open";
    EXPECT_TRUE(w.reveals.empty()) << "the lists' selections are not touched";

    // After a play of the second row, Return plays it again.
    w.search->playTrackSearchResultInPlaceAtRow(1);
    w.key(Qt::Key_Return);
    // The three loads are the first Return, the direct play of row 1 and the second Return, so the
    // last one is at index 2.
    ASSERT_EQ(w.loads.size(), 3u);
    EXPECT_EQ(w.loads[2].track, w.state().trackSearchResults()[1].trackIndex());

    // One press does it all: it clears the text and the results, closes the overlay, removes the
    // event monitor and gives up the focus.
    w.key(Qt::Key_Escape);
    EXPECT_TRUE(w.field()->text().isEmpty());
    EXPECT_TRUE(w.state().trackSearchResults().empty());
    EXPECT_FALSE(w.overlayShown());
    EXPECT_FALSE(w.state().hasEventMonitor());
    EXPECT_FALSE(w.field()->hasFocus());
}

TEST(MVMainWindowTrackSearch, ResultsFindTheirTrackAfterChanges)
{
    SearchWindow w;
    w.focusField();
    w.type(QStringLiteral("zmj"));
    ASSERT_EQ(w.state().trackSearchResults().size(), 1u);

    // The track moved within its playlist.
    MVPlaylistPtr moved = std::make_shared<MVPlaylist>("p-test", "测试", false, MVPlaylistPlaybackModeSequential,
        std::vector<MVPlaylistItemPtr>{item("周末见", "b.flac"), item("夜曲", "a.flac"), item("晴天", "c.flac")});
    // The search is not told of the swap, so its result still dates from when the track was at
    // index 1. The load must nevertheless ask for index 0, where the track is now.
    w.playlists[0] = moved;
    w.search->playTrackSearchResultInPlaceAtRow(0);
    ASSERT_EQ(w.loads.size(), 1u);
    EXPECT_EQ(w.loads[0].track, 0);
    EXPECT_EQ(w.loads[0].playlist, 0);

    // A failure without a description.
    w.loadSucceeds = false;
    w.search->playTrackSearchResultInPlaceAtRow(0);
    // The load reached the host and failed with an empty message, so the text checked next is the
    // controller's own.
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.errors.back(), "无法播放该音频。");
    // Switched back so that the errors that follow can only come from looking up the track or
    // playlist, not from a failing load.
    w.loadSucceeds = true;

    // The track was removed.
    w.playlists[0] = std::make_shared<MVPlaylist>("p-test", "测试", false, MVPlaylistPlaybackModeSequential,
        std::vector<MVPlaylistItemPtr>{item("夜曲", "a.flac")});
    w.search->playTrackSearchResultInPlaceAtRow(0);
    EXPECT_EQ(w.errors.back(), "该音频已不在当前歌单位置。");

    // The playlist was deleted.
    w.playlists.clear();
    // Jumping is used here instead of playing, so the missing playlist is checked on that path
    // too.
    w.search->jumpToTrackSearchResultAtRow(0);
    EXPECT_EQ(w.errors.back(), "该音频所在歌单已不存在。");
    // Still the successful load and the failed one: a track or playlist that is gone is reported
    // without asking the host to load.
    EXPECT_EQ(w.loads.size(), 2u);
    // A row out of range: nothing at all.
    w.search->playTrackSearchResultInPlaceAtRow(5);
    // The three errors are the failed load, the removed track and the deleted playlist; row 5 adds
    // none.
    EXPECT_EQ(w.errors.size(), 3u);
}

TEST(MVMainWindowTrackSearch, JumpRevealsAndKeepsTheQuery)
{
    SearchWindow w;
    w.focusField();
    w.type(QStringLiteral("zmj"));
    QTableView* table = w.state().trackSearchResultsTableView;
    auto* cell = table->indexWidget(table->model()->index(0, 0));
    ASSERT_NE(cell, nullptr);
    // Found by object name, so the name given to the button in the result cell is part of what
    // this test depends on.
    auto* button = cell->findChild<QPushButton*>(QStringLiteral("jumpButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("跳转到歌单"));
    button->click();
    w.settle();
    ASSERT_EQ(w.reveals.size(), 1u);
    EXPECT_EQ(w.reveals[0].playlist, 0);
    // 周末见 is the second track of the first playlist, hence track 1 in playlist 0.
    EXPECT_EQ(w.reveals[0].track, 1);
    EXPECT_EQ(w.field()->text(), QStringLiteral("zmj"));
    EXPECT_TRUE(w.loads.empty());
}

TEST(MVMainWindowTrackSearch, SingleClickPreferencePlaysADoubleClickOnce)
{
    // The stored preference outlives the window, so the test sets it before building one and puts
    // double click back at the end.
    MVSetStoredTrackPlaybackActivationPreference(MVTrackPlaybackActivationSingleClick);
    {
        SearchWindow w;
        w.focusField();
        w.type(QStringLiteral("xiang"));
        ASSERT_TRUE(w.overlayShown());
        QTableView* table = w.state().trackSearchResultsTableView;
        // A point just inside the second row's corner, in viewport coordinates. The events go
        // straight to the viewport, so the widget lying over the row does not take them.
        const QPoint point = table->visualRect(table->model()->index(1, 0)).topLeft() + QPoint(4, 4);
        // As a double click arrives: press, release, the second press as a double click, release.
        QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        w.settle();
        // The first click already plays under this preference. A second load would mean that the
        // double click had played the track again.
        ASSERT_EQ(w.loads.size(), 1u);
        EXPECT_EQ(w.loads[0].track, w.state().trackSearchResults()[1].trackIndex());
    }
    MVSetStoredTrackPlaybackActivationPreference(MVTrackPlaybackActivationDoubleClick);
}

// The settings store the preference while the results show: the next click follows it, with no
// window in between to pass it on.
TEST(MVMainWindowTrackSearch, AnActivationPreferenceStoredWhileOpenTakesEffectAtOnce)
{
    // Under this setting a single click would not play, so the load below shows that the later
    // change was picked up.
    MVSetStoredTrackPlaybackActivationPreference(MVTrackPlaybackActivationDoubleClick);
    {
        SearchWindow w;
        w.focusField();
        w.type(QStringLiteral("xiang"));
        ASSERT_TRUE(w.overlayShown());
        QTableView* table = w.state().trackSearchResultsTableView;
        const QPoint point = table->visualRect(table->model()->index(1, 0)).topLeft() + QPoint(4, 4);
        // Stored after the overlay has opened and without telling the controller, which has to see
        // the new value by the time of the click.
        MVSetStoredTrackPlaybackActivationPreference(MVTrackPlaybackActivationSingleClick);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        w.settle();
        ASSERT_EQ(w.loads.size(), 1u);
        EXPECT_EQ(w.loads[0].track, w.state().trackSearchResults()[1].trackIndex());
    }
    MVSetStoredTrackPlaybackActivationPreference(MVTrackPlaybackActivationDoubleClick);
}

TEST(MVMainWindowTrackSearch, OutsideClicksCloseAndFocusBringsTheAnswerBack)
{
    SearchWindow w;
    w.focusField();
    w.type(QStringLiteral("zmj"));
    ASSERT_TRUE(w.overlayShown());
    // A click on the field keeps the overlay.
    QTest::mouseClick(w.field(), Qt::LeftButton);
    w.settle();
    EXPECT_TRUE(w.overlayShown());
    // A click elsewhere closes it and still reaches its target.
    QTest::mouseClick(w.other, Qt::LeftButton);
    w.settle();
    EXPECT_FALSE(w.overlayShown());
    // The focus shows that the click was delivered to this field and not used up by closing the
    // overlay.
    EXPECT_TRUE(w.other->hasFocus());
    EXPECT_EQ(w.field()->text(), QStringLiteral("zmj"));

    // Focusing again shows the same answer on the next turn, without a new query.
    const uint64_t generation = w.state().trackSearchGeneration();
    w.search->focusTrackSearchFieldFromShortcut();
    w.settle();
    EXPECT_TRUE(w.overlayShown());
    // An unchanged generation proves that the kept answer was shown again and no search was
    // started.
    EXPECT_EQ(w.state().trackSearchGeneration(), generation);

    // A change to the playlists asks again at once.
    w.search->invalidateTrackSearchIndex();
    // Checked before settling, so the new query must be requested within the call itself, and the
    // counter has to rise by at least 2.
    EXPECT_GT(w.state().trackSearchGeneration(), generation + 1);
    w.settle();
    EXPECT_EQ(w.state().trackSearchResults().size(), 1u);

    // A hidden ancestor keeps the overlay closed.
    w.state().trackSearchContainerView->hide();
    // One result is still held, as checked just above, so it is the hidden row and not an empty
    // answer that keeps the overlay closed.
    w.search->updateTrackSearchResultsPresentation();
    EXPECT_FALSE(w.overlayShown());
}

TEST(MVMainWindowTrackSearch, AClickInTheFocusedFieldBringsTheAnswerBack)
{
    SearchWindow w;
    QTest::mouseClick(w.field(), Qt::LeftButton); // the click that focuses the field is not one
    w.settle();
    w.type(QStringLiteral("zmj"));
    // Closes the overlay but leaves text and focus alone, so the next click falls into a field
    // that already has the focus and causes no focus change.
    w.search->dismissTrackSearchResultsOverlayPresentation();
    ASSERT_FALSE(w.overlayShown());
    ASSERT_TRUE(w.field()->hasFocus());
    const uint64_t generation = w.state().trackSearchGeneration();
    QTest::mouseClick(w.field(), Qt::LeftButton);
    w.settle();
    EXPECT_TRUE(w.overlayShown());
    EXPECT_EQ(w.state().trackSearchGeneration(), generation) << "the same answer, without a new query";

    // The field outlives its search: its clicks, keys and focus changes reach nothing.
    MVTrackSearchTextField* field = w.field();
    // The pointer had to be taken first, because field() goes through the controller. The field
    // itself lives on inside the window.
    w.search.reset();
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::keyClick(field, Qt::Key_Escape);
    w.other->setFocus(Qt::MouseFocusReason);
    // Called directly because settle() reads the state of the controller, which is gone by now.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    // The letter arrives as plain editing, and Escape no longer clears the text as it does while a
    // search is attached.
    EXPECT_EQ(field->text(), QStringLiteral("zmjx"));
}

TEST(MVMainWindowTrackSearch, InitialFocusLeavesTheEmptyField)
{
    SearchWindow w;
    w.focusField();
    ASSERT_TRUE(w.field()->hasFocus());
    w.search->establishInitialMainWindowFirstResponderIfNeeded();
    // The first candidate is null, so the focus has to move on to the second.
    EXPECT_TRUE(w.other->hasFocus());
    // With a query the field keeps it.
    w.focusField();
    w.type(QStringLiteral("zmj"));
    // The same call as before, but text in the field now makes it leave the focus where it is.
    w.search->establishInitialMainWindowFirstResponderIfNeeded();
    EXPECT_TRUE(w.field()->hasFocus());
}
