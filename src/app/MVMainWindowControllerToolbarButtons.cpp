// The tuning fork and the control panel's toolbar buttons: the ten slots of the stored toolbar
// assignment, each a tile with an image button whose visibility, enabling, action, texts,
// symbol and tint follow the features behind it, refreshed on every full interface refresh,
// every player report and every change of the assignment, language, theme mode or accent.

#include <QPointer>

#include "app/MVMainWindowController.h"
#include "app/MVMainWindowPlaybackCommands.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVHoverHelpTracker.h"
#include "ui/controls/MVSymbolContrast.h"
#include "ui/controls/MVSymbolImages.h"
#include "ui/controls/MVToolbarButton.h"
#include "ui/controls/MVTuningFork.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVDrawnSymbolGlyphs.h"
#include "ui/panels/MVUtilityButtonsGridSlotView.h"
#include "ui/settings/MVSettingsWindowController.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace {

// The tint is chosen against the tile the symbol sits on, which follows the theme (a Custom
// theme's light tiles, a Dark theme's dark ones), not against the window's palette.
QColor toolbarTintOnItsTile(QWidget* button, const QColor& preferred)
{
    // The button itself is tested first, then each parent in turn, so the nearest enclosing tile
    // wins; the pointer stays null when there is none.
    const MVUtilityButtonsGridSlotView* tile = nullptr;
    for (QWidget* view = button; view != nullptr && tile == nullptr; view = view->parentWidget()) {
        tile = qobject_cast<const MVUtilityButtonsGridSlotView*>(view);
    }
    // Without a tile there is no face to measure against, so the preferred colour goes back
    // unchanged.
    if (tile == nullptr) {
        return preferred;
    }
    const bool dark = tile->appearanceIsDark();
    const MVThemeColor panel = MVThemeManager::sharedManager().panelSolidBackgroundColorForAppearance(
        dark ? MVThemeAppearance::Dark : MVThemeAppearance::Light);
    const MVUtilitySlotColors colors = MVComputeUtilitySlotColors(dark, panel, MVStoredWindowMaterialOpacity());
    // The halfway mix of the two gradient colours stands for the whole face; if the mix yields no
    // value, the panel colour takes its place.
    QColor face = MVQColor(MVControlUtilityMixColor(colors.gradientStart, colors.gradientEnd, 0.5).value_or(panel));
    // The contrast is worked out against an opaque colour, whatever alpha the mix carried.
    face.setAlphaF(1.0f);
    return MVSymbolTintWithContrast(preferred, face);
}

} // namespace

// ---- Tuning fork ----

bool MVMainWindowController::isTuningForkPlaybackURL(const std::optional<MVURL>& url) const
{
    // A resolver, once set, decides alone. Both URLs must be present to match, so a player with
    // nothing loaded never counts as the tuning fork, even if the resolver finds no tone.
    if (m_tuningForkAudioURLResolver) {
        const std::optional<MVURL> tone = m_tuningForkAudioURLResolver();
        return url && tone && *url == *tone;
    }
    return MVTuningForkURLMatchesURL(url);
}

// Looks at the player's URL and not at its state: a tone that has stopped still counts as loaded
// while the player keeps its URL.
bool MVMainWindowController::isTuningForkPlaybackLoaded() const
{
    return m_player && isTuningForkPlaybackURL(m_player->currentURL());
}

// The loaded check comes first because it is false for a null player, which keeps the state call
// after it from dereferencing one.
bool MVMainWindowController::isTuningForkPlaybackActive() const
{
    return isTuningForkPlaybackLoaded() && MVTuningForkPlayerStateCanStop(m_player->state());
}

