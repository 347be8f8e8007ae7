#pragma once

// Delivering the interface's work on the GUI thread.

#include <functional>

// Runs at once on the GUI thread, else on the main queue; nothing for an empty block.
void MVRunOnMainQueue(std::function<void()> block);
