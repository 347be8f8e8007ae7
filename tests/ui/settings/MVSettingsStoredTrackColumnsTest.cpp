// The settings window's column block on the track table's real stored column preferences (the
// window's default): what the page writes is what the track table reads, it survives a new
// window, and every change is announced with its kind.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackColumnPreferences.h"
#include "ui/settings/MVSettingsPageTestSupport.h"
#include "ui/settings/MVSettingsViewPage.h"
#include "ui/settings/MVSettingsViewPageController.h"

namespace {

// Records the change kind of every column notification.
struct ColumnChanges {
    // Kinds in order of arrival. The tests compare the whole vector, so a surplus notification
    // fails them just as a missing one does.
    std::vector<MVTrackColumnPreferenceChangeKind> kinds;
    // Declared after kinds, so the vector already exists when the observer is registered and
    // outlives the observation. The callback captures this, so the object has to stay where it was
    // built.
    MVNotificationObservation observation;
    ColumnChanges()
        : observation(MVNotificationCenter::defaultCenter(),
            MVNotificationCenter::defaultCenter().addObserver(
                MVTrackColumnPreferencesDidChangeNotification, [this](const MVNotification& note) {
                    kinds.push_back(MVTrackColumnPreferenceChangeKindFromUserInfo(note.userInfo));
                }))
    {
    }
};

// The stored column preferences outlive a fixture, so they are reset on both sides of a test.
struct StoredColumnsFixture : MVTest::SettingsPageFixture {
    StoredColumnsFixture()
    {
        MVResetStoredTrackColumnPresentationPreferences();
        // The base fixture has already built the window, so the page is brought in line with the
        // store after the reset.
        controller->syncAllPreferenceControls();
    }
    // Runs before the base class is torn down, so the controller still exists during this reset.
    ~StoredColumnsFixture() { MVResetStoredTrackColumnPresentationPreferences(); }
    // Refers into the page of the current controller. Ask again after replacing the controller.
    const MVSettingsViewPageControls& view() const { return controller->viewPage().controls(); }
};

} // namespace

TEST(MVSettingsStoredTrackColumns, RowsFollowTheCatalogAndItsDefaults)
{
    StoredColumnsFixture f;
    const MVSettingsViewPageControls& v = f.view();
    ASSERT_EQ(v.renderedTrackColumnPreferenceOrder, MVOptionalTrackColumnIdentifiersInDisplayOrder());
    ASSERT_EQ(v.trackColumnVisibilityCheckboxesByIdentifier.size(), 13u);
    for (const std::string& identifier : MVOptionalTrackColumnIdentifiersInDisplayOrder()) {
        QCheckBox* box = v.trackColumnVisibilityCheckboxesByIdentifier.at(identifier);
        // Membership in the default set decides the tick, because nothing is stored yet.
        EXPECT_EQ(box->isChecked(), MVDefaultVisibleOptionalTrackColumnIdentifiers().count(identifier) == 1)
            << identifier;
        EXPECT_EQ(box->text().toStdString(), MVLocalizedTrackColumnTitle(identifier));
    }
    EXPECT_FALSE(v.resetTrackColumnsButton->isEnabled());
}

TEST(MVSettingsStoredTrackColumns, TicksAreStoredAndAnnounced)
{
    StoredColumnsFixture f;
    const MVSettingsViewPageControls& v = f.view();
    // Built after the fixture, so the notifications of the fixture's own reset are not recorded.
    ColumnChanges changes;

    v.trackColumnVisibilityCheckboxesByIdentifier.at("track-artist")->click();
    // The store holds the complete visible set, not the difference from the defaults: unticking
    // one default column leaves the defaults minus that one.
    std::set<std::string> expected = MVDefaultVisibleOptionalTrackColumnIdentifiers();
    expected.erase("track-artist");
    EXPECT_EQ(MVStoredVisibleTrackColumnIdentifiers(), expected);
    EXPECT_EQ(
        changes.kinds, std::vector<MVTrackColumnPreferenceChangeKind>{MVTrackColumnPreferenceChangeKindVisibility});
    EXPECT_TRUE(v.resetTrackColumnsButton->isEnabled());

    // Everything unticked is an empty set, not "nothing stored".
    for (const auto& [identifier, box] : v.trackColumnVisibilityCheckboxesByIdentifier) {
        // The loop walks the page's live map while clicking, which works because a tick does not
        // rebuild the rows.
        if (box->isChecked()) {
            box->click();
        }
    }
    EXPECT_EQ(MVStoredVisibleTrackColumnIdentifiers(), std::set<std::string>{});

    // The defaults ticked back remove the stored set.
    for (const std::string& identifier : MVDefaultVisibleOptionalTrackColumnIdentifiers()) {
        // The boxes are all off here, so a click ticks. With the last default back, the set equals
        // the defaults and the page stores nothing.
        v.trackColumnVisibilityCheckboxesByIdentifier.at(identifier)->click();
    }
    EXPECT_FALSE(MVStoredVisibleTrackColumnIdentifiers().has_value());
    EXPECT_FALSE(v.resetTrackColumnsButton->isEnabled());
    for (MVTrackColumnPreferenceChangeKind kind : changes.kinds) {
        EXPECT_EQ(kind, MVTrackColumnPreferenceChangeKindVisibility);
    }
}

