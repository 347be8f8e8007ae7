/*
 * Builds a fixed number of toolbar buttons and gives each the symbol, text, tint and command of
 * its stored slot identifier. A button starts hidden and without a command; the refresh fills it
 * in from the preferences and from the video, appearance and tuning fork states. Clicks go through
 * a list of actions that shares the slot index with the buttons, so a refresh can change a command
 * without reconnecting anything. Commands leave as signals, except the video window's, which is
 * toggled directly. Handing over the grid also starts the listening for configuration, language,
 * theme and accent changes.
 */
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerState.h"
#include "app/mainwindow/playback/MVTuningForkPlaybackState.h"

#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/controls/MVQColor.h"
#include "ui/controls/MVSymbolContrast.h"
#include "ui/controls/MVSymbolImages.h"
#include "ui/controls/MVToolbarButton.h"
#include "ui/controls/MVTuningFork.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVDrawnSymbolGlyphs.h"
#include "ui/panels/MVUtilityButtonsGridSlotView.h"

namespace {

// The tint is chosen against the tile the symbol sits on, which follows the theme (a Custom
// theme's light tiles, a Dark theme's dark ones), not against the window's palette.
QColor toolbarTintOnItsTile(QWidget* button, const QColor& preferred)
{
    const MVUtilityButtonsGridSlotView* tile = nullptr;
    // The walk starts at the button itself and stops at the nearest enclosing tile. A button not
    // yet placed in the grid finds none and keeps the preferred colour.
    for (QWidget* view = button; view != nullptr && tile == nullptr; view = view->parentWidget()) {
        tile = qobject_cast<const MVUtilityButtonsGridSlotView*>(view);
    }
    if (tile == nullptr) {
        return preferred;
    }
    const bool dark = tile->appearanceIsDark();
    const MVThemeColor panel = MVThemeManager::sharedManager().panelSolidBackgroundColorForAppearance(
        dark ? MVThemeAppearance::Dark : MVThemeAppearance::Light);
    const MVUtilitySlotColors colors = MVComputeUtilitySlotColors(dark, panel, MVStoredWindowMaterialOpacity());
    // The tile is painted as a gradient, so the colour halfway between its two ends stands for the
    // whole face; if the mix yields nothing, the panel colour does.
    QColor face = MVQColor(MVControlUtilityMixColor(colors.gradientStart, colors.gradientEnd, 0.5).value_or(panel));
    // The stored opacity goes into the slot colours, so the face is made opaque before the tint is
    // chosen against it.
    face.setAlphaF(1.0f);
    return MVSymbolTintWithContrast(preferred, face);
}

} // namespace