// An active tone is stopped; otherwise the tone is opened, and playback starts only in the
// completion of that open. Both paths end in an interface refresh on the main queue, because the
// fork button's text and tint follow the player's state.
void MVMainWindowController::toggleTuningForkPlayback()
{
    if (m_preparingForTermination || !m_player) {
        return;
    }
    QPointer<MVMainWindowController> weak(this);
    if (isTuningForkPlaybackActive()) {
        // The outer callback only passes the weak pointer on; it is tested and used on the main
        // queue, where the controller lives.
        m_player->stopAsync([weak] {
            MVRunOnMainQueue([weak] {
                if (weak && !weak->m_preparingForTermination) {
                    weak->refreshInterface();
                }
            });
        });
        return;
    }
    // The same choice of source as in isTuningForkPlaybackURL, so the file opened here is the one
    // recognised as the tone afterwards.
    const std::optional<MVURL> url
        = m_tuningForkAudioURLResolver ? m_tuningForkAudioURLResolver() : MVTuningForkAudioURL();
    // Checked before anything is changed: with no usable file, the current track keeps its
    // identity and the player is left alone.
    if (!url || !url->isFileURL()) {
        showError(MVLocalizedPair("找不到内置音叉音频。", "The bundled tuning fork audio file could not be found."));
        return;
    }
    stopWaveformLiveScrubPreview();
    clearCurrentPlaybackIdentity();
    // The completion runs after this method has returned, so it captures its own copy of the URL.
    const MVURL location = *url;
    m_player->openURLAsync(location, MVAudioNoSelectedChannelIndex, std::nullopt,
        [weak, location](bool ok, const std::optional<MVError>& error) {
            MVRunOnMainQueue([weak, location, ok, error] {
                // Time has passed since the open was requested; the controller may be gone or the
                // application may be quitting.
                if (!weak || weak->m_preparingForTermination) {
                    return;
                }
                MVMainWindowController& controller = *weak;
                if (!ok) {
                    // The sentence is shown alone when the player gives no error; otherwise it is
                    // handed over together with that error to build the message.
                    const std::string sentence
                        = MVLocalizedPair("无法播放内置音叉音频。", "Unable to play the bundled tuning fork audio.");
                    controller.showError(
                        error ? MVSystemErrorForUser(*error, sentence).localizedDescription : sentence);
                    controller.refreshInterface();
                    return;
                }
                // The session gets its item before play() is called. The duration is read here
                // because it belongs to the tone only once the open has succeeded.
                controller.playbackSession().playDetached(
                    MVTuningForkPlaybackItem(location, controller.m_player->duration()), std::string(), MVNotFound);
                controller.requestWaveformForURL(location, MVAudioNoSelectedChannelIndex);
                controller.m_player->play();
                // The refreshes come after play(), so they read the state that call has left.
                controller.refreshSelections();
                controller.refreshInterface();
            });
        });
}

// Follows the active state, not the loaded one, so a stopped tone that is still loaded gives the
// text for an inactive fork.
std::string MVMainWindowController::tuningForkButtonHelpText() const
{
    return MVTuningForkButtonHelpText(isTuningForkPlaybackActive());
}

// ---- ZUNO Mode, video window, appearance and settings as the toolbar reaches them ----

std::string MVMainWindowController::zunoModeButtonHelpText() const
{
    return MVZUNOModeButtonHelpText(m_appearance.zunoModeEnabled);
}

int64_t MVMainWindowController::interfaceThemeMode() const
{
    return MVStoredInterfaceThemeMode();
}

void MVMainWindowController::setSettingsWindowPresenter(std::function<void(bool)> presenter)
{
    m_settingsWindowPresenter = std::move(presenter);
}

void MVMainWindowController::mv_presentSettingsWindow(bool audioPage)
{
    if (m_preparingForTermination) {
        return;
    }
    // A presenter handed over by setSettingsWindowPresenter takes precedence, even if the
    // controller has already made a window of its own.
    if (m_settingsWindowPresenter) {
        m_settingsWindowPresenter(audioPage);
        return;
    }
    // Until the application hands over its own settings window, the controller keeps one.
    if (!m_ownSettingsWindow) {
        m_ownSettingsWindow = std::make_unique<MVSettingsWindowController>();
    }
    if (audioPage) {
        m_ownSettingsWindow->showWindowAndActivateSelectingAudioPage();
    } else {
        m_ownSettingsWindow->showWindowAndActivate();
    }
}

