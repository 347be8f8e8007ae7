#pragma once

// A binary property-list writer ("bplist00", format version 1.0) that runs in linear time.
// libplist 2.2 (Debian 12) finds repeated objects through a hash table of fixed size, which
// makes its writer quadratic: a playlist file of 100,000 tracks took tens of seconds. This
// writer keeps one table per kind of object (texts, integers, reals, dates) and writes the
// same bytes for the same value every time. Any reader of binary property lists reads its
// output (libplist, Python's plistlib, the platform's own).
// Reentrant: any thread may call it. MVBinaryPlistSerializeArray flattens the elements of the
// array on several threads and merges them into the same bytes.

#include <cstdint>
#include <vector>

#include "platform/MVError.h"
#include "platform/MVValue.h"

// The value as a binary property list; the errors of MVPlist::checkWritable for a value that a
// property list cannot hold.
MVResult<std::vector<uint8_t>> MVBinaryPlistSerialize(const MVValue& value);
// The same for an array, without wrapping it in an MVValue first (which would copy it).
MVResult<std::vector<uint8_t>> MVBinaryPlistSerializeArray(const MVValue::Array& array);
