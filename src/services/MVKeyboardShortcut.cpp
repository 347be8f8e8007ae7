/*
 * Turns key events, preset dictionaries and plain values into normalized shortcuts, then compares,
 * stores and displays them. Each way of making a shortcut ends in the one constructor, which
 * lower-cases the characters and masks the flags, so later code has to normalize only the event it
 * compares with. The key code counts only while its flag is set; without it a shortcut is matched
 * by characters and modifiers alone. Display names and menu key equivalents come from the same key
 * table, after a few characters that are recognized by their text.
 */
#include "services/MVKeyboardShortcut.h"

#include <array>
#include <cmath>
#include <string_view>

#include "foundation/MVLocalization.h"
#include "platform/MVText.h"

namespace {

struct KeyTableRow {
    uint16_t keyCode;
    const char* displayName;
    char16_t menuKeyEquivalent;
};

// Keys whose display name and menu key equivalent come from their position, not their text.
constexpr std::array<KeyTableRow, 11> kKeyTable = {{
    {51, "Backspace", 0x0008},
    {53, "Esc", 0x001B},
    {115, "Home", 0xF729},
    {116, "Page Up", 0xF72C},
    {117, "Delete", 0xF728},
    {119, "End", 0xF72B},
    {121, "Page Down", 0xF72D},
    {123, "\u2190", 0xF702},
    {124, "\u2192", 0xF703},
    {125, "\u2193", 0xF701},
    {126, "\u2191", 0xF700},
}};

// Returns null when no key code is known or the key has no row; callers then fall back to the
// characters.
const KeyTableRow* keyTableRow(uint16_t keyCode, bool hasKeyCode)
{
    if (!hasKeyCode) {
        return nullptr;
    }
    for (const KeyTableRow& row : kKeyTable) {
        if (row.keyCode == keyCode) {
            return &row;
        }
    }
    return nullptr;
}

// Pairs one spelling with one modifier bit. Both the spellings accepted from presets and the
// display names use it, and the two disagree on purpose: "ctrl" read from a preset is the Control
// bit, while "Ctrl" on display stands for the Command bit.
struct ModifierName {
    const char* name;
    uint64_t flag;
};

constexpr std::array<ModifierName, 8> kModifierNames = {{
    {"command", MVShortcutModifierCommand},
    {"cmd", MVShortcutModifierCommand},
    {"meta", MVShortcutModifierCommand},
    {"option", MVShortcutModifierOption},
    {"alt", MVShortcutModifierOption},
    {"control", MVShortcutModifierControl},
    {"ctrl", MVShortcutModifierControl},
    {"shift", MVShortcutModifierShift},
}};

// A JSON number as an unsigned 16-bit key code: fraction dropped, then wrapped modulo 65536.
uint16_t keyCodeFromNumber(const nlohmann::json& value)
{
    // The unsigned test has to come first, because the JSON library also reports unsigned numbers
    // as integers. Here 65567 wraps to 31.
    if (value.is_number_unsigned()) {
        return static_cast<uint16_t>(value.get<uint64_t>());
    }
    if (value.is_number_integer()) {
        // Going through the unsigned 64-bit type makes a negative number wrap modulo 65536: -1
        // becomes 65535.
        return static_cast<uint16_t>(static_cast<uint64_t>(value.get<int64_t>()));
    }
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
        return 0;
    }
    // The remainder is taken while the value is still a double, since converting a double outside
    // the integer's range is undefined. 31.9 gives 31, and -1.5 gives -1, which becomes 65535
    // below.
    const double wrapped = std::fmod(std::trunc(number), 65536.0);
    return static_cast<uint16_t>(static_cast<int64_t>(wrapped < 0 ? wrapped + 65536.0 : wrapped));
}

} // namespace

MVKeyboardShortcut::MVKeyboardShortcut(
    uint16_t keyCode, const std::string& charactersIgnoringModifiers, uint64_t modifierFlags, bool hasKeyCode)
    : m_keyCode(keyCode)
    , m_characters(MVShortcutNormalizedCharacters(charactersIgnoringModifiers))
    , m_modifierFlags(MVShortcutNormalizedModifierFlags(modifierFlags))
    , m_hasKeyCode(hasKeyCode)
{
}

MVKeyboardShortcut MVKeyboardShortcut::shortcutWithKeyCode(
    uint16_t keyCode, const std::string& charactersIgnoringModifiers, uint64_t modifierFlags)
{
    return MVKeyboardShortcut(keyCode, charactersIgnoringModifiers, modifierFlags, true);
}

MVKeyboardShortcut MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(
    const std::string& charactersIgnoringModifiers, uint64_t modifierFlags)
{
    // The 0 is only a filler; the false flag keeps it out of matching and out of the stored
    // dictionary.
    return MVKeyboardShortcut(0, charactersIgnoringModifiers, modifierFlags, false);
}

