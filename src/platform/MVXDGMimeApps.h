#pragma once

// The desktop's database of default applications: desktop entries, mimeapps.list files and the
// MIME cache of update-desktop-database, as the freedesktop.org specifications lay them out.
// Applications are named by desktop id ("org.example.App.desktop").
//
// Every function reads the XDG environment variables afresh and touches only files: safe from
// any thread, though two writers of mimeapps.list at the same moment would race (the last
// rename wins; neither ever leaves a half-written file).

#include <optional>
#include <string>
#include <vector>

namespace MVXDG {

// $XDG_CONFIG_HOME when absolute, else ~/.config; $XDG_DATA_HOME when absolute, else
// ~/.local/share.
std::string configHome();
std::string dataHome();
// $XDG_CONFIG_DIRS (absolute entries) or /etc/xdg; $XDG_DATA_DIRS or /usr/local/share:/usr/share.
std::vector<std::string> configDirs();
std::vector<std::string> dataDirs();
// $XDG_CURRENT_DESKTOP split at ":", lower-cased.
std::vector<std::string> currentDesktops();

// The mimeapps.list files in lookup order (existing or not): for each of config home, the
// config dirs, data home's and the data dirs' "applications", first the desktop-specific
// "<desktop>-mimeapps.list" files, then "mimeapps.list".
std::vector<std::string> mimeAppsListPaths();

// The file of an installed desktop entry, searched in data home, then the data dirs
// ("applications/<id>"); none when no readable file exists.
std::optional<std::string> desktopEntryPath(const std::string& desktopId);

// The MIME types a desktop entry file declares (its MimeType key); empty when unreadable.
std::vector<std::string> desktopEntryMIMETypes(const std::string& path);

// The default application of a MIME type: the first installed entry listed under
// [Default Applications] in lookup order; when none is listed, the most preferred
// application that can open the type (below). None when no application can.
std::optional<std::string> defaultApplicationForMIMEType(const std::string& mimeType);

// Every installed application that can open the type, most preferred first: the
// [Added Associations] in lookup order, then the entries that declare the type (from each
// applications folder's mimeinfo.cache, or its desktop files when there is no cache), less
// those under [Removed Associations]. No duplicates.
std::vector<std::string> applicationsForMIMEType(const std::string& mimeType);

// Records the application as the type's default in $XDG_CONFIG_HOME/mimeapps.list under
// [Default Applications], keeping every other line (a symbolic link is written through). The
// file is replaced atomically. 0 on success, else a negative errno value.
int setDefaultApplicationForMIMEType(const std::string& mimeType, const std::string& desktopId);

// The text of mimeapps.list after setting one default (pure; for the function above).
std::string mimeAppsListBySettingDefault(
    const std::string& contents, const std::string& mimeType, const std::string& desktopId);

} // namespace MVXDG
