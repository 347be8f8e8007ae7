// Building the pages (each page controller builds its own view; the window keeps them on a
// shelf until one is shown) and running the pages' sync operations in their fixed order.

#include <QScrollArea>
#include <QWidget>

#include "ui/controls/MVFocusedWheelGuard.h"
#include "ui/settings/MVSettingsAudioPageController.h"
#include "ui/settings/MVSettingsShortcutsPageController.h"
#include "ui/settings/MVSettingsViewPageController.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace {

// The sync operations in the order `syncAllPreferenceControls` runs them.
constexpr const char* kSyncOrder[] = {"syncAppearanceControls", "syncCustomTextToneControls",
    "syncWindowMaterialOpacityControls", "syncFloatingBlockMaterialOpacityControls",
    "syncFloatingBlockShadowDepthControls", "syncWaveformChannelLayoutControls", "syncVolumePreferenceControls",
    "syncTransportSeekPreferenceControls", "syncTrackPlaybackActivationControls", "syncRuvuVARImportPreferenceControls",
    "syncLoudnessDisplayPreferenceControls", "syncMultichannelOutputControls", "syncLanguageControls",
    "syncDefaultAudioAssociationButtonState", "syncStartupWindowLayoutControls", "syncAccentColorControls",
    "syncMaterialColorControls", "syncTrackColumnPreferenceControls", "syncToolbarPreferenceControls",
    "syncShortcutControls"};

} // namespace

void MVSettingsWindowController::mv_rebuildPageViews()
{
    // The page on display leaves the scroll area first, so nothing deletes it under us.
    if (m_contentScrollArea != nullptr && m_contentScrollArea->widget() != nullptr) {
        m_contentScrollArea->takeWidget()->setParent(m_pageShelf);
    }
    // Later, not now: a rebuild may run inside a signal of one of the old pages' controls
    // (the language pop-up).
    for (auto& [section, page] : m_pageViewsBySection) {
        if (page) {
            page->hide();
            page->deleteLater();
        }
    }
    m_pageViewsBySection.clear();
    for (MVSettingsPageController* controller : mv_pages()) {
        QWidget* page = controller->buildView();
        page->setParent(m_pageShelf);
        m_wheelGuard->guardControlsIn(page);
        m_pageViewsBySection[controller->section()] = page;
    }
}

void MVSettingsWindowController::syncAllPreferenceControls()
{
    m_lastSyncOrder.clear();
    for (const char* name : kSyncOrder) {
        mv_sync(name);
    }
}

void MVSettingsWindowController::mv_sync(const char* name)
{
    m_lastSyncOrder.emplace_back(name);
    for (MVSettingsPageController* page : mv_pages()) {
        if (page->runSyncOperation(name)) {
            return;
        }
    }
}