// ---- Toolbar buttons ----

std::function<void()> MVMainWindowController::toolbarActionForIdentifier(const std::string& identifier)
{
    QPointer<MVMainWindowController> weak(this);
    // Turns a member function into a plain callable that does nothing once the controller is gone,
    // so a stored or copied action cannot reach a destroyed object.
    const auto bind = [weak](void (MVMainWindowController::*action)()) {
        return std::function<void()>([weak, action] {
            if (weak) {
                (weak.data()->*action)();
            }
        });
    };
    if (identifier == MVToolbarItemIdentifierZUNOMode) {
        return bind(&MVMainWindowController::toggleZUNOMode);
    }
    if (identifier == MVToolbarItemIdentifierVideoWindow) {
        // This command goes straight to the video presenter, so it is that object's lifetime the
        // action has to watch.
        QPointer<MVMainWindowVideoPresenter> video(m_video.get());
        return [video] {
            if (video) {
                video->toggleVideoWindowVisibility();
            }
        };
    }
    if (identifier == MVToolbarItemIdentifierTuningFork) {
        return bind(&MVMainWindowController::toggleTuningForkPlayback);
    }
    if (identifier == MVToolbarItemIdentifierMatrixRouting) {
        return bind(&MVMainWindowController::openMultichannelMatrixSettings);
    }
    if (identifier == MVToolbarItemIdentifierAppearanceMode) {
        return bind(&MVMainWindowController::cycleAppearanceMode);
    }
    if (identifier == MVToolbarItemIdentifierSettings) {
        return bind(&MVMainWindowController::openSettingsWindow);
    }
    // An empty function means that no command exists for the identifier; refreshToolbarButtons
    // passes this fact on when it asks for the slot's presentation.
    return {};
}

