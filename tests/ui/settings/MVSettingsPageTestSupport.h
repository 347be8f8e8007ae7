#pragma once

// A settings window for the page tests: alerts answered from a script and recorded, beeps and
// opened URLs counted, a default opener that holds its completion, a shortcut manager on a
// folder of its own, and the preferences the pages edit back at their defaults.

#include <QApplication>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "platform/MVNotificationCenter.h"
#include "services/MVShortcutManager.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace MVTest {

// Counts the posts of each notification name it is given.
struct NotificationCounter {
    std::map<std::string, int> counts;
    std::vector<MVNotificationObservation> observations;

    explicit NotificationCounter(const std::vector<std::string>& names)
    {
        MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
        for (const std::string& name : names) {
            observations.emplace_back(
                center, center.addObserver(name, [this, name](const MVNotification&) { ++counts[name]; }));
        }
    }
    int operator[](const std::string& name) const
    {
        const auto found = counts.find(name);
        return found == counts.end() ? 0 : found->second;
    }
};

struct SettingsPageFixture : UITestApplicationFirst {
    std::filesystem::path presetFolder = makeTemporaryDirectory("settings-shortcuts") / "Shortcut Presets";
    std::unique_ptr<MVShortcutManager> shortcuts;
    std::vector<MVSettingsAlert> alerts;
    std::deque<int> answers; // the button each next alert gets; 0 (the default) when empty
    int beeps = 0;
    std::vector<MVURL> openedURLs;
    MVURLOpenFailure openFailure; // what the fake opener answers: none opens
    std::deque<std::optional<MVURL>> panelAnswers;
    std::vector<MVSettingsFilePanel> panels;
    int openerRequests = 0;
    uint64_t openerTargets = 19;
    std::optional<std::string> openerInstallationProblem; // why the program cannot be a default
    MVDefaultAppAssociationManager::Completion pendingCompletion;
    std::unique_ptr<MVSettingsWindowController> controller;

    SettingsPageFixture()
    {
        MVSetStoredAppLanguage(0);
        MVSetStoredDefaultLaunchVolumePercent(100);
        MVSetStoredRemembersLastVolume(true);
        MVSetStoredRewindSeekSeconds(10);
        MVSetStoredForwardSeekSeconds(10);
        MVSetStoredTrackPlaybackActivationPreference(0);
        shortcuts = std::make_unique<MVShortcutManager>(MVURL::fileURLWithPath(presetFolder.string(), true));
        MVSettingsWindowController::Options options;
        options.clock = std::make_shared<SteppedInterfaceClock>();
        options.alertRunner = [this](const MVSettingsAlert& alert) {
            alerts.push_back(alert);
            if (answers.empty()) {
                return 0;
            }
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        };
        options.filePanelRunner = [this](const MVSettingsFilePanel& panel) -> std::optional<MVURL> {
            panels.push_back(panel);
            if (panelAnswers.empty()) {
                return std::nullopt;
            }
            std::optional<MVURL> answer = panelAnswers.front();
            panelAnswers.pop_front();
            return answer;
        };
        options.beep = [this] { ++beeps; };
        options.urlOpener = [this](const MVURL& url, MVURLOpenCompletion done) {
            openedURLs.push_back(url);
            done(openFailure);
        };
        options.defaultOpener.targetCount = [this] { return openerTargets; };
        options.defaultOpener.installationProblem = [this] { return openerInstallationProblem; };
        options.defaultOpener.run = [this](MVDefaultAppAssociationManager::Completion completion) {
            ++openerRequests;
            pendingCompletion = std::move(completion);
        };
        options.shortcutManager = shortcuts.get();
        controller = std::make_unique<MVSettingsWindowController>(options);
    }

    ~SettingsPageFixture()
    {
        controller.reset();
        MVSetStoredAppLanguage(0);
    }
};

} // namespace MVTest
