#pragma once

// Reads of one archived value, shared by the key result and its timeline segments: a missing or
// non-numeric number reads as 0 (NO), a missing or non-string text as absent.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/MVValue.h"

bool MVKeyArchivedBoolean(const MVValue& archive, const std::string& key);
int64_t MVKeyArchivedInteger(const MVValue& archive, const std::string& key);
double MVKeyArchivedDouble(const MVValue& archive, const std::string& key);
std::optional<std::string> MVKeyArchivedString(const MVValue& archive, const std::string& key);
