/*
 * Forwards help texts to one MVHoverHelpTracker and relays its change signal. The tracker is
 * created by the first call that needs it, while the queries only read it and answer none or null
 * before that.
 */
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"

#include "ui/controls/MVHoverHelpTracker.h"

MVMainWindowHoverHelpPresenter::MVMainWindowHoverHelpPresenter(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
}

MVMainWindowHoverHelpPresenter::~MVMainWindowHoverHelpPresenter() = default;

MVHoverHelpTracker& MVMainWindowHoverHelpPresenter::hoverHelpTracker()
{
    if (!m_tracker) {
        // Owned through the QObject parent, so the QPointer member frees nothing. The relay is
        // connected here, once for each tracker made.
        m_tracker = new MVHoverHelpTracker(m_window, this);
        connect(m_tracker, &MVHoverHelpTracker::activeHoverHelpDidChange, this,
            &MVMainWindowHoverHelpPresenter::activeHoverHelpDidChange);
    }
    return *m_tracker;
}

void MVMainWindowHoverHelpPresenter::setHoverHelpText(QWidget* view, const std::optional<std::string>& text)
{
    hoverHelpTracker().setHoverHelpText(view, text);
}

std::optional<std::string> MVMainWindowHoverHelpPresenter::activeHoverHelpText()
{
    return m_tracker ? m_tracker->activeHoverHelpText() : std::nullopt;
}

QWidget* MVMainWindowHoverHelpPresenter::activeHoverHelpView() const
{
    return m_tracker ? m_tracker->activeHoverHelpView() : nullptr;
}

void MVMainWindowHoverHelpPresenter::clearActiveHoverHelpAndRefreshStatus()
{
    if (m_tracker) {
        m_tracker->clearActiveHoverHelp();
    }
    // Emitted without a tracker too, so listeners redraw on every call.
    emit activeHoverHelpDidChange();
}
