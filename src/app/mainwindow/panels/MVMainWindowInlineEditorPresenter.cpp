/*
 * Runs the in-place editors for the playback time, the volume percentage and the volume in
 * decibels. Beginning an edit ends the others, swaps the label for its field and hands the field
 * an editable text; the field's begin signal then installs a mouse monitor that commits on a press
 * outside the cell. A committed time goes to the player and the position memory, while a committed
 * volume leaves as a gain through a signal. The field's end signal brings the label back. The
 * active volume kind (1 percentage, 2 decibels, 0 none) is shared by the volume methods and must
 * be set before the field begins editing.
 */
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVPlaybackPositionMemory.h"
#include "app/mainwindow/playback/MVPlaybackTimeEditing.h"
#include "foundation/MVStringFormat.h"
#include "foundation/MVVolumeFormatting.h"
#include "playback/MVAudioPlayer.h"

namespace {

// An application event filter on mouse presses that never swallows an event. Qt shows one
// press to the window and to each widget it propagates through; the handlers are idempotent.
class MouseDownMonitor final : public QObject {
public:
    explicit MouseDownMonitor(std::function<void(QObject*, QMouseEvent*)> handler)
        : m_handler(std::move(handler))
    {
        // Installed on the application, the filter also sees presses meant for other windows and
        // dialogs, which is why the handler tests the receiver's window.
        qApp->installEventFilter(this);
    }
    ~MouseDownMonitor() override
    {
        // The application object can already be gone at shutdown; qApp is null then and there is
        // no filter left to remove.
        if (qApp != nullptr) {
            qApp->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt reports the second press of a double click as MouseButtonDblClick instead of a press,
        // so both types count.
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
    // A press reaches the native QWindow before any widget, and a QWindow is not a QWidget, so it
    // is compared with the window's handle.
    return receiver != nullptr && receiver == static_cast<QObject*>(window->windowHandle());
}

// The monitor's handler: commits the editor on a press in the window outside its cell; nothing
// once the presenter or the window is gone.
std::function<void(QObject*, QMouseEvent*)> clickOutsideHandler(QPointer<QWidget> window,
    QPointer<MVMainWindowInlineEditorPresenter> weak, bool (MVMainWindowInlineEditorPresenter::*isOpen)() const,
    bool (MVMainWindowInlineEditorPresenter::*contains)(const QPoint&) const,
    std::function<void(MVMainWindowInlineEditorPresenter&)> end)
{
    return [window, weak, isOpen, contains, end](QObject* receiver, QMouseEvent* event) {
        // Testing that the editor is open makes repeated deliveries of one press harmless: the
        // first one ends the edit and the later ones return here.
        if (!weak || window == nullptr || !((*weak).*isOpen)()) {
            return;
        }
        if (!eventBelongsToWindow(receiver, window)) {
            return;
        }
        // The event's local position is relative to whichever receiver is being served. The global
        // position mapped into the window gives the same point for every delivery.
        const QPoint point = window->mapFromGlobal(event->globalPosition().toPoint());
        if (!((*weak).*contains)(point)) {
            end(*weak);
        }
    };
}

bool pointIsInVisibleContainer(QWidget* container, QWidget* window, const QPoint& windowPoint)
{
    // The container must be inside this window before mapFrom runs, because Qt requires the widget
    // passed to mapFrom to be an ancestor. A hidden container holds no point, so a press there
    // counts as outside.
    if (container == nullptr || window == nullptr || container->window() != window || !container->isVisibleTo(window)
        || container->isHidden()) {
        return false;
    }
    return container->rect().contains(container->mapFrom(window, windowPoint));
}

// Only a different text is set, so an unchanged label is not laid out again.
void updateLabelText(QLabel* label, const std::string& text)
{
    if (label != nullptr && label->text() != QString::fromStdString(text)) {
        label->setText(QString::fromStdString(text));
    }
}

void setShown(QWidget* view, bool shown)
{
    // Views that were never built are null and are skipped, so callers can switch a partly built
    // panel.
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

std::string MVMainWindowInlineEditorPresenter::formattedVolumePercentageString() const
{
    return MVVolumePercentageString(m_player->volume());
}

std::string MVMainWindowInlineEditorPresenter::formattedVolumeDecibelDisplayString() const
{
    std::string text = MVVolumeDecibelDisplayString(m_player->volume());
    // Silence is " -∞": the interface font has neither the hyphen's partner glyph nor a minus
    // sign, so the infinity comes from a fallback font and the hyphen beside it shrinks to a
    // speck (".∞"). Shown with the minus sign, both glyphs come from the one font that has them.
    if (text == " -\u221E") {
        text = "\u2212\u221E";
    }
    return text;
}

std::string MVMainWindowInlineEditorPresenter::formattedGainDecibelValueString() const
{
    // The plus flag keeps the sign on positive values and zero: 3 gives "+3.0" and 0 gives "+0.0".
    return MVFormatStringWith("%+.1f", double(m_player->gainDB()));
}

std::string MVMainWindowInlineEditorPresenter::editableVolumePercentageString() const
{
    return MVEditableVolumePercentageString(m_player->volume());
}

std::string MVMainWindowInlineEditorPresenter::editableVolumeDecibelString() const
{
    return MVEditableVolumeDecibelString(m_player->volume());
}

MVMainWindowInlineEditorPresenter::MVMainWindowInlineEditorPresenter(const MVWindowTermination& termination,
    std::shared_ptr<MVAudioPlayer> player, MVPlaybackPositionMemory& position, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_termination(termination)
    , m_player(std::move(player))
    , m_position(position)
    , m_window(window)
{
}

MVMainWindowInlineEditorPresenter::~MVMainWindowInlineEditorPresenter() = default;

namespace {

using InlineEditorPresenter = MVMainWindowInlineEditorPresenter;

// One field's validator, commit and begin/end steps; each step is dropped once the presenter is
// gone. Configuring a field again replaces its steps.
void configureInlineEditorField(MVInlineEditableTextField* field, InlineEditorPresenter* presenter,
    bool (*validator)(std::string_view), bool (InlineEditorPresenter::*commit)(const std::string&),
    void (InlineEditorPresenter::*didBegin)(), void (InlineEditorPresenter::*didEnd)())
{
    if (field == nullptr) {
        return;
    }
    const QPointer<InlineEditorPresenter> weak(presenter);
    field->setPartialTextValidator([validator](const std::string& text) { return validator(text); });
    // The handler returns false when the presenter is gone or the text is rejected, and true only
    // after a commit was carried out.
    field->setCommitHandler([weak, commit](const std::string& text) { return weak && (weak->*commit)(text); });
    // Old connections from these signals to the presenter are cut first; otherwise configuring a
    // field twice would run its begin and end steps twice for each edit.
    QObject::disconnect(field, &MVInlineEditableTextField::editingDidBegin, presenter, nullptr);
    QObject::disconnect(field, &MVInlineEditableTextField::editingDidEnd, presenter, nullptr);
    QObject::connect(field, &MVInlineEditableTextField::editingDidBegin, presenter, didBegin);
    QObject::connect(field, &MVInlineEditableTextField::editingDidEnd, presenter, didEnd);
}

} // namespace

void MVMainWindowInlineEditorPresenter::configureInlineEditors()
{
    configureInlineEditorField(m_views.currentTimeEditorField, this, MVPlaybackTimeEditTextIsValid,
        &InlineEditorPresenter::commitEditedCurrentTimeString,
        &InlineEditorPresenter::installCurrentTimeEditingEventMonitor,
        &InlineEditorPresenter::finishEditingCurrentTime);
    // Both volume fields share one monitor installer, which works because the active kind tells
    // them apart. Their end steps differ, as each restores its own row.
    configureInlineEditorField(m_views.volumePercentageEditorField, this, MVVolumePercentEditTextIsValid,
        &InlineEditorPresenter::commitEditedVolumePercentageString,
        &InlineEditorPresenter::installInlineVolumeEditingEventMonitor,
        &InlineEditorPresenter::finishEditingVolumePercentage);
    configureInlineEditorField(m_views.volumeDecibelEditorField, this, MVVolumeDecibelEditTextIsValid,
        &InlineEditorPresenter::commitEditedVolumeDecibelString,
        &InlineEditorPresenter::installInlineVolumeEditingEventMonitor,
        &InlineEditorPresenter::finishEditingVolumeDecibels);
}

std::string MVMainWindowInlineEditorPresenter::editableCurrentTimeString()
{
    const double duration = m_player->duration();
    double time = 0;
    // Without a track or a positive duration the editor starts from zero. Otherwise a playing
    // player is asked for its time, which is also remembered, and in any other state the
    // remembered position is used.
    if (duration > 0 && m_player->currentURL()) {
        if (m_player->state() == MVAudioPlayerStatePlaying) {
            time = m_player->currentTime();
            m_position.setLastKnownPlaybackTime(time);
        } else {
            time = m_position.lastKnownPlaybackTime();
        }
        // Keeps the time within the track: a remembered 200 s in a 180 s track becomes 180, and a
        // negative value becomes 0. The negated comparison also turns NaN into 0, which a plain
        // "time <= 0" would let through.
        time = std::min(time, duration);
        if (!(time > 0)) {
            time = 0;
        }
    }
    return MVEditablePlaybackTimeString(time);
}

bool MVMainWindowInlineEditorPresenter::commitEditedCurrentTimeString(const std::string& text)
{
    const double duration = m_player->duration();
    double seconds = 0;
    // Rejected before anything changes: no track, a duration that is zero, negative or NaN, or a
    // text that does not parse. The remembered position stays as it was.
    if (!m_player->currentURL() || !(duration > 0) || !MVParseCommittedPlaybackTimeString(text, &seconds)) {
        return false;
    }
    // A time past the end is not refused but moved to the end: 250 s typed for a 180 s track seeks
    // to 180.
    seconds = std::min(seconds, duration);
    if (!(seconds > 0)) {
        seconds = 0;
    }
    // Stored as well as sent to the player, since editableCurrentTimeString reads this memory
    // whenever the player is not playing. The signal comes last, when both have been told.
    m_position.setLastKnownPlaybackTime(seconds);
    m_player->seekToTime(seconds);
    emit currentTimeCommitted();
    return true;
}

bool MVMainWindowInlineEditorPresenter::hasActiveCurrentTimeEditor() const
{
    const MVInlineEditableTextField* field = m_views.currentTimeEditorField;
    return field != nullptr && field->isEditingValue();
}

bool MVMainWindowInlineEditorPresenter::isPointInCurrentTimeEditor(const QPoint& windowPoint) const
{
    return pointIsInVisibleContainer(m_views.currentTimeValueContainer, m_window, windowPoint);
}

void MVMainWindowInlineEditorPresenter::beginEditingCurrentTime()
{
    MVInlineEditableTextField* field = m_views.currentTimeEditorField;
    if (m_termination.isPreparing() || field == nullptr || !m_player->currentURL() || !(m_player->duration() > 0)) {
        return;
    }
    // A second activation during an edit only selects the text again; beginning anew would replace
    // what was typed with the current time.
    if (field->isEditingValue()) {
        focusAndSelectAll(field);
        return;
    }
    // An open volume edit is committed first, so that two editors are never begun side by side.
    // With none open, this call just restores both volume rows.
    endActiveInlineVolumeEditingWithCommit(true);
    removeCurrentTimeEditingEventMonitor();
    setShown(m_views.currentTimeLabel, false);
    // Shown before editing begins, because a hidden Qt widget cannot hold the keyboard focus. The
    // activation view is hidden for the length of the edit.
    setShown(field, true);
    setShown(m_views.currentTimeActivationView, false);
    field->beginEditing(editableCurrentTimeString());
}

void MVMainWindowInlineEditorPresenter::endCurrentTimeEditingWithCommit(bool commit)
{
    MVInlineEditableTextField* field = m_views.currentTimeEditorField;
    const bool editing = field != nullptr && field->isEditingValue();
    removeCurrentTimeEditingEventMonitor();
    // With no edit running the row is still put back and currentTimeEditingDidFinish is emitted,
    // so listeners can receive that signal without an edit having taken place. Beginning a volume
    // edit takes this path too.
    if (!editing) {
        finishEditingCurrentTime();
        return;
    }
    // Committing goes through the loss of focus, so the field runs its own commit handler.
    // Restoring the row is left to finishEditingCurrentTime, connected to the field's end signal.
    if (commit) {
        resignFirstResponder(field);
    } else {
        field->cancelInlineEditing();
    }
}

// Reached from the field's end signal and directly when nothing was being edited, so it must stay
// harmless to repeat; each run emits the signal again.
void MVMainWindowInlineEditorPresenter::finishEditingCurrentTime()
{
    removeCurrentTimeEditingEventMonitor();
    setShown(m_views.currentTimeLabel, true);
    setShown(m_views.currentTimeEditorField, false);
    setShown(m_views.currentTimeActivationView, true);
    emit currentTimeEditingDidFinish();
}

bool MVMainWindowInlineEditorPresenter::isPointInActiveInlineVolumeEditor(const QPoint& windowPoint) const
{
    // The cell is chosen at the time of the press from the active kind. Kind 0 gives a null
    // container, and the answer is then false.
    const int64_t kind = m_activeVolumeInlineEditorKind;
    QWidget* container = kind == 1 ? m_views.volumePercentageValueContainer.data()
        : kind == 2                ? m_views.volumeDecibelValueContainer.data()
                                   : nullptr;
    return pointIsInVisibleContainer(container, m_window, windowPoint);
}

void MVMainWindowInlineEditorPresenter::beginInlineVolumeEditing(int64_t kind)
{
    if (m_termination.isPreparing() || (kind != 1 && kind != 2)) {
        return;
    }
    MVMainWindowInlineEditorViews& v = m_views;
    MVInlineEditableTextField* field = kind == 1 ? v.volumePercentageEditorField : v.volumeDecibelEditorField;
    if (field == nullptr) {
        return;
    }
    // Both tests are needed: the kind alone may be set while its field is not editing, and that
    // case must go through the full start below.
    if (m_activeVolumeInlineEditorKind == kind && field->isEditingValue()) {
        focusAndSelectAll(field);
        return;
    }
    // Order matters here. Ending the volume edit reads the old kind to find its field, so the new
    // kind is stored only afterwards: going from 1 to 2 ends the percentage field first. Storing 2
    // earlier would look at the decibel field and leave the percentage edit open.
    endCurrentTimeEditingWithCommit(true);
    endActiveInlineVolumeEditingWithCommit(true);
    m_activeVolumeInlineEditorKind = kind;
    removeInlineVolumeEditingEventMonitor();
    if (kind == 1) {
        setShown(m_views.volumePercentageLabel, false);
    } else {
        // The decibel row swaps whole display and edit containers, while the percentage row only
        // hides its label.
        setShown(v.volumeDecibelDisplayContainer, false);
        setShown(v.volumeDecibelEditContainer, true);
    }
    setShown(field, true);
    setShown(kind == 1 ? v.volumePercentageActivationView : v.volumeDecibelActivationView, false);
    // The kind must already be set here, because the begin signal installs the monitor that finds
    // the cell through it.
    field->beginEditing(kind == 1 ? editableVolumePercentageString() : editableVolumeDecibelString());
}

bool MVMainWindowInlineEditorPresenter::commitEditedVolumePercentageString(const std::string& text)
{
    double percent = 0;
    if (!MVParseCommittedVolumePercent(text, &percent)) {
        return false;
    }
    // The player is not touched here; the gain is only announced, with 45 percent sent as 0.45. No
    // limit is applied beyond what the parser enforces.
    emit volumeGainCommitted(percent / 100.0);
    return true;
}

bool MVMainWindowInlineEditorPresenter::commitEditedVolumeDecibelString(const std::string& text)
{
    double attenuation = 0;
    if (!MVParseCommittedVolumeDecibels(text, &attenuation)) {
        return false;
    }
    // The parsed number is an attenuation, so larger means quieter: 6 is converted as -6 dB. The
    // finite test must come first, as negative infinity would otherwise pass for full volume.
    // Infinity and NaN give silence, and zero or a negative attenuation gives full gain, never
    // more than 1.0 from that branch.
    double gain = 0;
    if (!std::isfinite(attenuation)) {
        gain = 0;
    } else if (attenuation <= 2.220446049250313e-16) {
        gain = 1.0;
    } else {
        gain = MVVolumeGainForDecibels(-attenuation);
    }
    emit volumeGainCommitted(gain);
    return true;
}

void MVMainWindowInlineEditorPresenter::endActiveInlineVolumeEditingWithCommit(bool commit)
{
    const int64_t kind = m_activeVolumeInlineEditorKind;
    MVInlineEditableTextField* field = kind == 1 ? m_views.volumePercentageEditorField.data()
        : kind == 2                              ? m_views.volumeDecibelEditorField.data()
                                                 : nullptr;
    removeInlineVolumeEditingEventMonitor();
    if (field != nullptr && field->isEditingValue()) {
        if (commit) {
            resignFirstResponder(field);
        } else {
            field->cancelInlineEditing();
        }
        // The finish step belongs to the field's end signal when an edit was running. The lines
        // below handle the other case, resetting the kind and both rows directly.
        return;
    }
    m_activeVolumeInlineEditorKind = 0;
    finishEditingVolumePercentage();
    finishEditingVolumeDecibels();
}

void MVMainWindowInlineEditorPresenter::finishEditingVolumePercentage()
{
    removeInlineVolumeEditingEventMonitor();
    MVMainWindowInlineEditorViews& v = m_views;
    setShown(m_views.volumePercentageLabel, true);
    setShown(v.volumePercentageEditorField, false);
    setShown(v.volumePercentageActivationView, true);
    // The text is read from the player and not from the field, so rejected or cancelled input
    // cannot stay on the label.
    updateLabelText(m_views.volumePercentageLabel, formattedVolumePercentageString());
    // Only its own kind is cleared: finishing the percentage row must not mark a decibel edit as
    // closed.
    if (m_activeVolumeInlineEditorKind == 1) {
        m_activeVolumeInlineEditorKind = 0;
    }
}

void MVMainWindowInlineEditorPresenter::finishEditingVolumeDecibels()
{
    removeInlineVolumeEditingEventMonitor();
    MVMainWindowInlineEditorViews& v = m_views;
    // Undoes the container swap made at the start, so the label is visible again before its text
    // is refreshed from the player.
    setShown(v.volumeDecibelEditContainer, false);
    setShown(v.volumeDecibelDisplayContainer, true);
    setShown(v.volumeDecibelEditorField, false);
    setShown(v.volumeDecibelActivationView, true);
    updateLabelText(m_views.volumeDecibelLabel, formattedVolumeDecibelDisplayString());
    if (m_activeVolumeInlineEditorKind == 2) {
        m_activeVolumeInlineEditorKind = 0;
    }
}

void MVMainWindowInlineEditorPresenter::installCurrentTimeEditingEventMonitor()
{
    // The old monitor is destroyed before the new one is constructed; with the assignment alone,
    // two filters would briefly be installed together.
    removeCurrentTimeEditingEventMonitor();
    m_views.currentTimeInlineEditorEventMonitor = std::make_unique<MouseDownMonitor>(
        clickOutsideHandler(m_window, this, &MVMainWindowInlineEditorPresenter::hasActiveCurrentTimeEditor,
            &MVMainWindowInlineEditorPresenter::isPointInCurrentTimeEditor,
            [](MVMainWindowInlineEditorPresenter& presenter) { presenter.endCurrentTimeEditingWithCommit(true); }));
}

void MVMainWindowInlineEditorPresenter::removeCurrentTimeEditingEventMonitor()
{
    // Destroying the monitor takes its filter off the application. Calling this with none
    // installed does nothing.
    m_views.currentTimeInlineEditorEventMonitor.reset();
}

void MVMainWindowInlineEditorPresenter::installInlineVolumeEditingEventMonitor()
{
    removeInlineVolumeEditingEventMonitor();
    // One monitor serves both volume cells, since the point test looks up the active kind on each
    // press.
    m_views.volumeInlineEditorEventMonitor = std::make_unique<MouseDownMonitor>(clickOutsideHandler(m_window, this,
        &MVMainWindowInlineEditorPresenter::hasActiveInlineVolumeEditor,
        &MVMainWindowInlineEditorPresenter::isPointInActiveInlineVolumeEditor,
        [](MVMainWindowInlineEditorPresenter& presenter) { presenter.endActiveInlineVolumeEditingWithCommit(true); }));
}

void MVMainWindowInlineEditorPresenter::removeInlineVolumeEditingEventMonitor()
{
    m_views.volumeInlineEditorEventMonitor.reset();
}

void MVMainWindowInlineEditorPresenter::cancelAllInlineEditing()
{
    // Each existing field is told to cancel without first asking whether it is editing. This
    // method neither shows the labels again nor resets the volume kind; the finish steps tied to
    // the fields' end signals do that.
    for (MVInlineEditableTextField* editor : {m_views.currentTimeEditorField.data(),
             m_views.volumePercentageEditorField.data(), m_views.volumeDecibelEditorField.data()}) {
        if (editor != nullptr) {
            editor->cancelInlineEditing();
        }
    }
}
