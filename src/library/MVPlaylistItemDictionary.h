#pragma once

// The typed readers of the stored item dictionary (`MVPlaylistItem::persistentRepresentation`
// writes it, `MVPlaylistItem::itemFromDictionary` reads it back). Each reader takes one stored
// value, possibly absent; a value of the wrong kind reads as the key's default. Numbers and
// texts answer the boolean, integer and floating-point queries (a text by its leading number,
// a boolean text when it begins with Y, y, T, t or a digit 1 to 9); other values do not.
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/MVValue.h"

// The title written for an item whose title and file name are both empty.
extern const std::string MVPlaylistItemUnknownTitle; // "未知音频"

std::optional<std::string> MVPlaylistItemStringValue(const MVValue* value);
bool MVPlaylistItemBoolValue(const MVValue* value, bool fallback);
int64_t MVPlaylistItemIntegerValue(const MVValue* value, int64_t fallback);
double MVPlaylistItemDoubleValue(const MVValue* value);
