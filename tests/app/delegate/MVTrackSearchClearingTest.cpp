// The track search in the real window (offscreen, the delegate and the main window in one
// process, Qt Test typing where the system would): however the user empties the field, the
// results go with the query, and the next query shows its own results only.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/MVAppDelegateTestOptions.h"
#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "foundation/MVLocalization.h"
#include "search/MVTrackSearchEngine.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/searchview/MVTrackSearchResultsTableModel.h"

namespace fs = std::filesystem;

namespace {

// Runs a whole app delegate with its main window over four short tracks, and drives the search
// field through real key and mouse events. The constructor returns once the table shows the four
// rows or its wait times out, so a test can search at once. `typeQuery` puts the focus in the
// field, which `press` then relies on, since it sends keys to whichever widget has the focus.
// Results are read back from the search controller's model and state, and the destructor takes the
// delegate down before putting the language back.
struct SearchingWindow {
    SearchingWindow()
    {
        MVTest::appTestApplication();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-search-clearing");
        MVAppDelegateOptions options = MVTest::quietDelegateOptions(folder);
        delegate = std::make_unique<MVAppDelegate>(options);
        delegate->applicationDidFinishLaunching();
        // The second provider holds `this`, so the struct must stay at one address for as long as
        // the delegate lives.
        c().presenters().commands.setShortcutWindowStateProviders([] { return true; }, [this] { return c().window(); });
        QWidget* window = c().window();
        window->show();
        // The ASSERT macros of gtest cannot be used in a constructor, so a failure here is
        // recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);
        std::vector<std::string> names;
        // The tests count on these titles: two begin with 臨時 and one contains "weekend". Another
        // title with either text would change the expected rows.
        for (const char* name : {"臨時ニュース", "臨時列車", "夜空の星", "weekend walk"}) {
            const fs::path path = folder / (std::string(name) + ".wav");
            // 4410 mono samples at 44100 Hz make a tenth of a second.
            MVTest::writeWavFile(path, std::vector<float>(4410, 0.1f), 1, 44100, false);
            names.push_back(path.string());
        }
        delegate->openFiles(names, "/");
        QTableView* table = c().presenters().trackList.trackTable();
        EXPECT_TRUE(MVWaitForDrainingMainQueue([&] { return table->model()->rowCount() == 4; }, 20000));
    }
    ~SearchingWindow()
    {
        // The delegate goes first, so that work still queued when it ends is drained here and not
        // in the next test.
        delegate.reset();
        MVDrainMainQueue();
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    // Valid only while `delegate` is set, so nothing may call it after the reset in the
    // destructor.
    MVMainWindowController& c() { return *delegate->mainWindowController(); }
    MVMainWindowTrackSearchState& state() { return *c().trackSearchController().state(); }
    MVTrackSearchTextField* field() { return state().trackSearchField; }
    int shownRows() { return c().trackSearchController().resultsModel()->rowCount(); }
    bool overlayShown()
    {
        QWidget* overlay = state().trackSearchResultsContainerView;
        // A container that does not exist counts as not shown.
        return overlay != nullptr && overlay->isVisible();
    }
    std::vector<std::string> shownTitles()
    {
        std::vector<std::string> titles;
        for (int row = 0; row < shownRows(); ++row) {
            const QString text
                = c().trackSearchController().resultsModel()->index(row, 0).data(Qt::AccessibleTextRole).toString();
            // Only the part before the first line break is kept; a text without one is kept whole.
            titles.push_back(text.section(QLatin1Char('\n'), 0, 0).toStdString());
        }
        return titles;
    }
    static bool waitFor(const std::function<bool()>& predicate) { return MVWaitForDrainingMainQueue(predicate, 5000); }
    // Keys go where the system sends them: the focused widget.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        // A failed ASSERT leaves this function only; the calling test runs on with the failure
        // recorded.
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }
    void typeQuery(const QString& text)
    {
        QTest::mouseClick(field(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return field()->hasFocus(); }));
        // Letter by letter, as a keyboard layout that writes them sends them.
        for (const QChar letter : text) {
            // The letter travels as the event's text, so it needs no key code of its own.
            QTest::sendKeyEvent(QTest::Click, field(), Qt::Key_unknown, QString(letter), Qt::NoModifier);
        }
        // Rows from an earlier query would end this wait at once, so callers start with the field
        // empty and the overlay gone.
        ASSERT_TRUE(waitFor([&] { return overlayShown() && shownRows() > 0; })) << text.toStdString();
    }

    fs::path folder;
    std::unique_ptr<MVAppDelegate> delegate;
};

} // namespace

