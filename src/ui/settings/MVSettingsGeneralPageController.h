#pragma once

// The General page: launch volume, seek steps, click to play, the interface language, the
// default opener and the program's folders. Owns its controls and the state of a running
// default-opener request. GUI thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/MVURL.h"
#include "services/MVDefaultAppAssociationManager.h"
#include "ui/controls/MVDesktopURLOpener.h"
#include "ui/settings/MVSettingsPageController.h"

// What the General page asks of the default-opener service; a test gives a fake.
struct MVSettingsDefaultOpener {
    std::function<uint64_t()> targetCount;
    // Runs the request; the completion comes on the main queue.
    std::function<void(MVDefaultAppAssociationManager::Completion)> run;
    // Why this copy of the program cannot be a default at all (not installed), or nothing; asked
    // before anything is confirmed or run. None: nothing stands in the way.
    std::function<std::optional<std::string>()> installationProblem;
};

class MVSettingsGeneralPageController : public MVSettingsPageController {
    Q_OBJECT

public:
    // `urlOpener` none: the desktop's opener; `defaultOpener` empty: the manager for this program.
    // An address or folder the opener could not open is reported in an alert naming it.
    MVSettingsGeneralPageController(
        MVSettingsPageHost& host, MVURLOpener urlOpener, MVSettingsDefaultOpener defaultOpener);

    QWidget* buildView() override;

    void syncVolumePreferenceControls();
    void syncTransportSeekPreferenceControls();
    void syncTrackPlaybackActivationControls();
    void syncLanguageControls();
    void syncDefaultAudioAssociationButtonState();
    std::string defaultAudioAssociationButtonTitle() const;

    void defaultLaunchVolumeFieldCommitted(QLineEdit* field);
    void rememberLastVolumeCheckboxChanged(QCheckBox* checkbox);
    void rewindSeekSelectionChanged(QComboBox* popup);
    void forwardSeekSelectionChanged(QComboBox* popup);
    void trackPlaybackActivationSelectionChanged(QComboBox* popup);
    void languageSelectionChanged(QComboBox* popup);
    void setSupportedAudioFilesAsDefaultApplicationConfirmed();
    void presentDefaultAudioAssociationResult(const MVDefaultAppAssociationBatchResultPtr& result);
    void openApplicationSupportDirectory();
    void openCachesDirectory();
    void openManagedPlaylistsDirectory();
    // The name the confirmation gives the program.
    static std::string applicationNameForAlerts();

    bool defaultAudioAssociationInProgress() const { return m_defaultAudioAssociationInProgress; }
    QLineEdit* defaultLaunchVolumeField() const { return m_defaultLaunchVolumeField; }
    QCheckBox* rememberLastVolumeCheckbox() const { return m_rememberLastVolumeCheckbox; }
    QComboBox* rewindSeekSecondsPopupButton() const { return m_rewindSeekSecondsPopupButton; }
    QComboBox* forwardSeekSecondsPopupButton() const { return m_forwardSeekSecondsPopupButton; }
    QComboBox* trackPlaybackActivationPopupButton() const { return m_trackPlaybackActivationPopupButton; }
    QComboBox* languagePopupButton() const { return m_languagePopupButton; }
    QPushButton* defaultAudioAssociationButton() const { return m_defaultAudioAssociationButton; }

protected:
    void observePreferenceNotifications() override;

private:
    QWidget* mv_popupRow(const std::string& title, QWidget* control);
    void mv_openFolder(const MVURL& folder, bool excludeFromBackup);
    // Opens with the opener; a failure is told in an alert.
    void mv_open(const MVURL& url);

    MVURLOpener m_urlOpener;
    MVSettingsDefaultOpener m_defaultOpener;
    bool m_defaultAudioAssociationInProgress = false;
    QPointer<QLineEdit> m_defaultLaunchVolumeField;
    QPointer<QCheckBox> m_rememberLastVolumeCheckbox;
    QPointer<QComboBox> m_rewindSeekSecondsPopupButton;
    QPointer<QComboBox> m_forwardSeekSecondsPopupButton;
    QPointer<QComboBox> m_trackPlaybackActivationPopupButton;
    QPointer<QComboBox> m_languagePopupButton;
    QPointer<QPushButton> m_defaultAudioAssociationButton;
};
