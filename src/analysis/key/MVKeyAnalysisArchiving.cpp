/*
 * Lenient typed lookups in an archive dictionary: an absent key or a value of the wrong type falls
 * back to a neutral value, so a damaged archive still supplies each argument the result's
 * constructor needs.
 */
#include "analysis/key/MVKeyAnalysisArchiving.h"

bool MVKeyArchivedBoolean(const MVValue& archive, const std::string& key)
{
    const MVValue* value = archive.find(key);
    return value != nullptr && value->isNumber() && value->boolValue();
}

int64_t MVKeyArchivedInteger(const MVValue& archive, const std::string& key)
{
    const MVValue* value = archive.find(key);
    return value != nullptr && value->isNumber() ? value->integerValue() : 0;
}

double MVKeyArchivedDouble(const MVValue& archive, const std::string& key)
{
    const MVValue* value = archive.find(key);
    return value != nullptr && value->isNumber() ? value->doubleValue() : 0.0;
}

std::optional<std::string> MVKeyArchivedString(const MVValue& archive, const std::string& key)
{
    const MVValue* value = archive.find(key);
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    // Returned as an optional so that the caller can tell an absent text from an empty one.
    return value->stringValue();
}