TEST(MVTrackSearchClearing, EveryWayOfEmptyingTheFieldTakesTheResultsAway)
{
    SearchingWindow w;
    struct Way {
        const char* name;
        std::function<void(SearchingWindow&)> clear;
    };
    const std::vector<Way> ways = {
        {"Ctrl+A, Backspace",
            [](SearchingWindow&) {
                SearchingWindow::press(Qt::Key_A, Qt::ControlModifier);
                SearchingWindow::press(Qt::Key_Backspace);
            }},
        {"Ctrl+A, Delete",
            [](SearchingWindow&) {
                SearchingWindow::press(Qt::Key_A, Qt::ControlModifier);
                SearchingWindow::press(Qt::Key_Delete);
            }},
        {"Backspace to the start",
            [](SearchingWindow& w) {
                // The length is read once, before the first key: 臨時 gives two presses.
                for (int left = w.field()->text().size(); left > 0; --left) {
                    SearchingWindow::press(Qt::Key_Backspace);
                }
            }},
        {"Escape", [](SearchingWindow&) { SearchingWindow::press(Qt::Key_Escape); }},
        {"Ctrl+A, Ctrl+X",
            [](SearchingWindow&) {
                SearchingWindow::press(Qt::Key_A, Qt::ControlModifier);
                SearchingWindow::press(Qt::Key_X, Qt::ControlModifier);
            }},
        {"an assistive tool setting the text",
            [](SearchingWindow& w) {
                QAccessibleInterface* field = QAccessible::queryAccessibleInterface(w.field());
                ASSERT_NE(field, nullptr);
                ASSERT_NE(field->editableTextInterface(), nullptr);
                // Replaces everything from 0 to the text's length with nothing, so the field
                // empties without a key event.
                field->editableTextInterface()->replaceText(0, int(w.field()->text().size()), QString());
            }},
        {"the clear button",
            [](SearchingWindow& w) {
                QToolButton* button = nullptr;
                for (QToolButton* candidate : w.field()->findChildren<QToolButton*>()) {
                    // Hidden buttons are passed over, and `button` stays null if none is visible.
                    button = candidate->isVisible() ? candidate : button;
                }
                ASSERT_NE(button, nullptr) << "the field shows no clear button";
                QTest::mouseClick(button, Qt::LeftButton);
            }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // One window serves all the ways in turn, so each round must hand over an empty field to
        // the next.
        w.typeQuery(QStringLiteral("臨時"));
        EXPECT_EQ(w.shownRows(), 2);
        way.clear(w);
        EXPECT_TRUE(w.waitFor([&] { return w.field()->text().isEmpty(); })) << w.field()->text().toStdString();
        EXPECT_TRUE(w.waitFor([&] { return !w.overlayShown() && w.shownRows() == 0; }))
            << "still shown: " << w.shownRows() << " rows, overlay " << w.overlayShown();
        // The state holds its own results beside the model's rows, so both are checked.
        EXPECT_TRUE(w.state().trackSearchResults().empty());
        // The next query shows its own answer, not the last one's.
        w.typeQuery(QStringLiteral("weekend"));
        EXPECT_EQ(w.shownTitles(), std::vector<std::string>{"weekend walk"});
        SearchingWindow::press(Qt::Key_Escape);
        // An ASSERT, because a next round begun with the overlay still up could take old rows for
        // its answer.
        ASSERT_TRUE(w.waitFor([&] { return !w.overlayShown(); }));
    }
}

// Escape while the answer to the last letters is still being worked out: the late answer is
// dropped, the list stays empty.
TEST(MVTrackSearchClearing, AnAnswerArrivingAfterEscapeIsDropped)
{
    SearchingWindow w;
    struct Gate {
        std::atomic<bool> open{false};
        // Counts searches that have begun and is never lowered.
        std::atomic<int> waiting{0};
    };
    // Shared with the searcher, which keeps its own copy and so does not depend on this test's
    // local variable.
    auto gate = std::make_shared<Gate>();
    w.state().setSearcher([gate](const MVTrackSearchIndexPtr& index, const std::string& query, size_t maximum) {
        ++gate->waiting;
        // This test's thread opens the gate, so the searcher must run on another one or neither
        // would get on.
        while (!gate->open) {
            std::this_thread::yield();
        }
        // The real search runs once the gate is open, so a late answer has real matches that would
        // show if it were kept.
        return MVTrackSearchEngine::searchIndex(index, query, maximum);
    });
    QTest::mouseClick(w.field(), Qt::LeftButton);
    ASSERT_TRUE(w.waitFor([&] { return w.field()->hasFocus(); }));
    // Typed here and not through `typeQuery`, which would wait for rows that the gate is holding
    // back.
    for (const QChar letter : QStringLiteral("臨時")) {
        QTest::sendKeyEvent(QTest::Click, w.field(), Qt::Key_unknown, QString(letter), Qt::NoModifier);
    }
    // Escape must come after a search has begun; otherwise there would be no late answer to drop.
    ASSERT_TRUE(w.waitFor([&] { return gate->waiting > 0; }));
    SearchingWindow::press(Qt::Key_Escape);
    gate->open = true;
    // The list is empty before the answer arrives too, so the checks below mean something only
    // after the queues have run out.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_TRUE(w.field()->text().isEmpty());
    EXPECT_TRUE(w.state().trackSearchResults().empty())
        << w.state().trackSearchResults().size() << " results came back";
    EXPECT_EQ(w.shownRows(), 0);
    EXPECT_FALSE(w.overlayShown());
    // Puts back a searcher that does not wait on the gate before the window is taken down.
    w.state().setSearcher([](const MVTrackSearchIndexPtr& index, const std::string& query, size_t maximum) {
        return MVTrackSearchEngine::searchIndex(index, query, maximum);
    });
}