TEST(MVSettingsStoredTrackColumns, OrderPersistsAcrossANewWindow)
{
    std::vector<std::string> moved = MVOptionalTrackColumnIdentifiersInDisplayOrder();
    std::swap(moved[0], moved[1]); // "track-notes" before "track-artist"
    {
        StoredColumnsFixture f;
        ColumnChanges changes;
        f.view().trackColumnMoveUpButtonsByIdentifier.at("track-notes")->click();
        EXPECT_EQ(MVStoredOrderedTrackColumnIdentifiers(), moved);
        EXPECT_EQ(f.view().renderedTrackColumnPreferenceOrder, moved);
        EXPECT_EQ(
            changes.kinds, std::vector<MVTrackColumnPreferenceChangeKind>{MVTrackColumnPreferenceChangeKindOrder});

        // A second window reads the same store.
        f.controller = std::make_unique<MVSettingsWindowController>(MVSettingsWindowController::Options{});
        const MVSettingsViewPageControls& v = f.controller->viewPage().controls();
        EXPECT_EQ(v.renderedTrackColumnPreferenceOrder, moved);
        EXPECT_FALSE(v.trackColumnMoveUpButtonsByIdentifier.at("track-notes")->isEnabled());
        EXPECT_TRUE(v.resetTrackColumnsButton->isEnabled());

        // Moving it back to the catalog order removes the stored order.
        v.trackColumnMoveDownButtonsByIdentifier.at("track-notes")->click();
        EXPECT_FALSE(MVStoredOrderedTrackColumnIdentifiers().has_value());
        EXPECT_EQ(v.renderedTrackColumnPreferenceOrder, MVOptionalTrackColumnIdentifiersInDisplayOrder());
    }
}

TEST(MVSettingsStoredTrackColumns, WidthRatiosEnableTheResetWhichClearsEverything)
{
    StoredColumnsFixture f;
    const MVSettingsViewPageControls& v = f.view();
    // Width ratios count as stored even when they equal the defaults, unlike visibility and order,
    // where returning to the defaults removes the entry.
    ASSERT_TRUE(MVSetStoredTrackColumnWidthRatios(MVDefaultTrackColumnWidthRatios()));
    EXPECT_TRUE(v.resetTrackColumnsButton->isEnabled()) << "the track table's notification re-syncs the page";
    // Adds a stored order, so the reset has two preferences to clear.
    v.trackColumnMoveUpButtonsByIdentifier.at("track-notes")->click();

    // Starts recording after both changes, leaving just the reset's own notification.
    ColumnChanges changes;
    v.resetTrackColumnsButton->click(); // the alert runner answers "restore"
    EXPECT_FALSE(MVStoredTrackColumnWidthRatios().has_value());
    EXPECT_FALSE(MVStoredOrderedTrackColumnIdentifiers().has_value());
    // Clearing several preferences is announced once, with the kind for all of them, not once per
    // preference.
    EXPECT_EQ(changes.kinds, std::vector<MVTrackColumnPreferenceChangeKind>{MVTrackColumnPreferenceChangeKindAll});
    EXPECT_FALSE(v.resetTrackColumnsButton->isEnabled());
    EXPECT_EQ(v.renderedTrackColumnPreferenceOrder, MVOptionalTrackColumnIdentifiersInDisplayOrder());
}
