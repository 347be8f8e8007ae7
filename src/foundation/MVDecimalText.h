#pragma once

// Decimal numbers as people type them in the interface language: a point always, and the
// language's own decimal separator as well ("," in German, French, Russian and Spanish, "٫" in
// Arabic). The language is the interface's, never the process locale's. Pure functions, safe
// from any thread.

#include <cstdint>
#include <string>
#include <string_view>

// The decimal separator the language writes: "," or "٫", else ".".
std::string MVDecimalSeparatorForAppLanguage(int64_t language);
// The text with each of the language's separators as "."; everything else as it stands.
std::string MVDecimalTextWithPoint(std::string_view text, int64_t language);
