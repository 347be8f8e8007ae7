#pragma once

// The program's own resource folder (data shipped with it: the tempo engine's default
// configuration, sounds, icons). It is found from the running executable and nowhere else, so
// that what the program reads never depends on the folder it was started from:
//   1. <executable folder>/../share/morvane   an installed program (bin/ beside share/)
//   2. <executable folder>/resources          a program in the build tree, where the build
//                                             copies resources/ next to every program folder
// Any thread; the answer for the running program is computed once.

#include <optional>
#include <string>

#include "platform/MVURL.h"

// The running program's resource folder, or none when neither candidate exists.
std::optional<MVURL> MVAppResourcesDirectoryURL();

// The resource folder of a program at `executablePath` (rules above), or none.
std::optional<MVURL> MVAppResourcesDirectoryURLForExecutablePath(const std::string& executablePath);

// The path of the running executable (/proc/self/exe), "" when it cannot be read.
std::string MVCurrentExecutablePath();

// A resource file: `name` in `subfolder` of the resource folder, then `name` at its top level;
// none when neither is a regular file (or there is no resource folder). An empty subfolder
// looks at the top level only.
std::optional<MVURL> MVAppResourceFileURL(const std::string& name, const std::string& subfolder);
std::optional<MVURL> MVAppResourceFileURLInDirectory(
    const std::optional<MVURL>& resourcesDirectory, const std::string& name, const std::string& subfolder);
