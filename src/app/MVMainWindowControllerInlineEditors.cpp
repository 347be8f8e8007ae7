// The controller's side of the control panel's inline editors: the elapsed time (a seek) and
// the volume in percent and in dB. Opening one closes the others; a click elsewhere in the main
// window commits the open one and still reaches what was clicked.

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/MVMainWindowController.h"
#include "app/MVPlaybackTimeEditing.h"
#include "foundation/MVStringFormat.h"
#include "foundation/MVVolumeFormatting.h"

namespace {

// An application event filter on mouse presses that never swallows an event. Qt shows one
// press to the window and to each widget it propagates through; the handlers are idempotent.
class MouseDownMonitor final : public QObject {
public:
    explicit MouseDownMonitor(std::function<void(QObject*, QMouseEvent*)> handler)
        : m_handler(std::move(handler))
    {
        qApp->installEventFilter(this);
    }
    ~MouseDownMonitor() override
    {
        if (qApp != nullptr) {
            qApp->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            m_handler(watched, static_cast<QMouseEvent*>(event));
        }
        return false;
    }

private:
    std::function<void(QObject*, QMouseEvent*)> m_handler;
};

// Whether the event goes to the window (to it or to one of its widgets).
bool eventBelongsToWindow(QObject* receiver, QWidget* window)
{
    if (auto* widget = qobject_cast<QWidget*>(receiver)) {
        return widget->window() == window;
    }
    return receiver != nullptr && receiver == static_cast<QObject*>(window->windowHandle());
}

// The monitor's handler: commits the editor on a press in the window outside its cell.
std::function<void(QObject*, QMouseEvent*)> clickOutsideHandler(QPointer<MVMainWindowController> weak,
    bool (MVMainWindowController::*isOpen)() const, bool (MVMainWindowController::*contains)(const QPoint&) const,
    std::function<void(MVMainWindowController&)> end)
{
    return [weak, isOpen, contains, end](QObject* receiver, QMouseEvent* event) {
        if (!weak || weak->window() == nullptr || !((*weak).*isOpen)()) {
            return;
        }
        QWidget* window = weak->window();
        if (!eventBelongsToWindow(receiver, window)) {
            return;
        }
        const QPoint point = window->mapFromGlobal(event->globalPosition().toPoint());
        if (!((*weak).*contains)(point)) {
            end(*weak);
        }
    };
}

bool pointIsInVisibleContainer(QWidget* container, QWidget* window, const QPoint& windowPoint)
{
    if (container == nullptr || window == nullptr || container->window() != window || !container->isVisibleTo(window)
        || container->isHidden()) {
        return false;
    }
    return container->rect().contains(container->mapFrom(window, windowPoint));
}

void setShown(QWidget* view, bool shown)
{
    if (view != nullptr) {
        view->setVisible(shown);
    }
}

void focusAndSelectAll(MVInlineEditableTextField* field)
{
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

// Takes the focus away from the field so that it ends editing and commits.
void resignFirstResponder(MVInlineEditableTextField* field)
{
    if (field->hasFocus()) {
        field->clearFocus();
    } else {
        // Without focus the field never sees a focus loss: end it the same way.
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(field, &out);
    }
}

} // namespace

std::string MVMainWindowController::formattedVolumePercentageString() const
{
    return MVVolumePercentageString(m_player->volume());
}

std::string MVMainWindowController::formattedVolumeDecibelDisplayString() const
{
    return MVVolumeDecibelDisplayString(m_player->volume());
}

std::string MVMainWindowController::formattedGainDecibelValueString() const
{
    return MVFormatStringWith("%+.1f", double(m_player->gainDB()));
}

std::string MVMainWindowController::editableVolumePercentageString() const
{
    return MVEditableVolumePercentageString(m_player->volume());
}

std::string MVMainWindowController::editableVolumeDecibelString() const
{
    return MVEditableVolumeDecibelString(m_player->volume());
}

void MVMainWindowController::configureInlineEditors()
{
    QPointer<MVMainWindowController> weak(this);
    m_refreshHooks.hasActiveCurrentTimeEditor = [weak] { return weak && weak->hasActiveCurrentTimeEditor(); };
    m_refreshHooks.formattedVolumePercentageString
        = [weak] { return weak ? weak->formattedVolumePercentageString() : std::string(); };
    m_refreshHooks.formattedVolumeDecibelDisplayString
        = [weak] { return weak ? weak->formattedVolumeDecibelDisplayString() : std::string(); };
    m_refreshHooks.formattedGainDecibelValueString
        = [weak] { return weak ? weak->formattedGainDecibelValueString() : std::string(); };
    // The texts follow the player's volume, whoever changed it.
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    m_playerVolumeObservation = MVNotificationObservation(center,
        center.addObserver(MVAudioPlayerVolumeDidChangeNotification, [weak](const MVNotification& notification) {
            const MVNotification copy = notification;
            MVRunOnMainQueue([weak, copy] {
                if (weak) {
                    weak->audioPlayerVolumeDidChange(copy);
                }
            });
        }));

    MVMainWindowInlineEditorViews& v = m_inlineEditorViews;
    if (MVInlineEditableTextField* field = v.currentTimeEditorField) {
        field->setPartialTextValidator([](const std::string& text) { return MVPlaybackTimeEditTextIsValid(text); });
        field->setCommitHandler(
            [weak](const std::string& text) { return weak && weak->commitEditedCurrentTimeString(text); });
        field->setEditingDidBeginHandler([weak] {
            if (weak) {
                weak->installCurrentTimeEditingEventMonitor();
            }
        });
        field->setEditingDidEndHandler([weak](bool) {
            if (weak) {
                weak->finishEditingCurrentTime();
            }
        });
    }
    if (MVInlineEditableTextField* field = v.volumePercentageEditorField) {
        field->setPartialTextValidator([](const std::string& text) { return MVVolumePercentEditTextIsValid(text); });
        field->setCommitHandler(
            [weak](const std::string& text) { return weak && weak->commitEditedVolumePercentageString(text); });
        field->setEditingDidBeginHandler([weak] {
            if (weak) {
                weak->installInlineVolumeEditingEventMonitor();
            }
        });
        field->setEditingDidEndHandler([weak](bool) {
            if (weak) {
                weak->finishEditingVolumePercentage();
            }
        });
    }
    if (MVInlineEditableTextField* field = v.volumeDecibelEditorField) {
        field->setPartialTextValidator([](const std::string& text) { return MVVolumeDecibelEditTextIsValid(text); });
        field->setCommitHandler(
            [weak](const std::string& text) { return weak && weak->commitEditedVolumeDecibelString(text); });
        field->setEditingDidBeginHandler([weak] {
            if (weak) {
                weak->installInlineVolumeEditingEventMonitor();
            }
        });
        field->setEditingDidEndHandler([weak](bool) {
            if (weak) {
                weak->finishEditingVolumeDecibels();
            }
        });
    }
}

std::string MVMainWindowController::editableCurrentTimeString()
{
    const double duration = m_player->duration();
    double time = 0;
    if (duration > 0 && m_player->currentURL()) {
        if (m_player->state() == MVAudioPlayerStatePlaying) {
            time = m_player->currentTime();
            m_lastKnownPlaybackTime = time;
        } else {
            time = m_lastKnownPlaybackTime;
        }
        time = std::min(time, duration);
        if (!(time > 0)) {
            time = 0;
        }
    }
    return MVEditablePlaybackTimeString(time);
}

bool MVMainWindowController::commitEditedCurrentTimeString(const std::string& text)
{
    const double duration = m_player->duration();
    double seconds = 0;
    if (!m_player->currentURL() || !(duration > 0) || !MVParseCommittedPlaybackTimeString(text, &seconds)) {
        return false;
    }
    seconds = std::min(seconds, duration);
    if (!(seconds > 0)) {
        seconds = 0;
    }
    m_lastKnownPlaybackTime = seconds;
    m_player->seekToTime(seconds);
    refreshInterface();
    return true;
}

bool MVMainWindowController::hasActiveCurrentTimeEditor() const
{
    const MVInlineEditableTextField* field = m_inlineEditorViews.currentTimeEditorField;
    return field != nullptr && field->isEditingValue();
}

bool MVMainWindowController::isPointInCurrentTimeEditor(const QPoint& windowPoint) const
{
    return pointIsInVisibleContainer(m_inlineEditorViews.currentTimeValueContainer, window(), windowPoint);
}

void MVMainWindowController::beginEditingCurrentTime()
{
    MVInlineEditableTextField* field = m_inlineEditorViews.currentTimeEditorField;
    if (m_preparingForTermination || field == nullptr || !m_player->currentURL() || !(m_player->duration() > 0)) {
        return;
    }
    if (field->isEditingValue()) {
        focusAndSelectAll(field);
        return;
    }
    endActiveInlineVolumeEditingWithCommit(true);
    removeCurrentTimeEditingEventMonitor();
    setShown(m_timeLabel, false);
    setShown(field, true);
    setShown(m_inlineEditorViews.currentTimeActivationView, false);
    field->beginEditing(editableCurrentTimeString());
}

void MVMainWindowController::endCurrentTimeEditingWithCommit(bool commit)
{
    MVInlineEditableTextField* field = m_inlineEditorViews.currentTimeEditorField;
    const bool editing = field != nullptr && field->isEditingValue();
    removeCurrentTimeEditingEventMonitor();
    if (!editing) {
        finishEditingCurrentTime();
        return;
    }
    if (commit) {
        resignFirstResponder(field);
    } else {
        field->cancelInlineEditing();
    }
}

void MVMainWindowController::finishEditingCurrentTime()
{
    removeCurrentTimeEditingEventMonitor();
    setShown(m_timeLabel, true);
    setShown(m_inlineEditorViews.currentTimeEditorField, false);
    setShown(m_inlineEditorViews.currentTimeActivationView, true);
    refreshPlaybackTimelineAllowPositionQuery(true, false);
}

bool MVMainWindowController::isPointInActiveInlineVolumeEditor(const QPoint& windowPoint) const
{
    const int64_t kind = m_inlineEditors.activeVolumeInlineEditorKind;
    QWidget* container = kind == 1 ? m_inlineEditorViews.volumePercentageValueContainer.data()
        : kind == 2                ? m_inlineEditorViews.volumeDecibelValueContainer.data()
                                   : nullptr;
    return pointIsInVisibleContainer(container, window(), windowPoint);
}

void MVMainWindowController::beginInlineVolumeEditing(int64_t kind)
{
    if (m_preparingForTermination || (kind != 1 && kind != 2)) {
        return;
    }
    MVMainWindowInlineEditorViews& v = m_inlineEditorViews;
    MVInlineEditableTextField* field = kind == 1 ? v.volumePercentageEditorField : v.volumeDecibelEditorField;
    if (field == nullptr) {
        return;
    }
    if (m_inlineEditors.activeVolumeInlineEditorKind == kind && field->isEditingValue()) {
        focusAndSelectAll(field);
        return;
    }
    endCurrentTimeEditingWithCommit(true);
    endActiveInlineVolumeEditingWithCommit(true);
    m_inlineEditors.activeVolumeInlineEditorKind = kind;
    removeInlineVolumeEditingEventMonitor();
    if (kind == 1) {
        setShown(m_controlPanelViews.volumePercentageLabel, false);
    } else {
        setShown(v.volumeDecibelDisplayContainer, false);
        setShown(v.volumeDecibelEditContainer, true);
    }
    setShown(field, true);
    setShown(kind == 1 ? v.volumePercentageActivationView : v.volumeDecibelActivationView, false);
    field->beginEditing(kind == 1 ? editableVolumePercentageString() : editableVolumeDecibelString());
}

bool MVMainWindowController::commitEditedVolumePercentageString(const std::string& text)
{
    int64_t percent = 0;
    if (!MVParseCommittedVolumePercent(text, &percent)) {
        return false;
    }
    applyVolumeGain(double(percent) / 100.0);
    return true;
}

bool MVMainWindowController::commitEditedVolumeDecibelString(const std::string& text)
{
    double attenuation = 0;
    if (!MVParseCommittedVolumeDecibels(text, &attenuation)) {
        return false;
    }
    double gain = 0;
    if (!std::isfinite(attenuation)) {
        gain = 0;
    } else if (attenuation <= 2.220446049250313e-16) {
        gain = 1.0;
    } else {
        gain = MVVolumeGainForDecibels(-attenuation);
    }
    applyVolumeGain(gain);
    return true;
}

void MVMainWindowController::endActiveInlineVolumeEditingWithCommit(bool commit)
{
    const int64_t kind = m_inlineEditors.activeVolumeInlineEditorKind;
    MVInlineEditableTextField* field = kind == 1 ? m_inlineEditorViews.volumePercentageEditorField.data()
        : kind == 2                              ? m_inlineEditorViews.volumeDecibelEditorField.data()
                                                 : nullptr;
    removeInlineVolumeEditingEventMonitor();
    if (field != nullptr && field->isEditingValue()) {
        if (commit) {
            resignFirstResponder(field);
        } else {
            field->cancelInlineEditing();
        }
        return;
    }
    m_inlineEditors.activeVolumeInlineEditorKind = 0;
    finishEditingVolumePercentage();
    finishEditingVolumeDecibels();
}

void MVMainWindowController::finishEditingVolumePercentage()
{
    removeInlineVolumeEditingEventMonitor();
    MVMainWindowInlineEditorViews& v = m_inlineEditorViews;
    setShown(m_controlPanelViews.volumePercentageLabel, true);
    setShown(v.volumePercentageEditorField, false);
    setShown(v.volumePercentageActivationView, true);
    MVUpdateLabelTextIfNeeded(m_controlPanelViews.volumePercentageLabel, formattedVolumePercentageString());
    if (m_inlineEditors.activeVolumeInlineEditorKind == 1) {
        m_inlineEditors.activeVolumeInlineEditorKind = 0;
    }
}

void MVMainWindowController::finishEditingVolumeDecibels()
{
    removeInlineVolumeEditingEventMonitor();
    MVMainWindowInlineEditorViews& v = m_inlineEditorViews;
    setShown(v.volumeDecibelEditContainer, false);
    setShown(v.volumeDecibelDisplayContainer, true);
    setShown(v.volumeDecibelEditorField, false);
    setShown(v.volumeDecibelActivationView, true);
    MVUpdateLabelTextIfNeeded(m_controlPanelViews.volumeDecibelLabel, formattedVolumeDecibelDisplayString());
    if (m_inlineEditors.activeVolumeInlineEditorKind == 2) {
        m_inlineEditors.activeVolumeInlineEditorKind = 0;
    }
}

void MVMainWindowController::installCurrentTimeEditingEventMonitor()
{
    removeCurrentTimeEditingEventMonitor();
    m_inlineEditorViews.currentTimeInlineEditorEventMonitor = std::make_unique<MouseDownMonitor>(clickOutsideHandler(
        this, &MVMainWindowController::hasActiveCurrentTimeEditor, &MVMainWindowController::isPointInCurrentTimeEditor,
        [](MVMainWindowController& controller) { controller.endCurrentTimeEditingWithCommit(true); }));
}

void MVMainWindowController::removeCurrentTimeEditingEventMonitor()
{
    m_inlineEditorViews.currentTimeInlineEditorEventMonitor.reset();
}

void MVMainWindowController::installInlineVolumeEditingEventMonitor()
{
    removeInlineVolumeEditingEventMonitor();
    m_inlineEditorViews.volumeInlineEditorEventMonitor = std::make_unique<MouseDownMonitor>(
        clickOutsideHandler(this, &MVMainWindowController::hasActiveInlineVolumeEditor,
            &MVMainWindowController::isPointInActiveInlineVolumeEditor,
            [](MVMainWindowController& controller) { controller.endActiveInlineVolumeEditingWithCommit(true); }));
}

void MVMainWindowController::removeInlineVolumeEditingEventMonitor()
{
    m_inlineEditorViews.volumeInlineEditorEventMonitor.reset();
}
