#pragma once

// A push button of a fixed width whose title may be longer than its room: the title is cut with
// an ellipsis to the room the style leaves beside the icon, and the whole title goes first in
// the tooltip. GUI thread only; call after the button has its size, font, icon and style sheet.

#include <QString>

class QPushButton;

// The width the button's style leaves for the title (the icon and its spacing taken off).
double MVPushButtonTitleRoom(QPushButton* button);

// Sets the title, cut to the room when needed, and the tooltip: the whole title (when it was
// cut), then `help` on a line of its own (when not empty). Returns whether the title was cut.
bool MVSetElidedPushButtonTitle(QPushButton* button, const QString& title, const QString& help = {});