// Qt sets a QPointer to null when its button is destroyed, so such entries are skipped and callers
// receive no null pointers.
std::vector<MVToolbarButton*> MVMainWindowController::toolbarButtons() const
{
    std::vector<MVToolbarButton*> buttons;
    for (const auto& button : m_toolbarButtons) {
        if (button) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

MVToolbarButton* MVMainWindowController::mv_toolbarButtonForSlotIndex(size_t index)
{
    // Neutral and hidden until the toolbar refresh gives it its slot's symbol and command.
    auto* button = new MVToolbarButton();
    button->setObjectName(QString::fromStdString("toolbar-slot-" + std::to_string(index)));
    button->setSymbolImage(MVResolveCompatibleSymbolImage("circle", "", nullptr, true, 0, 0));
    button->setAccessibilityTexts(std::string());
    // Lightness runs from 0 to 255, so a window background of 40 counts as dark and one of 240 as
    // light. Without a window, light is assumed.
    const bool dark = window() != nullptr && window()->palette().color(QPalette::Window).lightness() < 128;
    button->setContentTintColor(MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(dark)));
    button->hide();
    QPointer<MVMainWindowController> weak(this);
    // The handler captures the slot's index, not its command: a refresh can replace the action
    // behind the button without reconnecting the signal. The bounds check covers the time after a
    // rebuild, when the actions list is empty.
    connect(button, &QAbstractButton::clicked, this, [weak, index] {
        if (!weak || index >= weak->m_toolbarActions.size() || !weak->m_toolbarActions[index]) {
            return;
        }
        // The action may rebuild the actions list; run a copy.
        const std::function<void()> action = weak->m_toolbarActions[index];
        action();
    });
    return button;
}

// Keeps the buttons if the stored assignment is unchanged and every slot still has a live button.
// If one of ten was destroyed, the list still has 10 entries but only 9 are live, so all are
// rebuilt. New buttons start hidden and without commands, so refreshToolbarButtons has to run
// afterwards.
void MVMainWindowController::rebuildToolbarButtonsIfNeeded()
{
    const std::vector<std::string> identifiers = MVStoredToolbarSlotIdentifiers();
    size_t live = 0;
    for (const auto& button : m_toolbarButtons) {
        live += button ? 1 : 0;
    }
    if (identifiers == m_toolbarSlotIdentifiers && m_toolbarButtons.size() == MVToolbarSlotCount
        && live == MVToolbarSlotCount) {
        return;
    }
    m_toolbarSlotIdentifiers = identifiers;
    // The old buttons are set aside and deleted only after the grid has received the new ones.
    std::vector<QPointer<MVToolbarButton>> old = std::move(m_toolbarButtons);
    m_toolbarButtons.clear();
    m_toolbarActions.clear();
    std::vector<QAbstractButton*> buttons;
    for (size_t index = 0; index < MVToolbarSlotCount; ++index) {
        MVToolbarButton* button = mv_toolbarButtonForSlotIndex(index);
        m_toolbarButtons.emplace_back(button);
        buttons.push_back(button);
    }
    ++m_toolbarButtonBuildCount;
    if (auto* grid = qobject_cast<MVControlPanelUtilityGridView*>(m_toolbarButtonsView.data())) {
        grid->setButtons(buttons);
    }
    for (const auto& button : old) {
        if (button) {
            // A button going from under the pointer gives the status line back at once.
            setHoverHelpText(button, std::nullopt);
            delete button.data();
        }
    }
}

void MVMainWindowController::mv_observeToolbarConfiguration()
{
    // Registers once; a second call would otherwise make every notification refresh the toolbar
    // twice.
    if (!m_toolbarObservations.empty()) {
        return;
    }
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    for (const std::string* name : {&MVToolbarConfigurationDidChangeNotification, &MVAppLanguageDidChangeNotification,
             &MVInterfaceThemeModeDidChangeNotification, &MVAccentThemeDidChangeNotification}) {
        QPointer<MVMainWindowController> weak(this);
        // The loop runs over the addresses of the name constants, so comparing pointers is enough
        // to tell which one this is.
        const bool configuration = name == &MVToolbarConfigurationDidChangeNotification;
        m_toolbarObservations.emplace_back(
            center, center.addObserver(*name, [weak, configuration](const MVNotification&) {
                // The work moves to the main queue because it touches widgets, and the controller
                // is tested there, just before use.
                MVRunOnMainQueue([weak, configuration] {
                    if (!weak) {
                        return;
                    }
                    // The rebuild has to come before the refresh, which gives new buttons their
                    // symbols and commands. The other three notifications change only how existing
                    // buttons look or read.
                    if (configuration) {
                        weak->rebuildToolbarButtonsIfNeeded();
                    }
                    weak->refreshToolbarButtons();
                });
            }));
    }
}

void MVMainWindowController::refreshToolbarButtons()
{
    const std::vector<MVToolbarButton*> buttons = toolbarButtons();
    if (buttons.empty()) {
        return;
    }
    const std::vector<std::string> identifiers = MVStoredToolbarSlotIdentifiers();
    // Recorded because this pass applies the assignment to the existing buttons; a later
    // rebuildToolbarButtonsIfNeeded then finds no difference and keeps them.
    m_toolbarSlotIdentifiers = identifiers;
    const QColor accent = MVQColor(MVThemeManager::sharedManager().accentColor());
    const bool dark = window() != nullptr && window()->palette().color(QPalette::Window).lightness() < 128;
    const QColor secondary = MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(dark));

    // Feature states are read once per pass, so all slots are presented from the same snapshot.
    MVToolbarFeatureState state;
    state.zunoModeEnabled = m_appearance.zunoModeEnabled;
    state.videoWindowVisible = m_video->isVideoWindowVisible();
    state.canToggleVideoWindowVisibility = m_video->canToggleVideoWindowVisibility();
    state.tuningForkActive = isTuningForkPlaybackActive();
    state.tuningForkAvailable = MVTuningForkAudioURL().has_value();
    state.interfaceThemeMode = interfaceThemeMode();

    // The list gets one empty action per button before the loop, so its indexes match those the
    // click handlers check.
    m_toolbarActions.assign(buttons.size(), {});
    for (size_t index = 0; index < buttons.size(); ++index) {
        MVToolbarButton* button = buttons[index];
        // A stored assignment shorter than the row leaves the remaining buttons empty: with 8
        // identifiers, the button at index 8 gets the None identifier.
        const std::string identifier = index < identifiers.size() ? identifiers[index] : MVToolbarItemIdentifierNone;
        std::function<void()> action = toolbarActionForIdentifier(identifier);
        const MVToolbarSlotPresentation slot
            = MVToolbarSlotPresentationForIdentifier(identifier, static_cast<bool>(action), state);
        // An empty slot keeps its tile, with no button on it.
        button->setHidden(slot.hidden);
        button->setEnabled(slot.enabled);
        // A slot that is not actionable stores an empty function even if a command exists, so a
        // click does nothing and toolbarButtonHasAction reports false.
        m_toolbarActions[index] = slot.actionable ? std::move(action) : std::function<void()>();
        button->setAccessibilityTexts(slot.text);
        setHoverHelpText(button, slot.actionable ? std::optional<std::string>(slot.text) : std::nullopt);
        // The image is drawn again only when its symbol, text or pixel density changed.
        QString imageKey;
        // The key joins its parts with line breaks: symbol "gear", text "Settings" and ratio 2
        // give gear, Settings and 2 on three lines. A slot that is not actionable has an empty
        // key, which equals the unset property of a new button, so that button keeps its first
        // image.
        if (slot.actionable) {
            imageKey = QString::fromStdString(slot.symbolName + "\n" + slot.text)
                + QStringLiteral("\n%1").arg(button->devicePixelRatioF());
        }
        if (button->property("mvToolbarImageKey").toString() != imageKey) {
            button->setProperty("mvToolbarImageKey", imageKey);
            button->setSymbolImage(slot.actionable
                    ? MVConfiguredUtilityControlPanelSymbolImage(slot.symbolName, slot.text,
                        &MVUtilityControlPanelSemiboldSymbolConfiguration(), button->devicePixelRatioF())
                    : MVSymbolImage());
        }
        // Set on every pass, since accent and theme can change while the image key stays the same.
        // Only a slot that is both actionable and active gets the accent.
        button->setContentTintColor(toolbarTintOnItsTile(button, slot.actionable && slot.active ? accent : secondary));
    }
}

bool MVMainWindowController::toolbarButtonHasAction(size_t index) const
{
    return index < m_toolbarActions.size() && static_cast<bool>(m_toolbarActions[index]);
}

// The hooks hold weak pointers, so one called after the controller is gone does nothing or returns
// an empty or false value.
void MVMainWindowController::mv_installToolbarAndHoverHelpRefreshHooks()
{
    QPointer<MVMainWindowController> weak(this);
    m_refreshHooks.activeHoverHelpText
        = [weak] { return weak ? weak->activeHoverHelpText().value_or(std::string()) : std::string(); };
    m_refreshHooks.setHoverHelpText = [weak](QWidget* view, const std::string& text) {
        if (weak) {
            weak->setHoverHelpText(view, text);
        }
    };
    m_refreshHooks.refreshToolbarButtons = [weak] {
        if (weak) {
            weak->refreshToolbarButtons();
        }
    };
    // Uses the loaded check, so the tone still counts as the current playback after it has
    // stopped, for as long as the player keeps its URL.
    m_refreshHooks.currentPlaybackIsTuningFork = [weak] { return weak && weak->isTuningForkPlaybackLoaded(); };
}
