#pragma once

#include <string>
#include <string_view>

// A left-to-right run (a file path, a version, a key name) put inside a translated sentence keeps
// its own order in a right-to-left language: wrapped in LEFT-TO-RIGHT ISOLATE (U+2066) … POP
// DIRECTIONAL ISOLATE (U+2069), the bidi algorithm neither reorders its slashes and dots nor lets
// it reorder the words around it. Invisible in left-to-right text.
std::string MVLeftToRightIsolated(std::string_view text);
