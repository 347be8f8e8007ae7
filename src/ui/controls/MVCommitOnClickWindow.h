#pragma once

// A top-level window that ends an inline text edit when the user presses any mouse button on
// a passive part of it (the background, a label, decoration) instead of leaving the cursor
// blinking in the field. An application event filter sees each press before the widget under
// the pointer does; the press is always delivered afterwards, so the click that ended the edit
// still acts. The edit ends by taking the focus away, which line edits treat as a commit.
// GUI thread only.

#include <QWidget>

// Whether a press on `hit` (may be null) lands in a passive part of the window while
// `editing` (may be null) is being edited: true for the background, plain views and labels
// that are neither editable nor selectable; false inside the edited field, on any control
// (buttons, sliders, combo boxes, focusable widgets) and on lists and scrolling areas.
bool MVWindowClickShouldBeTreatedAsPassiveView(const QWidget* hit, const QWidget* editing);

class MVCommitOnClickWindow : public QWidget {
    Q_OBJECT

public:
    explicit MVCommitOnClickWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The line edit of this window whose text is being edited, if any.
    QWidget* mv_activeEditingView() const;
    bool mv_shouldCommitEditingForMousePress(QWidget* target) const;
};
