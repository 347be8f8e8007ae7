#pragma once

// Image-only toolbar buttons whose symbol always resolves (a drawn glyph stands in for a
// symbol this system lacks). GUI thread only; the caller owns the button (or gives it a parent).

#include <functional>
#include <string>

class QToolButton;
class QWidget;

// A flat, image-only button showing `symbolName` (template image at its own size), with no
// title and no tool tip; `accessibilityLabel` is its accessible name and description. `action`
// runs on each click.
QToolButton* MVCreateSafeSymbolButton(const std::string& symbolName, const std::string& accessibilityLabel,
    std::function<void()> action, QWidget* parent = nullptr);
