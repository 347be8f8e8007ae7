#pragma once

// The stored preferences of the interface appearance, the main-window materials, the waveform
// channel layout and the loudness display, kept in `MVAppUserDefaults()`.
//
// Each preference has a normaliser, a getter (never writes; an absent key reads as the
// default) and a setter that returns true when it wrote a new value and posted the change
// notification, false when the normalised value equals the current one. Getters may be called
// from any thread; setters from the main thread (observers run synchronously before they return).

#include <cstdint>
#include <string>

// Change notifications; each value is the name itself. Posted with no sender.
extern const std::string MVInterfaceThemeModeDidChangeNotification; // userInfo "mode": integer
extern const std::string MVInterfaceCustomTextToneDidChangeNotification; // userInfo "tone": integer
extern const std::string MVWaveformChannelLayoutDidChangeNotification; // userInfo "layout": integer
extern const std::string MVWindowMaterialOpacityDidChangeNotification; // userInfo "opacity": double
extern const std::string MVFloatingBlockMaterialOpacityDidChangeNotification; // userInfo "opacity": double
extern const std::string MVFloatingBlockShadowDepthDidChangeNotification; // userInfo "depth": double
extern const std::string MVLoudnessDisplayPreferencesDidChangeNotification; // userInfo "metrics": unsigned

// 0 follow the system appearance, 1 light, 2 dark, 3 custom (light or dark by the text tone).
int64_t MVNormalizedInterfaceThemeMode(int64_t mode);
int64_t MVStoredInterfaceThemeMode();
bool MVSetStoredInterfaceThemeMode(int64_t mode);

// 0 dark text (light appearance), 1 light text (dark appearance); matters in theme mode 3.
int64_t MVNormalizedInterfaceCustomTextTone(int64_t tone);
int64_t MVStoredInterfaceCustomTextTone();
bool MVSetStoredInterfaceCustomTextTone(int64_t tone);

// 0 mono waveform, 1 stereo waveform (left on top), 2 auto detect by the file's channel count.
int64_t MVNormalizedWaveformChannelLayout(int64_t layout);
int64_t MVStoredWaveformChannelLayout();
bool MVSetStoredWaveformChannelLayout(int64_t layout);

// How much of the glass look the three main panels keep: 1 full glass, 0 opaque. Default 0.
double MVNormalizedWindowMaterialOpacity(double opacity);
double MVStoredWindowMaterialOpacity();
bool MVSetStoredWindowMaterialOpacity(double opacity);

// The same for the floating blocks. Default 0.
double MVNormalizedFloatingBlockMaterialOpacity(double opacity);
double MVStoredFloatingBlockMaterialOpacity();
bool MVSetStoredFloatingBlockMaterialOpacity(double opacity);
// 1.0.
double MVMaximumFloatingBlockMaterialOpacity();
// The opacity the blocks apply: the normalised value times 0.7.
double MVEffectiveFloatingBlockMaterialOpacity(double opacity);

// Depth of the shadow the floating blocks cast on the panels, in [0, 1]. Default 0.5.
double MVNormalizedFloatingBlockShadowDepth(double depth);
double MVStoredFloatingBlockShadowDepth();
bool MVSetStoredFloatingBlockShadowDepth(double depth);

// Bit set of loudness figures shown: 1 integrated, 2 short-term maximum, 4 momentary maximum,
// 8 true peak, 16 loudness range.
uint64_t MVNormalizedLoudnessDisplayMetrics(uint64_t metrics);
uint64_t MVStoredLoudnessDisplayMetrics();
bool MVSetStoredLoudnessDisplayMetrics(uint64_t metrics);
// 9: integrated loudness and true peak.
uint64_t MVDefaultLoudnessDisplayMetrics();
// 31.
uint64_t MVAllLoudnessDisplayMetrics();

// A window appearance; None lets the window follow the system's.
enum class MVWindowAppearance { None, Light, Dark };

// The appearance for a theme mode (normalised first): 0 none, 1 light, 2 dark, 3 dark when the
// stored custom text tone is 1 (light text), else light. The tone is read at each call.
MVWindowAppearance MVAppearanceForInterfaceThemeMode(int64_t mode);
