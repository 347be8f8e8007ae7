#pragma once

// Drawn stand-ins for the symbols of the control panel whose text glyphs no font here can be
// trusted to carry: the gain lock ("lock.fill", "lock.open.fill"), the speaker of the mute
// button ("speaker.fill", "speaker.wave.1.fill", "speaker.wave.2.fill", "speaker.slash.fill")
// and the utility slots' "sparkles", "play.rectangle.fill", "play.rectangle.on.rectangle.fill"
// and "square.grid.3x3.fill". Without a symbol set the glyph fallback would draw a bullet for
// most of them and an emoji for the speaker, which fonts draw in their own colours or not at all. The shapes are
// template images (opaque where drawn, the control tints them), square, centred in the requested size. GUI thread only
// (QPainter on a QImage).

#include <QImage>
#include <QSizeF>
#include <optional>
#include <string>

#include "foundation/MVSymbolImages.h"

// Whether the symbol has a drawn stand-in.
bool MVHasDrawnSymbolGlyph(const std::string& symbolName);

// The drawn image of the symbol in `size` points (empty size: none), or none for a symbol
// without a stand-in.
std::optional<QImage> MVDrawnSymbolGlyphImage(const std::string& symbolName, QSizeF size, double devicePixelRatio);

// The symbol image a control panel button shows: the system's symbol when there is one, else
// the drawn stand-in when the symbol has one and a template is asked for, else the glyph
// fallback.
MVSymbolImage MVResolveControlPanelSymbolImage(const std::string& symbolName,
    const std::string& accessibilityDescription, const MVSymbolConfiguration* configuration, bool isTemplate,
    double width, double height, double devicePixelRatio);
