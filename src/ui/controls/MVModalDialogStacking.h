#pragma once

// A window of ours brought to the front while a modal dialog waits for an answer (the "Action
// Failed" sheet on the main window) must not cover that dialog: the window manager stacks a
// window shown or raised later above it, and the dialog would sit hidden behind the lyrics or the
// video until the user moved one of them.

class QWidget;

// Puts the modal dialog that waits for an answer, if any and other than `window`, back in front of
// `window`, which was just shown or raised.
void MVRaiseModalDialogAbove(const QWidget* window);
