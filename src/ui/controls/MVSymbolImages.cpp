/*
 * Turns a symbol name into an image by trying a list of names against a replaceable provider and,
 * if none gives an image, painting a text glyph with Qt. MVResolveCompatibleSymbolImage drives
 * this: it builds the candidate list, asks for one name after another, sizes the first hit, and
 * otherwise passes the text from the glyph table to the drawing code. The provider is the one
 * piece of shared state that changes and sits behind a mutex; the tables stay constant once built.
 */
#include "ui/controls/MVSymbolImages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>

namespace {

const std::string kBullet = "\u2022";
constexpr double kDefaultPointSize = 14;
// 72 dots per inch: one point is one pixel at a device pixel ratio of 1.
constexpr int kDotsPerMeterAt72DPI = 2835;

std::mutex gProviderMutex;
MVSystemSymbolImageProvider gProvider;

bool hasPrefix(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The integer a text starts with: leading blanks, an optional sign, then digits
// (saturating); 0 without digits.
long long leadingIntegerValue(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The limit leaves room for one more digit up to 9, so the multiplication cannot overflow.
        // Past it the value becomes LLONG_MAX and stays there for the remaining digits; negating
        // that still fits.
        value = value > (LLONG_MAX - 9) / 10 ? LLONG_MAX : value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

QImage transparentImage(QSizeF points, double devicePixelRatio)
{
    // Rounded up so that a fractional size is not cut off: 14.6 points at a ratio of 2 are 29.2
    // pixels and become 30. The lower bound of 1 keeps a zero or negative side from giving a null
    // image, on which nothing could be painted.
    const int width = std::max(1, static_cast<int>(std::ceil(points.width() * devicePixelRatio)));
    const int height = std::max(1, static_cast<int>(std::ceil(points.height() * devicePixelRatio)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Font metrics and the painter take their resolution from the image, so this makes a font's
    // point size count in the same units as the image's size in points.
    image.setDotsPerMeterX(kDotsPerMeterAt72DPI);
    image.setDotsPerMeterY(kDotsPerMeterAt72DPI);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace

const MVSymbolConfiguration& MVUtilityControlPanelSemiboldSymbolConfiguration()
{
    static const MVSymbolConfiguration configuration{14.6, MVSymbolWeight::Semibold};
    return configuration;
}

std::vector<std::string> MVFallbackSymbolNamesForSymbolName(const std::string& symbolName)
{
    // The dot belongs to the prefix: "gobackward.15" gets these names, while plain "gobackward"
    // goes on to the table and gets none.
    if (hasPrefix(symbolName, "gobackward.")) {
        return {"gobackward", "arrow.counterclockwise"};
    }
    if (hasPrefix(symbolName, "goforward.")) {
        return {"goforward", "arrow.clockwise"};
    }
    // Each list is in order of preference, because the resolver takes the first name the provider
    // knows. The names are not expanded again, so a list has to hold all the substitutes wanted
    // for its key.
    static const std::map<std::string, std::vector<std::string>> kFallbacks = {
        {"arrow.trianglehead.2.clockwise", {"repeat", "arrow.clockwise"}},
        {"backward.fill", {"backward"}},
        {"circle.lefthalf.filled", {"circle", "circle.fill"}},
        {"forward.fill", {"forward"}},
        {"gearshape.fill", {"gearshape", "gear"}},
        {"magnifyingglass", {"magnifyingglass.circle"}},
        {"moon.fill", {"moon"}},
        {"music.note", {"music.note.list", "music.quarternote.3"}},
        {"nosign", {"slash.circle", "xmark.circle"}},
        {"pause.fill", {"pause"}},
        {"play.fill", {"play"}},
        {"plus.circle", {"plus.circle.fill", "plus"}},
        {"repeat.1", {"repeat"}},
        {"shuffle", {"arrow.left.arrow.right"}},
        {"speaker.slash.fill", {"speaker.slash", "speaker"}},
        {"speaker.wave.1.fill", {"speaker.wave.1", "speaker"}},
        {"speaker.wave.2.fill", {"speaker.wave.2", "speaker"}},
        {"sun.max.fill", {"sun.max", "sun.min"}},
        {"tuningfork", {"music.note", "waveform"}},
    };
    const auto found = kFallbacks.find(symbolName);
    return found == kFallbacks.end() ? std::vector<std::string>() : found->second;
}

std::string MVFallbackGlyphForSymbolName(const std::string& symbolName)
{
    for (const auto& [prefix, arrow] : {std::pair<const char*, const char*>{"gobackward.", "\u21BA"},
             std::pair<const char*, const char*>{"goforward.", "\u21BB"}}) {
        if (hasPrefix(symbolName, prefix)) {
            // "gobackward.15" gives the arrow followed by 15. A suffix without leading digits
            // reads as 0 and gives the bullet, as does a negative number; text after the digits is
            // ignored.
            const long long seconds = leadingIntegerValue(symbolName.substr(std::char_traits<char>::length(prefix)));
            return seconds >= 1 ? std::string(arrow) + std::to_string(seconds) : kBullet;
        }
    }
    static const std::map<std::string, std::string> kGlyphs = {
        {"arrow.trianglehead.2.clockwise", "\u21BB"},
        {"backward.fill", "\u23EE"},
        {"circle.lefthalf.filled", "\u25D0"},
        {"forward.fill", "\u23ED"},
        {"gearshape.fill", "\u2699"},
        {"magnifyingglass", "\u2315"},
        {"moon.fill", "\u263E"},
        {"music.note", "\u266A"},
        {"nosign", "\u2205"},
        {"pause.fill", "\u275A\u275A"},
        {"pencil", "\u270E"},
        {"play.fill", "\u25B6"},
        {"plus", "+"},
        {"plus.circle", "+"},
        {"repeat.1", "1\u21BB"},
        {"shuffle", "\u21C4"},
        {"speaker.slash.fill", "\U0001F507"},
        {"speaker.wave.1.fill", "\U0001F509"},
        {"speaker.wave.2.fill", "\U0001F50A"},
        {"sun.max.fill", "\u2600"},
        {"trash", "\u232B"},
        {"tuningfork", "A"},
    };
    const auto found = kGlyphs.find(symbolName);
    // An empty or unknown name ends here too, so the caller gets a glyph to draw for any name.
    return found == kGlyphs.end() ? kBullet : found->second;
}

double MVResolvedFallbackImagePointSize(double width, double height)
{
    if (width > 0 || height > 0) {
        return std::max(width, height);
    }
    return kDefaultPointSize;
}

// Looks for the largest font size, in steps of one, at which the glyph fits, then paints it on a
// transparent image. A 0 × 0 request gives a 20 × 20 point image and a search starting at 13; a 16
// × 16 request keeps its size and starts at 15.
MVSymbolImage MVCreateFallbackGlyphImage(const std::string& glyph, const MVSymbolConfiguration* configuration,
    bool isTemplate, double width, double height, double devicePixelRatio)
{
    // The glyph's size follows the requested size only; the configuration plays no part.
    const double pointSize = MVResolvedFallbackImagePointSize(width, height);
    QSizeF size(width, height);
    if (width == 0 && height == 0) {
        size = QSizeF(pointSize + 6, pointSize + 6);
    }
    // Written as a negated comparison so that NaN is replaced as well as zero and negative ratios.
    if (!(devicePixelRatio > 0)) {
        devicePixelRatio = 1;
    }
    MVSymbolImage result;
    result.image = transparentImage(size, devicePixelRatio);
    result.size = size;
    result.isTemplate = isTemplate;
    result.glyph = glyph;

    // The label colour for a template image (the control tints it), else the accent colour.
    const QColor colour = isTemplate ? QColor(0, 0, 0, 217) : QColor(0, 122, 255);
    const QString text = QString::fromStdString(glyph);
    double fontSize = std::max(pointSize - 1, 10.0);
    QFont font;
    if (qGuiApp != nullptr) {
        font = QGuiApplication::font();
    }
    font.setWeight(QFont::DemiBold);
    font.setStyleStrategy(QFont::PreferAntialias);
    double drawnSize = fontSize;
    // Two sizes are tracked because they part when nothing fits: from a start of 13 the loop ends
    // with `drawnSize` at 8 and `fontSize` at 7. The glyph is then painted at 8 but placed with 7.
    while (fontSize >= 8) {
        drawnSize = fontSize;
        // Font metrics need the application object. Without it the starting size is recorded
        // untested.
        if (qGuiApp == nullptr) {
            break;
        }
        font.setPointSizeF(fontSize);
        // Measured against the image rather than the screen, so the result holds for the
        // resolution the glyph is painted at. The width must leave 2 points free, while the line
        // height may exceed the image by 2, since it includes space above and below the glyph.
        const QFontMetricsF metrics(font, &result.image);
        if (metrics.horizontalAdvance(text) <= size.width() - 2 && metrics.height() <= size.height() + 2) {
            break;
        }
        fontSize -= 1;
    }
    result.glyphFontSize = fontSize;

    if (qGuiApp != nullptr && !text.isEmpty()) {
        font.setPointSizeF(drawnSize);
        QPainter painter(&result.image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(colour);
        // The place is worked out with the origin at the bottom left, as the layout rules say.
        const double bottom = std::floor((size.height() - fontSize) * 0.5) - 1;
        const double boxHeight = fontSize + 2;
        // Turns the bottom-based place into Qt's top-left coordinates. For a 20 point image and a
        // font size of 13, `bottom` is 2 and the box 15 high, so its top is at 3. Text taller than
        // the box is still drawn whole because of TextDontClip.
        const QRectF box(0, size.height() - bottom - boxHeight, size.width(), boxHeight);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, text);
    }
    return result;
}

void MVSetSystemSymbolImageProvider(MVSystemSymbolImageProvider provider)
{
    std::lock_guard<std::mutex> lock(gProviderMutex);
    gProvider = std::move(provider);
}

std::optional<MVSymbolImage> MVResolveSystemSymbolImage(
    const std::string& symbolName, const std::string& accessibilityDescription)
{
    if (symbolName.empty()) {
        return std::nullopt;
    }
    MVSystemSymbolImageProvider provider;
    {
        // The provider is copied under the lock and called after it is released. A slow provider
        // thus does not block others, and one that calls back into this function or replaces the
        // provider does not deadlock.
        std::lock_guard<std::mutex> lock(gProviderMutex);
        provider = gProvider;
    }
    if (!provider) {
        return std::nullopt;
    }
    std::optional<QImage> image = provider(symbolName);
    if (!image.has_value() || image->isNull()) {
        return std::nullopt;
    }
    MVSymbolImage result;
    result.image = *image;
    // Pixels become points here: a 40 pixel wide image with a ratio of 2 is 20 points wide.
    result.size = QSizeF(image->width() / image->devicePixelRatio(), image->height() / image->devicePixelRatio());
    result.accessibilityDescription = accessibilityDescription;
    result.symbolName = symbolName;
    return result;
}

MVSymbolImage MVResolveCompatibleSymbolImage(const std::string& symbolName, const std::string& accessibilityDescription,
    const MVSymbolConfiguration* configuration, bool isTemplate, double width, double height, double devicePixelRatio)
{
    std::vector<std::string> candidates;
    if (!symbolName.empty()) {
        candidates.push_back(symbolName);
    }
    for (const std::string& fallback : MVFallbackSymbolNamesForSymbolName(symbolName)) {
        // Skips repeats so that the provider is not asked twice for the same name.
        if (!fallback.empty() && std::find(candidates.begin(), candidates.end(), fallback) == candidates.end()) {
            candidates.push_back(fallback);
        }
    }
    for (const std::string& candidate : candidates) {
        std::optional<MVSymbolImage> symbol = MVResolveSystemSymbolImage(candidate, accessibilityDescription);
        if (!symbol.has_value()) {
            continue;
        }
        // Width and height are scaled by one factor, which keeps the proportions: a 20 × 10 symbol
        // at 14.6 points becomes 29.2 × 14.6. The height check avoids a division by zero.
        if (configuration != nullptr && configuration->pointSize > 0 && symbol->size.height() > 0) {
            // A configured symbol is as tall as its point size.
            symbol->size = symbol->size * (configuration->pointSize / symbol->size.height());
        }
        // A requested size replaces the configured one and is taken as given, without keeping the
        // proportions. The pixels stay as they are; scaling is left to the code that draws the
        // image.
        if (!(width == 0 && height == 0)) {
            symbol->size = QSizeF(width, height);
        }
        symbol->isTemplate = isTemplate;
        return *symbol;
    }
    MVSymbolImage drawn = MVCreateFallbackGlyphImage(
        MVFallbackGlyphForSymbolName(symbolName), configuration, isTemplate, width, height, devicePixelRatio);
    drawn.accessibilityDescription = accessibilityDescription;
    return drawn;
}

std::string MVControlAccessibilityDescription(
    const MVControlAccessibilityTexts* control, const std::optional<std::string>& fallback)
{
    if (control != nullptr) {
        for (const std::string* text :
            {&control->accessibilityLabel, &control->accessibilityTitle, &control->toolTip}) {
            if (!text->empty()) {
                return *text;
            }
        }
    }
    // Reached for a null control as well as for one whose texts are all empty.
    return fallback.value_or(std::string());
}
