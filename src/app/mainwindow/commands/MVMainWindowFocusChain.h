#pragma once

// Tab and Shift+Tab in the main window: the focus walks the window's parts in one order (as the
// window gives them: the sidebar's buttons, the search field, the playlists, the tracks, the
// analysis and transport buttons, the utility buttons, the volume block, then round again)
// rather than the order the widgets were made in. A part that is hidden, disabled or takes no
// focus is passed over. Only a press whose focus is one of the parts, or none, is taken: an
// inline editor, a dialog or a pop-up keeps its own Tab. GUI thread only.

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QWidget;

class MVMainWindowFocusChain : public QObject {
public:
    // `parts` gives the parts in Tab order as they are now (some may be null).
    MVMainWindowFocusChain(QWidget* window, std::function<std::vector<QWidget*>()> parts, QObject* parent = nullptr);
    ~MVMainWindowFocusChain() override;

    // Moves the focus to the next (or previous) part; false when there is none to go to.
    bool moveFocus(bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QWidget*> mv_reachableParts() const;

    QPointer<QWidget> m_window;
    std::function<std::vector<QWidget*>()> m_parts;
};