std::optional<MVKeyboardShortcut> MVKeyboardShortcut::shortcutWithEvent(const MVKeyEvent& event)
{
    const std::string characters = MVShortcutNormalizedCharacters(event.charactersIgnoringModifiers);
    if (characters.empty()) {
        return std::nullopt;
    }
    return MVKeyboardShortcut(event.keyCode, characters, event.modifierFlags, true);
}

// Reads the stored form strictly: a missing or empty "key", a "modifiers" entry that is not an
// array, or one unknown name refuses the whole shortcut. Dropping just the bad name would yield a
// different combination, for example plain O instead of Command+O. A missing "modifiers" entry
// simply means no modifiers.
std::optional<MVKeyboardShortcut> MVKeyboardShortcut::shortcutWithDictionary(const nlohmann::json& object)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto key = object.find("key");
    if (key == object.end() || !key->is_string() || key->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    uint64_t flags = 0;
    if (const auto modifiers = object.find("modifiers"); modifiers != object.end()) {
        if (!modifiers->is_array()) {
            return std::nullopt;
        }
        for (const nlohmann::json& name : *modifiers) {
            if (!name.is_string()) {
                return std::nullopt;
            }
            const std::optional<uint64_t> flag = MVShortcutModifierFlagFromString(name.get<std::string>());
            if (!flag) {
                return std::nullopt;
            }
            // Repeated names or synonyms, such as "cmd" beside "command", set the same bit once.
            flags |= *flag;
        }
    }
    // Only a JSON number names a key code; anything else (text, null, true) means none.
    const auto keyCode = object.find("keyCode");
    if (keyCode != object.end() && keyCode->is_number()) {
        return MVKeyboardShortcut(keyCodeFromNumber(*keyCode), key->get<std::string>(), flags, true);
    }
    return MVKeyboardShortcut(0, key->get<std::string>(), flags, false);
}

bool MVKeyboardShortcut::operator==(const MVKeyboardShortcut& other) const
{
    // Key codes can only rule out equality when both sides have one; otherwise the characters and
    // flags decide.
    if (m_hasKeyCode && other.m_hasKeyCode && m_keyCode != other.m_keyCode) {
        return false;
    }
    return m_modifierFlags == other.m_modifierFlags && m_characters == other.m_characters;
}

size_t MVKeyboardShortcut::hash() const
{
    return std::hash<std::string>()(m_characters) ^ static_cast<size_t>(m_modifierFlags);
}

// Writes a form that shortcutWithDictionary reads back to an equal value, provided the characters
// are not empty, since the reader refuses an empty key.
nlohmann::json MVKeyboardShortcut::dictionaryRepresentation() const
{
    nlohmann::json dictionary = nlohmann::json::object();
    dictionary["key"] = m_characters;
    dictionary["modifiers"] = nlohmann::json::array();
    for (const std::string& name : MVShortcutModifierStringsFromFlags(m_modifierFlags)) {
        dictionary["modifiers"].push_back(name);
    }
    // Left out rather than written as 0, because the reader takes any number here as a known key
    // code.
    if (m_hasKeyCode) {
        dictionary["keyCode"] = static_cast<uint64_t>(m_keyCode);
    }
    return dictionary;
}

// Auto-repeated key-downs match as well, as isARepeat is not looked at; a caller that wants one
// action per press must test it.
bool MVKeyboardShortcut::matchesEvent(const MVKeyEvent& event) const
{
    return event.type == MVKeyEvent::KeyDown && matchesKeyEvent(event);
}

// Compares the event's normalized flags and characters with the stored ones, then the key code if
// the shortcut has one. The modifiers must be exactly the same set, so Command+Shift+O does not
// trigger Command+O.
bool MVKeyboardShortcut::matchesKeyEvent(const MVKeyEvent& event) const
{
    if (event.type != MVKeyEvent::KeyDown && event.type != MVKeyEvent::KeyUp) {
        return false;
    }
    // Caps Lock and the other extra bits are dropped here; left in, they would make the exact
    // comparison of flags fail.
    const uint64_t eventFlags = MVShortcutNormalizedModifierFlags(event.modifierFlags);
    // A key-up often carries no characters; the key's position identifies it then.
    if (event.type == MVKeyEvent::KeyUp && m_hasKeyCode && event.charactersIgnoringModifiers.empty()) {
        return event.keyCode == m_keyCode && eventFlags == m_modifierFlags;
    }
    const std::string characters = MVShortcutNormalizedCharacters(event.charactersIgnoringModifiers);
    // An event without characters never matches from here on, not even a shortcut whose own
    // characters are empty.
    if (characters.empty() || characters != m_characters) {
        return false;
    }
    if (eventFlags != m_modifierFlags) {
        return false;
    }
    // A shortcut with key code 31 and "o" needs both, so an "o" typed by a key at another position
    // is refused; one without a key code accepts "o" from any position.
    return !m_hasKeyCode || event.keyCode == m_keyCode;
}

