#pragma once

// The Shortcuts page: every bindable command with its key combination in a recorder, grouped
// by category, and the preset files. Owns the recorders; the shortcut manager is the only
// source of truth. Takes dropped shortcut presets. GUI thread only.

#include <QPointer>
#include <QPushButton>
#include <map>
#include <optional>
#include <string>

#include "platform/MVError.h"
#include "ui/controls/MVShortcutRecorderControl.h"
#include "ui/settings/MVSettingsPageController.h"

class MVShortcutCommandDescriptor;
class MVShortcutManager;

class MVSettingsShortcutsPageController : public MVSettingsPageController {
    Q_OBJECT

public:
    // `shortcutManager` none: the shared manager.
    MVSettingsShortcutsPageController(MVSettingsPageHost& host, MVShortcutManager* shortcutManager);

    QWidget* buildView() override;
    bool acceptsDroppedFileURL(const MVURL& url) const override;
    void applyDroppedFileURL(const MVURL& url) override;

    QWidget* shortcutCommandRowViewForDescriptor(const MVShortcutCommandDescriptor& descriptor,
        std::map<std::string, QPointer<MVShortcutRecorderControl>>& recordersByCommandIdentifier);
    void syncShortcutControls();
    void shortcutRecorderValueChanged(MVShortcutRecorderControl& recorder);
    void resetShortcutButtonClicked(QPushButton* button);
    void resetAllShortcutsButtonClicked();
    void importShortcutPreset();
    void applyDefaultShortcutPreset();
    void exportShortcutPreset();
    bool applyShortcutPresetFromURL(const MVURL& url, bool showSuccessAlert);
    // `sentence` is the text under the title when the system failed (its English text follows as
    // the detail); "The shortcut could not be saved." when absent.
    void presentShortcutError(const std::optional<MVError>& error, const std::optional<std::string>& fallbackMessage,
        const std::optional<std::string>& sentence = std::nullopt);
    MVShortcutManager& shortcutManager() const;

    const std::map<std::string, QPointer<MVShortcutRecorderControl>>&
    shortcutRecorderControlsByCommandIdentifier() const
    {
        return m_shortcutRecorderControlsByCommandIdentifier;
    }
    QPushButton* resetAllShortcutsButton() const { return m_resetAllShortcutsButton; }

protected:
    void observePreferenceNotifications() override;

private:
    MVShortcutManager* m_shortcutManager = nullptr;
    std::map<std::string, QPointer<MVShortcutRecorderControl>> m_shortcutRecorderControlsByCommandIdentifier;
    QPointer<QPushButton> m_resetAllShortcutsButton;
};
