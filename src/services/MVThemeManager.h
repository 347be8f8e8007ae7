#pragma once

// The keeper of the program's colours: the accent the user chose and the ready-made accent
// tokens drawing code reads, and the two surface colours (window background, floating block)
// with a light and a dark default and an optional user choice that applies only in the custom
// theme mode. The choices persist in MVAppUserDefaults() as "r,g,b,a" texts with six decimals,
// written and read independently of the process locale.
//
// Light or dark: an explicit appearance, or for `Current` the program's own: theme modes 1
// and 2 force it, mode 3 follows the custom text tone, mode 0 asks the system-appearance
// provider that the interface installs (the desktop's colour scheme); without one, light.
//
// Main thread only; no locks. One instance, `sharedManager()`.

#include <functional>
#include <optional>
#include <string>

// An sRGB colour with components in 0..1.
struct MVThemeColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    MVThemeColor withAlpha(double newAlpha) const { return {red, green, blue, newAlpha}; }
    bool operator==(const MVThemeColor&) const = default;
};

enum class MVThemeAppearance { Current, Light, Dark };

// Posted (object: the manager) after a stored accent, window background or floating-block
// colour changed.
extern const std::string MVAccentThemeDidChangeNotification;

class MVThemeManager {
public:
    static MVThemeManager& sharedManager();

    MVThemeManager(const MVThemeManager&) = delete;
    MVThemeManager& operator=(const MVThemeManager&) = delete;

    // The desktop's light or dark preference, asked for the follow-system mode; true is dark.
    static void setSystemAppearanceIsDarkProvider(std::function<bool()> provider);

    const MVThemeColor& baseAccentColor() const { return m_baseAccentColor; }
    const MVThemeColor& accentColor() const { return m_accentColor; }
    const MVThemeColor& accentMutedColor() const { return m_accentMutedColor; } // 16 % to white, alpha 0.24
    const MVThemeColor& accentSelectionColor() const { return m_accentSelectionColor; } // alpha 0.96
    const MVThemeColor& accentWaveformColor() const { return m_accentWaveformColor; } // 4 % to white, alpha 1
    const MVThemeColor& accentProgressColor() const { return m_accentProgressColor; } // = waveform colour
    const MVThemeColor& accentGlassGlowColor() const { return m_accentGlassGlowColor; } // alpha 0.24

    static MVThemeColor defaultAccentColor();
    // The stored accent, else the default.
    MVThemeColor storedAccentColor() const;
    // None stores the default accent. False when the accent stays the same (within 0.0005).
    bool setStoredAccentColor(const std::optional<MVThemeColor>& color);
    void rebuildTokens();

    MVThemeColor defaultBackgroundSolidColorForAppearance(MVThemeAppearance appearance) const;
    MVThemeColor configuredBackgroundSolidColorForAppearance(MVThemeAppearance appearance) const;
    MVThemeColor storedBackgroundSolidColorForAppearance(MVThemeAppearance appearance) const;
    bool hasStoredBackgroundSolidColor() const;
    bool setStoredBackgroundSolidColor(const std::optional<MVThemeColor>& color);
    bool resetStoredBackgroundSolidColor();

    MVThemeColor defaultFloatingBlockSolidColorForAppearance(MVThemeAppearance appearance) const;
    MVThemeColor configuredFloatingBlockSolidColorForAppearance(MVThemeAppearance appearance) const;
    MVThemeColor storedFloatingBlockSolidColorForAppearance(MVThemeAppearance appearance) const;
    bool hasStoredFloatingBlockSolidColor() const;
    bool setStoredFloatingBlockSolidColor(const std::optional<MVThemeColor>& color);
    bool resetStoredFloatingBlockSolidColor();

    // The window background in effect; panels and custom controls paint with it.
    MVThemeColor panelSolidBackgroundColorForAppearance(MVThemeAppearance appearance) const;
    MVThemeColor listSeparatorColorForAppearance(MVThemeAppearance appearance) const;

private:
    friend struct MVThemeManagerTestAccess;
    MVThemeManager();

    struct Surface;
    static const Surface& mv_backgroundSurface();
    static const Surface& mv_floatingBlockSurface();
    MVThemeColor mv_defaultFor(const Surface& surface, MVThemeAppearance appearance) const;
    MVThemeColor mv_configuredFor(const Surface& surface, MVThemeAppearance appearance) const;
    MVThemeColor mv_inEffectFor(const Surface& surface, MVThemeAppearance appearance) const;
    bool mv_store(const Surface& surface, const std::optional<MVThemeColor>& color);
    bool mv_reset(const Surface& surface);
    void mv_postChange();

    MVThemeColor m_baseAccentColor;
    MVThemeColor m_accentColor;
    MVThemeColor m_accentMutedColor;
    MVThemeColor m_accentSelectionColor;
    MVThemeColor m_accentWaveformColor;
    MVThemeColor m_accentProgressColor;
    MVThemeColor m_accentGlassGlowColor;
};

// The rules behind the manager.
bool MVThemeComponentIsValid(double value);
// "r,g,b,a", each part a decimal in 0..1 (white space around it allowed); none otherwise.
std::optional<MVThemeColor> MVThemeColorFromSerializedValue(const std::optional<std::string>& text);
// "%.6f,%.6f,%.6f,%.6f" in any locale; "" for none.
std::string MVThemeSerializedColor(const std::optional<MVThemeColor>& color);
std::optional<MVThemeColor> MVThemeStoredColorForKey(const std::string& key);
// Every component within 0.0005; two absent colours are equal.
bool MVThemeColorsEqual(const std::optional<MVThemeColor>& a, const std::optional<MVThemeColor>& b);
bool MVThemeAppearanceIsDark(MVThemeAppearance appearance);
bool MVThemeUsesCustomMaterialColors();
// base × (1 − fraction) + other × fraction, fraction clamped to 0..1 (NaN counts as 0).
MVThemeColor MVThemeMix(const MVThemeColor& base, const MVThemeColor& other, double fraction);