// Appends each modifier present and then the key, so "o" with flags 0x120000 reads "Ctrl+Shift+O".
// The result is for display: MVShortcutModifierFlagFromString would map "Ctrl" and "Meta" to other
// bits.
std::string MVKeyboardShortcut::displayString() const
{
    // The desktop's own order of modifier names; Control is the Meta key here.
    static constexpr std::array<ModifierName, 4> kDisplayOrder = {{
        {"Meta", MVShortcutModifierControl},
        {"Ctrl", MVShortcutModifierCommand},
        {"Alt", MVShortcutModifierOption},
        {"Shift", MVShortcutModifierShift},
    }};
    std::string text;
    for (const ModifierName& modifier : kDisplayOrder) {
        if ((m_modifierFlags & modifier.flag) != 0) {
            text += modifier.name;
            text += '+';
        }
    }
    return text + MVShortcutDisplayKeyForCharacters(m_characters, m_keyCode, m_hasKeyCode);
}

std::string MVKeyboardShortcut::menuKeyEquivalent() const
{
    return MVShortcutMenuKeyEquivalentForCharacters(m_characters, m_keyCode, m_hasKeyCode);
}

bool MVKeyboardShortcut::usesOnlyTextInputModifiers() const
{
    // Comparing whole values works because the constructor has already removed every bit but the
    // four modifiers.
    return m_modifierFlags == 0 || m_modifierFlags == MVShortcutModifierShift;
}

std::string MVKeyboardShortcut::canonicalIdentifier() const
{
    // Without a key code the last part is 0. Two shortcuts that compare equal can thus have
    // different identifiers, such as "1048576:o:31" and "1048576:o:0".
    return std::to_string(m_modifierFlags) + ":" + m_characters + ":" + std::to_string(m_hasKeyCode ? m_keyCode : 0);
}

std::string MVShortcutNormalizedCharacters(const std::optional<std::string>& characters)
{
    return characters ? MVTextLowercase(*characters) : std::string();
}

uint64_t MVShortcutNormalizedModifierFlags(uint64_t flags)
{
    // Command with Caps Lock, 0x110000, becomes 0x100000.
    return flags & MVShortcutModifierMask;
}

std::optional<uint64_t> MVShortcutModifierFlagFromString(const std::string& name)
{
    // The name is folded before the lookup, so " Com-Mand " is found as "command".
    std::string folded;
    for (char c : MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(name))) {
        if (c != '-' && c != '_') {
            folded += c;
        }
    }
    for (const ModifierName& modifier : kModifierNames) {
        if (folded == modifier.name) {
            return modifier.flag;
        }
    }
    return std::nullopt;
}

std::vector<std::string> MVShortcutModifierStringsFromFlags(uint64_t flags)
{
    std::vector<std::string> names;
    // One name for each bit, whatever synonym was read, so "cmd" is stored again as "command".
    for (const auto& [name, flag] :
        {std::pair{"command", MVShortcutModifierCommand}, std::pair{"option", MVShortcutModifierOption},
            std::pair{"control", MVShortcutModifierControl}, std::pair{"shift", MVShortcutModifierShift}}) {
        if ((flags & flag) != 0) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Tests the characters first, so Space, Return, Tab and Esc get their names even without a key
// code. Next comes the key table, and any other key shows its characters in upper case.
std::string MVShortcutDisplayKeyForCharacters(const std::string& characters, uint16_t keyCode, bool hasKeyCode)
{
    if (characters == " ") {
        return MVLocalizedPair("空格", "Space");
    }
    if (characters == "\r" || characters == "\n") {
        return MVLocalizedPair("回车", "Return");
    }
    if (characters == "\t") {
        return MVLocalizedPair("Tab", "Tab");
    }
    if (characters == "\x1B") {
        return "Esc";
    }
    if (const KeyTableRow* row = keyTableRow(keyCode, hasKeyCode)) {
        return row->displayName;
    }
    return MVTextUppercase(characters);
}

// Follows the same order as the display name, but a line feed becomes a carriage return so that
// Return has a single form. Escape needs no test of its own: its table row and its character both
// give U+001B.
std::string MVShortcutMenuKeyEquivalentForCharacters(const std::string& characters, uint16_t keyCode, bool hasKeyCode)
{
    if (characters == " ") {
        return " ";
    }
    if (characters == "\r" || characters == "\n") {
        return "\r";
    }
    if (characters == "\t") {
        return "\t";
    }
    if (const KeyTableRow* row = keyTableRow(keyCode, hasKeyCode)) {
        return MVShortcutStringForFunctionKey(row->menuKeyEquivalent);
    }
    // With neither a table row nor characters there is no key equivalent to offer.
    if (characters.empty()) {
        return {};
    }
    // The first character, whole (a key equivalent is one character, never half of a pair).
    std::string first;
    MVTextForEachCodePoint(characters, [&first](char32_t c) {
        MVTextAppendUTF8(first, c);
        return false;
    });
    return MVTextLowercase(first);
}

std::string MVShortcutStringForFunctionKey(uint16_t unit)
{
    std::string text;
    MVTextAppendUTF8(text, unit);
    return text;
}
