#pragma once

// Stored main-window layouts: the content size with the sidebar width (the divider between
// the playlists and the tracks). Two layouts are kept, the last used one and the user's custom
// default, and a switch says whether launch restores the last used one. Sizes and widths are
// whole points (rounded half away from zero) when stored and again when read. A layout counts
// as stored only when its size is valid; its width alone may be missing (it then reads as 0).
// None of these posts a notification. Meant for the main thread (the main window and the
// settings window); the store itself is thread-safe.

#include <string>

struct MVMainWindowContentSize {
    double width = 0;
    double height = 0;
    bool operator==(const MVMainWindowContentSize&) const = default;
};

bool MVStoredRestoresLastMainWindowLayoutOnLaunch(); // false when absent
bool MVSetStoredRestoresLastMainWindowLayoutOnLaunch(bool restores);

bool MVReadStoredLastUsedMainWindowLayout(MVMainWindowContentSize* outSize, double* outSidebarWidth);
bool MVStoreLastUsedMainWindowLayout(double width, double height, double sidebarWidth);

bool MVHasStoredCustomDefaultMainWindowLayout();
bool MVReadStoredCustomDefaultMainWindowLayout(MVMainWindowContentSize* outSize, double* outSidebarWidth);
bool MVStoreCustomDefaultMainWindowLayout(double width, double height, double sidebarWidth);
// Removes both custom-default keys; false when neither was stored.
bool MVResetStoredCustomDefaultMainWindowLayout();

// The shared steps, for either pair of keys.
// Reads a layout: false when the size text is absent, empty or not a valid size.
bool MVReadStoredMainWindowLayout(
    const std::string& sizeKey, const std::string& widthKey, MVMainWindowContentSize* outSize, double* outSidebarWidth);
// Writes both keys when the rounded size or width differs from the stored one; false (and
// nothing written) when either is invalid or nothing changed.
bool MVStoreMainWindowLayout(
    const std::string& sizeKey, const std::string& widthKey, double width, double height, double sidebarWidth);
// Validity (finite and above 0) and, given a place, the rounded values.
bool MVNormalizedMainWindowLayoutContentSize(MVMainWindowContentSize* outSize, double width, double height);
bool MVNormalizedMainWindowLayoutSidebarWidth(double* outWidth, double width);

// The size texts in their stored form, "{1180, 720}" (width, height). An unreadable text
// gives the zero size.
std::string MVStringFromMainWindowContentSize(const MVMainWindowContentSize& size);
MVMainWindowContentSize MVMainWindowContentSizeFromString(const std::string& text);
