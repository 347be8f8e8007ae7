#pragma once

// The View page: appearance presets, the theme mode and text tone, the materials and the
// shadow, the accent and solid colours, the startup window layout, the waveform's channel
// layout, the track columns and the toolbar slots. Owns its controls; reaches the main window
// through its layout commands and the track table through its column preferences (both handed
// over by the application). Takes dropped appearance presets. GUI thread only.

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "services/MVThemeManager.h"
#include "ui/settings/MVSettingsPageController.h"
#include "ui/settings/MVSettingsViewPage.h"

class MVAccentSlider;
class MVSettingsColorWell;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

class MVSettingsViewPageController : public MVSettingsPageController {
    Q_OBJECT

public:
    MVSettingsViewPageController(
        MVSettingsPageHost& host, std::shared_ptr<MVSettingsTrackColumnPreferences> trackColumns);

    QWidget* buildView() override;
    bool acceptsDroppedFileURL(const MVURL& url) const override;
    void applyDroppedFileURL(const MVURL& url) override;

    const MVSettingsViewPageControls& controls() const { return m_view; }
    // The application hands these over once its main window exists.
    void setMainWindowLayoutCommands(MVSettingsMainWindowLayoutCommands commands);
    void setTrackColumnPreferences(std::shared_ptr<MVSettingsTrackColumnPreferences> preferences);

    void syncAppearanceControls();
    void syncCustomTextToneControls();
    void syncWindowMaterialOpacityControls();
    void syncFloatingBlockMaterialOpacityControls();
    void syncFloatingBlockShadowDepthControls();
    void syncStartupWindowLayoutControls();
    void syncWaveformChannelLayoutControls();
    void syncAccentColorControls();
    void syncMaterialColorControls();
    void customTextToneSelectionChanged(QComboBox* popup);
    void windowMaterialOpacitySliderChanged(MVAccentSlider* slider);
    void floatingBlockMaterialOpacitySliderChanged(MVAccentSlider* slider);
    void floatingBlockShadowDepthSliderChanged(MVAccentSlider* slider);
    void saveCurrentWindowLayoutAsStartupDefault();
    void restoreSystemDefaultWindowLayoutConfirmed();
    void waveformChannelLayoutSelectionChanged(QComboBox* popup);
    void accentHexFieldCommitted(QLineEdit* field);
    void backgroundSolidHexFieldCommitted(QLineEdit* field);
    bool applyAppearancePresetFromURL(const MVURL& url, bool showSuccessAlert);

    void syncTrackColumnPreferenceControls();
    void moveTrackColumnPreferenceWithButton(QPushButton* button, int64_t delta);
    void moveTrackColumnPreferenceUp(QPushButton* button);
    void syncToolbarPreferenceControls();
    // The function menu of a slot (items carry {"slotIndex", "identifier"}); none for a bad slot.
    std::unique_ptr<QMenu> toolbarSlotMenuForButton(QPushButton* button);
    void toolbarSlotMenuItemSelected(QAction* item);

protected:
    void observePreferenceNotifications() override;

private:
    // The page's own handlers and steps.
    void appearanceModeSelectionChanged(QComboBox* popup);
    void restoreLastWindowLayoutCheckboxChanged(QCheckBox* checkbox);
    void accentColorChanged(MVSettingsColorWell* well);
    void resetAccentColorConfirmed();
    void backgroundSolidColorChanged(MVSettingsColorWell* well);
    void resetBackgroundSolidColorConfirmed();
    void floatingBlockSolidColorChanged(MVSettingsColorWell* well);
    void floatingBlockSolidHexFieldCommitted(QLineEdit* field);
    void resetFloatingBlockSolidColorConfirmed();
    void importAppearancePreset();
    void applyDefaultAppearancePreset();
    void exportAppearancePreset();
    std::vector<std::string> effectiveTrackColumnSettingsOrder() const;
    void rebuildTrackColumnPreferenceRowsIfNeeded();
    void trackColumnVisibilityCheckboxChanged(QCheckBox* checkbox);
    void moveTrackColumnPreferenceDown(QPushButton* button);
    void resetTrackColumnsConfirmed();
    void toolbarSlotButtonClicked(QPushButton* button);

    QWidget* mv_colorRow(const std::string& title, const std::string& placeholder, QPointer<MVSettingsColorWell>& well,
        QPointer<QLineEdit>& field, QPointer<QPushButton>& reset,
        void (MVSettingsViewPageController::*wellAction)(MVSettingsColorWell*),
        void (MVSettingsViewPageController::*fieldAction)(QLineEdit*),
        void (MVSettingsViewPageController::*resetAction)());
    QWidget* mv_sliderRow(const std::string& title, double maximum, QPointer<MVAccentSlider>& slider,
        QPointer<QLabel>& label, void (MVSettingsViewPageController::*action)(MVAccentSlider*));
    bool mv_confirmRestore(const std::string& message, const std::string& informativeText);
    MVThemeAppearance mv_currentThemeAppearance() const;
    void mv_trackColumnsBlock(std::vector<QWidget*>& rows);
    QWidget* mv_toolbarGrid();

    MVSettingsViewPageControls m_view;
    MVSettingsMainWindowLayoutCommands m_mainWindowLayout;
    std::shared_ptr<MVSettingsTrackColumnPreferences> m_trackColumns;
};
