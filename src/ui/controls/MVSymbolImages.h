#pragma once

// Symbol images for buttons and indicators, named by symbol names such as "play.fill". A
// request tries the symbol, then older symbols that mean the same, and when none exists draws
// a small image of a text glyph that looks like the symbol. This system has no symbol set of
// its own: unless the interface registers a provider, every request draws its glyph.
// Drawing uses Qt Gui (QImage, QPainter) and needs a QGuiApplication for its fonts; without
// one the glyph image stays transparent. Call from the main thread; the tables are built once,
// safely under concurrent first use.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QSizeF>

enum class MVSymbolWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

struct MVSymbolConfiguration {
    double pointSize = 0;
    MVSymbolWeight weight = MVSymbolWeight::Regular;
};

struct MVSymbolImage {
    QImage image; // the pixels, with the device pixel ratio set
    QSizeF size; // in points
    bool isTemplate = false; // tinted by the control that shows it
    std::string accessibilityDescription;
    std::string symbolName; // the symbol used, "" for a drawn glyph
    std::string glyph; // the text drawn, "" for a symbol
    double glyphFontSize = 0; // the font size the glyph's place was worked out with
};

// An image for the symbol, never absent. Width and height 0 × 0 keep the symbol's own size.
MVSymbolImage MVResolveCompatibleSymbolImage(const std::string& symbolName, const std::string& accessibilityDescription,
    const MVSymbolConfiguration* configuration, bool isTemplate, double width, double height,
    double devicePixelRatio = 1);
// 14.6 points, semibold; one shared instance.
const MVSymbolConfiguration& MVUtilityControlPanelSemiboldSymbolConfiguration();

// The texts a control offers for accessibility; the interface fills them from its widget.
struct MVControlAccessibilityTexts {
    std::string accessibilityLabel;
    std::string accessibilityTitle;
    std::string toolTip;
};
// The first non-empty of label, title and tool tip, else the fallback, else "".
std::string MVControlAccessibilityDescription(
    const MVControlAccessibilityTexts* control, const std::optional<std::string>& fallback);

std::vector<std::string> MVFallbackSymbolNamesForSymbolName(const std::string& symbolName);
std::string MVFallbackGlyphForSymbolName(const std::string& symbolName);
// The larger of width and height when either is above 0, else 14.
double MVResolvedFallbackImagePointSize(double width, double height);
MVSymbolImage MVCreateFallbackGlyphImage(const std::string& glyph, const MVSymbolConfiguration* configuration,
    bool isTemplate, double width, double height, double devicePixelRatio = 1);

// The installed provider's image of a symbol name, or none for an empty name or an unknown symbol.
std::optional<MVSymbolImage> MVResolveSystemSymbolImage(
    const std::string& symbolName, const std::string& accessibilityDescription);
// Where symbol images come from (an icon theme of the interface, a test); none by default.
using MVSystemSymbolImageProvider = std::function<std::optional<QImage>(const std::string& symbolName)>;
void MVSetSystemSymbolImageProvider(MVSystemSymbolImageProvider provider);
