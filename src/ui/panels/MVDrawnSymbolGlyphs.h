#pragma once

// Drawn stand-ins for the symbols of the main window's buttons, which no font here can be
// trusted to carry: the gain lock and the speaker of the control panel, the transport ("play.fill",
// "backward.fill", "gobackward.N" …), the playback modes ("shuffle", "repeat.1", "nosign" …),
// the utility slots ("sparkles", "tuningfork", "gearshape.fill", "moon.fill" …), the sidebar's
// "plus", "pencil", "trash" and "plus.circle", and the search field's "magnifyingglass". The
// glyph fallback would draw a faint text character, a bullet or an emoji (which fonts draw in
// their own colours or not at all). Each is a simple vector shape, antialiased, square and
// centred in the requested size, opaque where drawn in one colour so that its control can tint
// it. GUI thread only (QPainter on a QImage).

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <optional>
#include <string>

#include "ui/controls/MVSymbolImages.h"

// Whether the symbol has a drawn stand-in.
bool MVHasDrawnSymbolGlyph(const std::string& symbolName);

// The drawn image of the symbol in `size` points (empty size: none), or none for a symbol
// without a stand-in. The shape is drawn in `colour` (its alpha too), its strokes as heavy as
// `weight` asks.
std::optional<QImage> MVDrawnSymbolGlyphImage(const std::string& symbolName, QSizeF size, double devicePixelRatio,
    const QColor& colour = QColor(0, 0, 0), MVSymbolWeight weight = MVSymbolWeight::Semibold);

// The symbol image a control panel button shows: the system's symbol when there is one, else
// the drawn stand-in when the symbol has one (black for a template, else the glyph fallback's
// colour), else the glyph fallback.
MVSymbolImage MVResolveControlPanelSymbolImage(const std::string& symbolName,
    const std::string& accessibilityDescription, const MVSymbolConfiguration* configuration, bool isTemplate,
    double width, double height, double devicePixelRatio);
// The control panel's utility symbol (the toolbar's buttons, the toolbar slots of the settings
// window): 17 × 17 points, template, resolved as above; no configuration means the shared one.
MVSymbolImage MVConfiguredUtilityControlPanelSymbolImage(const std::string& symbolName,
    const std::string& accessibilityDescription, const MVSymbolConfiguration* configuration = nullptr,
    double devicePixelRatio = 1);
