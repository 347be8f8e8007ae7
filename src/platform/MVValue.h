#pragma once

// A property-list value: null, boolean, integer, real, string, data, date, array or
// dictionary. Integer, real and boolean are kept apart, as a binary property list keeps them.
// Dictionaries are ordered by key, so that writing the same values gives the same bytes.
// A plain value type: copy it freely, share it between threads only when nobody mutates it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class MVValue {
public:
    enum class Kind { Null, Boolean, Integer, Real, String, Data, Date, Array, Dictionary };

    using Array = std::vector<MVValue>;
    using Dictionary = std::map<std::string, MVValue>;
    using Data = std::vector<uint8_t>;
    // Seconds since 2001-01-01 00:00:00 UTC, as property lists store dates.
    struct Date {
        double secondsSinceReferenceDate = 0;
        bool operator==(const Date&) const = default;
    };

    MVValue() = default;
    MVValue(std::nullptr_t) { }
    MVValue(bool value)
        : m_storage(value)
    {
    }
    MVValue(int value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    MVValue(long value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    MVValue(long long value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    MVValue(unsigned value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    MVValue(unsigned long value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    MVValue(unsigned long long value)
        : m_storage(static_cast<int64_t>(value))
    {
    }
    MVValue(double value)
        : m_storage(value)
    {
    }
    MVValue(float value)
        : m_storage(static_cast<double>(value))
    {
    }
    MVValue(const char* value)
        : m_storage(std::string(value))
    {
    }
    MVValue(std::string value)
        : m_storage(std::move(value))
    {
    }
    MVValue(Data value)
        : m_storage(std::move(value))
    {
    }
    MVValue(Date value)
        : m_storage(value)
    {
    }
    MVValue(Array value)
        : m_storage(std::move(value))
    {
    }
    MVValue(Dictionary value)
        : m_storage(std::move(value))
    {
    }

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBoolean() const { return kind() == Kind::Boolean; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isBoolean() || isInteger() || isReal(); }
    bool isString() const { return kind() == Kind::String; }
    bool isData() const { return kind() == Kind::Data; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Exact accessors: the stored payload, or nullptr when the kind differs.
    const bool* booleanIf() const { return std::get_if<bool>(&m_storage); }
    const int64_t* integerIf() const { return std::get_if<int64_t>(&m_storage); }
    const double* realIf() const { return std::get_if<double>(&m_storage); }
    const std::string* stringIf() const { return std::get_if<std::string>(&m_storage); }
    const Data* dataIf() const { return std::get_if<Data>(&m_storage); }
    const Date* dateIf() const { return std::get_if<Date>(&m_storage); }
    const Array* arrayIf() const { return std::get_if<Array>(&m_storage); }
    const Dictionary* dictionaryIf() const { return std::get_if<Dictionary>(&m_storage); }
    Array* arrayIf() { return std::get_if<Array>(&m_storage); }
    Dictionary* dictionaryIf() { return std::get_if<Dictionary>(&m_storage); }

    // Number reads coerce, so a value stored as another kind still reads: a number converts (a real
    // truncates toward zero for the integer read), numeric text reads as its number (leading
    // blanks allowed, C locale), anything else reads as 0 / false.
    int64_t integerValue() const;
    double doubleValue() const;
    bool boolValue() const;
    // The number read, or nothing when the value is neither a number nor numeric text.
    std::optional<double> numberValue() const;

    // The string, or "" for any other kind.
    const std::string& stringValue() const;

    // Dictionary member, or nullptr when this is not a dictionary or the key is absent.
    const MVValue* find(const std::string& key) const;

    bool operator==(const MVValue& other) const = default;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, Date, Array, Dictionary> m_storage;
};
