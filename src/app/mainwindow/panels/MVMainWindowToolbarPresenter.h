#pragma once

// The control panel's toolbar: the ten slots of the stored toolbar assignment, each a tile with
// an image button whose visibility, enabling, command, texts, symbol and tint follow the
// features behind it. The buttons are made anew when the stored assignment changes and
// refreshed when it, the language, the theme mode or the accent changes, and whenever the
// window asks. What a slot's command does belongs to others: the presenter asks for it through
// its signals (the video window's command goes to the video presenter). GUI thread only; the
// host, the video and hover help presenters and the window outlive it.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class MVControlPanelUtilityGridView;
class MVMainWindowHoverHelpPresenter;
class MVMainWindowVideoPresenter;
class MVToolbarButton;
class MVTuningForkPlaybackState;
struct MVMainWindowAppearanceState;

class MVMainWindowToolbarPresenter : public QObject {
    Q_OBJECT

public:
    // `window` decides the neutral tint of a new button (light or dark palette).
    MVMainWindowToolbarPresenter(MVMainWindowVideoPresenter& video, MVMainWindowHoverHelpPresenter& hoverHelp,
        QWidget* window, QObject* parent = nullptr);
    ~MVMainWindowToolbarPresenter() override;

    // Makes the ten slot buttons anew when the stored slot list differs from the one they were
    // made for or they are not ten; the grid, once given, shows the new ones.
    void rebuildToolbarButtonsIfNeeded();
    // The grid takes the buttons, and from then on the presenter follows the stored assignment,
    // the language, the theme mode and the accent.
    void setToolbarButtonsView(MVControlPanelUtilityGridView* grid);
    QWidget* toolbarButtonsView() const;
    // Every button from its slot's identifier and the features' present state.
    void refreshToolbarButtons();
    // The states the ZUNO Mode and tuning fork slots show, read from their owners: the window's
    // appearance and the tone's player (none: off).
    void setAppearanceState(const MVMainWindowAppearanceState* appearance) { m_appearance = appearance; }
    void setTuningForkState(const MVTuningForkPlaybackState* tuningFork) { m_tuningFork = tuningFork; }

    // The ten slot buttons in slot order (empty before they are first made).
    std::vector<MVToolbarButton*> toolbarButtons() const;
    const std::vector<std::string>& toolbarSlotIdentifiers() const { return m_toolbarSlotIdentifiers; }
    bool toolbarButtonHasAction(size_t index) const;
    // The slot's command; empty for "none" and unknown identifiers.
    std::function<void()> toolbarActionForIdentifier(const std::string& identifier);

    std::string tuningForkButtonHelpText() const;
    std::string zunoModeButtonHelpText() const;

signals:
    // The slot buttons were made anew (the old ones are gone).
    void toolbarButtonsDidRebuild();
    // A slot's command, for whoever does it.
    void zunoModeToggleRequested();
    void tuningForkToggleRequested();
    void multichannelMatrixSettingsRequested();
    void appearanceModeCycleRequested();
    void settingsWindowRequested();

private:
    MVToolbarButton* mv_toolbarButtonForSlotIndex(size_t index);
    void mv_observeToolbarConfiguration();
    bool mv_windowIsDark() const;

    const MVMainWindowAppearanceState* m_appearance = nullptr;
    const MVTuningForkPlaybackState* m_tuningFork = nullptr;
    MVMainWindowVideoPresenter& m_video;
    MVMainWindowHoverHelpPresenter& m_hoverHelp;
    QPointer<QWidget> m_window;
    QPointer<MVControlPanelUtilityGridView> m_toolbarButtonsView;
    std::vector<QPointer<MVToolbarButton>> m_toolbarButtons;
    std::vector<std::function<void()>> m_toolbarActions;
    std::vector<std::string> m_toolbarSlotIdentifiers;
    std::vector<QMetaObject::Connection> m_toolbarConnections;
};