MVMainWindowToolbarPresenter::MVMainWindowToolbarPresenter(
    MVMainWindowVideoPresenter& video, MVMainWindowHoverHelpPresenter& hoverHelp, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_video(video)
    , m_hoverHelp(hoverHelp)
    , m_window(window)
{
    // Showing or hiding the video window changes what its slot displays, not which slots exist, so
    // a refresh without a rebuild is enough.
    connect(&m_video, &MVMainWindowVideoPresenter::videoWindowVisibilityDidChange, this,
        &MVMainWindowToolbarPresenter::refreshToolbarButtons);
}

MVMainWindowToolbarPresenter::~MVMainWindowToolbarPresenter()
{
    // Buttons that never reached the grid have no parent to take them.
    for (const auto& button : m_toolbarButtons) {
        // The guarded pointer is null for a button already destroyed along with its parent, so
        // nothing is deleted twice.
        if (button && button->parent() == nullptr) {
            delete button.data();
        }
    }
}

bool MVMainWindowToolbarPresenter::mv_windowIsDark() const
{
    // Lightness runs from 0 to 255 and is split in the middle: 127 is dark, 128 is light. Without
    // a window the answer is light.
    return m_window != nullptr && m_window->palette().color(QPalette::Window).lightness() < 128;
}

std::string MVMainWindowToolbarPresenter::tuningForkButtonHelpText() const
{
    return MVTuningForkButtonHelpText(m_tuningFork != nullptr && m_tuningFork->isTuningForkPlaybackActive());
}

std::string MVMainWindowToolbarPresenter::zunoModeButtonHelpText() const
{
    return MVZUNOModeButtonHelpText(m_appearance != nullptr && m_appearance->zunoModeEnabled);
}

std::function<void()> MVMainWindowToolbarPresenter::toolbarActionForIdentifier(const std::string& identifier)
{
    // The returned function can be copied and kept beyond this presenter's life; the guarded
    // pointer then turns the call into nothing.
    QPointer<MVMainWindowToolbarPresenter> weak(this);
    const auto request = [weak](void (MVMainWindowToolbarPresenter::*signal)()) {
        return std::function<void()>([weak, signal] {
            if (weak) {
                emit(weak.data()->*signal)();
            }
        });
    };
    if (identifier == MVToolbarItemIdentifierZUNOMode) {
        return request(&MVMainWindowToolbarPresenter::zunoModeToggleRequested);
    }
    if (identifier == MVToolbarItemIdentifierVideoWindow) {
        // This command needs only the video presenter, so it guards that object instead of this
        // one.
        QPointer<MVMainWindowVideoPresenter> video(&m_video);
        return [video] {
            if (video) {
                video->toggleVideoWindowVisibility();
            }
        };
    }
    if (identifier == MVToolbarItemIdentifierTuningFork) {
        return request(&MVMainWindowToolbarPresenter::tuningForkToggleRequested);
    }
    if (identifier == MVToolbarItemIdentifierMatrixRouting) {
        return request(&MVMainWindowToolbarPresenter::multichannelMatrixSettingsRequested);
    }
    if (identifier == MVToolbarItemIdentifierAppearanceMode) {
        return request(&MVMainWindowToolbarPresenter::appearanceModeCycleRequested);
    }
    if (identifier == MVToolbarItemIdentifierSettings) {
        return request(&MVMainWindowToolbarPresenter::settingsWindowRequested);
    }
    // An identifier that matches no command gives an empty function; the refresh passes that
    // emptiness on when it works out how the slot is presented.
    return {};
}

std::vector<MVToolbarButton*> MVMainWindowToolbarPresenter::toolbarButtons() const
{
    std::vector<MVToolbarButton*> buttons;
    for (const auto& button : m_toolbarButtons) {
        if (button) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

bool MVMainWindowToolbarPresenter::toolbarButtonHasAction(size_t index) const
{
    // False both for an index past the list and for a slot whose command is empty.
    return index < m_toolbarActions.size() && static_cast<bool>(m_toolbarActions[index]);
}

QWidget* MVMainWindowToolbarPresenter::toolbarButtonsView() const
{
    return m_toolbarButtonsView;
}

MVToolbarButton* MVMainWindowToolbarPresenter::mv_toolbarButtonForSlotIndex(size_t index)
{
    // Neutral and hidden until the toolbar refresh gives it its slot's symbol and command.
    auto* button = new MVToolbarButton();
    button->setObjectName(QString::fromStdString("toolbar-slot-" + std::to_string(index)));
    button->setSymbolImage(MVResolveCompatibleSymbolImage("circle", "", nullptr, true, 0, 0));
    button->setAccessibilityTexts(std::string());
    button->setContentTintColor(
        MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(mv_windowIsDark())));
    button->hide();
    // The connection captures the index, not the command, so a click runs whatever the latest
    // refresh stored there. Between a rebuild and the next refresh the list is empty and a click
    // does nothing.
    connect(button, &QAbstractButton::clicked, this, [this, index] {
        if (index >= m_toolbarActions.size() || !m_toolbarActions[index]) {
            return;
        }
        // The action may rebuild the actions list; run a copy.
        const std::function<void()> action = m_toolbarActions[index];
        action();
    });
    return button;
}

void MVMainWindowToolbarPresenter::rebuildToolbarButtonsIfNeeded()
{
    const std::vector<std::string> identifiers = MVStoredToolbarSlotIdentifiers();
    // The list keeps its length when buttons are destroyed elsewhere, for instance with their
    // grid; only the guarded pointers turn null. Counting the live ones catches that: with one
    // button gone, the size still matches but the live count is one short, and the set is rebuilt.
    size_t live = 0;
    for (const auto& button : m_toolbarButtons) {
        live += button ? 1 : 0;
    }
    if (identifiers == m_toolbarSlotIdentifiers && m_toolbarButtons.size() == MVToolbarSlotCount
        && live == MVToolbarSlotCount) {
        return;
    }
    m_toolbarSlotIdentifiers = identifiers;
    // The old buttons are set aside, not deleted yet, so that the grid receives the new set before
    // they go.
    std::vector<QPointer<MVToolbarButton>> old = std::move(m_toolbarButtons);
    m_toolbarButtons.clear();
    m_toolbarActions.clear();
    std::vector<QAbstractButton*> buttons;
    for (size_t index = 0; index < MVToolbarSlotCount; ++index) {
        MVToolbarButton* button = mv_toolbarButtonForSlotIndex(index);
        m_toolbarButtons.emplace_back(button);
        buttons.push_back(button);
    }
    if (m_toolbarButtonsView) {
        m_toolbarButtonsView->setButtons(buttons);
    }
    for (const auto& button : old) {
        if (button) {
            // A button going from under the pointer gives the status line back at once.
            m_hoverHelp.setHoverHelpText(button, std::nullopt);
            delete button.data();
        }
    }
    // At this point the new buttons are still hidden and have no commands; a refresh has to
    // follow.
    emit toolbarButtonsDidRebuild();
}

void MVMainWindowToolbarPresenter::setToolbarButtonsView(MVControlPanelUtilityGridView* grid)
{
    m_toolbarButtonsView = grid;
    // Buttons built before the grid existed are placed now. A null grid is accepted and still
    // starts the observation below.
    if (grid != nullptr) {
        std::vector<QAbstractButton*> buttons;
        for (MVToolbarButton* button : toolbarButtons()) {
            buttons.push_back(button);
        }
        grid->setButtons(buttons);
    }
    mv_observeToolbarConfiguration();
}

void MVMainWindowToolbarPresenter::mv_observeToolbarConfiguration()
{
    // Connected once only: the grid may be handed over again, and a second set of connections
    // would run each refresh twice.
    if (!m_toolbarConnections.empty()) {
        return;
    }
    for (const std::string* name : {&MVToolbarConfigurationDidChangeNotification, &MVAppLanguageDidChangeNotification,
             &MVInterfaceThemeModeDidChangeNotification, &MVAccentThemeDidChangeNotification}) {
        // The loop holds pointers to the name constants themselves, so comparing addresses is
        // enough to tell which one this is.
        const bool configuration = name == &MVToolbarConfigurationDidChangeNotification;
        // Posted from any thread; the signal lands on the GUI thread, at once when already there.
        m_toolbarConnections.push_back(
            connect(&MVNotificationSignal::named(*name), &MVNotificationSignal::posted, this, [this, configuration] {
                // Only a configuration change can alter the slots. The rebuild comes before the
                // refresh because new buttons start blank and hidden.
                if (configuration) {
                    rebuildToolbarButtonsIfNeeded();
                }
                refreshToolbarButtons();
            }));
    }
}

void MVMainWindowToolbarPresenter::refreshToolbarButtons()
{
    const std::vector<MVToolbarButton*> buttons = toolbarButtons();
    if (buttons.empty()) {
        return;
    }
    const std::vector<std::string> identifiers = MVStoredToolbarSlotIdentifiers();
    // A later rebuild check compares against this list, so it keeps the live buttons when the
    // stored slots have not changed since this refresh.
    m_toolbarSlotIdentifiers = identifiers;
    const QColor accent = MVQColor(MVThemeManager::sharedManager().accentColor());
    const QColor secondary = MVQColor(MVSystemDynamicColor(MVSystemColor::SecondaryLabel).forDark(mv_windowIsDark()));

    // Read once before the loop, so that all slots are presented from the same state. A missing
    // appearance or tuning fork state counts as off.
    MVToolbarFeatureState state;
    state.zunoModeEnabled = m_appearance != nullptr && m_appearance->zunoModeEnabled;
    state.videoWindowVisible = m_video.isVideoWindowVisible();
    state.canToggleVideoWindowVisibility = m_video.canToggleVideoWindowVisibility();
    state.tuningForkActive = m_tuningFork != nullptr && m_tuningFork->isTuningForkPlaybackActive();
    state.tuningForkAvailable = MVTuningForkAudioURL().has_value();
    state.interfaceThemeMode = MVStoredInterfaceThemeMode();

    // Drops the old commands and sizes the list to the buttons, which makes the indexed writes
    // below valid.
    m_toolbarActions.assign(buttons.size(), {});
    for (size_t index = 0; index < buttons.size(); ++index) {
        MVToolbarButton* button = buttons[index];
        // A button beyond the end of the stored list is treated as an empty slot.
        const std::string identifier = index < identifiers.size() ? identifiers[index] : MVToolbarItemIdentifierNone;
        std::function<void()> action = toolbarActionForIdentifier(identifier);
        const MVToolbarSlotPresentation slot
            = MVToolbarSlotPresentationForIdentifier(identifier, static_cast<bool>(action), state);
        // An empty slot keeps its tile, with no button on it.
        button->setHidden(slot.hidden);
        button->setEnabled(slot.enabled);
        // The action is moved only after its presence was passed to the presentation above. A slot
        // that is not actionable stores an empty function, so a click on it does nothing.
        m_toolbarActions[index] = slot.actionable ? std::move(action) : std::function<void()>();
        button->setAccessibilityTexts(slot.text);
        m_hoverHelp.setHoverHelpText(button, slot.actionable ? std::optional<std::string>(slot.text) : std::nullopt);
        // The image is drawn again only when its symbol, text or pixel density changed.
        QString imageKey;
        // Going from pixel ratio 1 to 2 changes the key's last line and forces a redraw. A slot
        // that is not actionable has an empty key: a button that showed a symbol gets its image
        // cleared, while a fresh one, whose property is unset and reads as empty too, keeps its
        // initial image.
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
        // Set on every pass, outside the image check, because the accent, the theme and the active
        // state can change while the image key stays the same.
        button->setContentTintColor(toolbarTintOnItsTile(button, slot.actionable && slot.active ? accent : secondary));
    }
}
