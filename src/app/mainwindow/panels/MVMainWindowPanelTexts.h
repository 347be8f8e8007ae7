#pragma once

// Re-applies the main window panels' texts when the interface language changes: titles, menu
// titles, placeholders and hover helps, the seek buttons, and the two helps that a plain pass
// would leave in the old language (the gain lock, whose help is only rewritten with its symbol,
// and the current-time cell's). GUI thread only.

class MVMainWindowController;

// One pass now (the controller's `reloadLocalizedStrings` runs it when the language changes).
void MVApplyLocalizedStringsToMainWindowPanels(MVMainWindowController& controller);
