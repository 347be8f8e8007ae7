#pragma once

// A key combination: the characters a key types (lower-cased) and, when known, the key's
// hardware position as a virtual key code, together with up to four modifier keys.
//
// The stored vocabulary is the one preset files exchange between systems: modifier bits
// Command 0x100000, Option 0x80000, Control 0x40000, Shift 0x20000; virtual key codes by key
// position (O 31, N 45, M 46, Space 49, Left/Right/Down/Up 123–126, …); arrow and navigation
// keys as the private-use characters U+F700 and following. On Linux, Command is the Ctrl key,
// Option is Alt and Control is the Meta (Super) key; src/ui turns Qt key events into
// `MVKeyEvent` values and shortcuts into QKeySequences.
//
// An immutable value: copy and share it freely between threads.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

inline constexpr uint64_t MVShortcutModifierCommand = 0x100000;
inline constexpr uint64_t MVShortcutModifierOption = 0x80000;
inline constexpr uint64_t MVShortcutModifierControl = 0x40000;
inline constexpr uint64_t MVShortcutModifierShift = 0x20000;
inline constexpr uint64_t MVShortcutModifierMask = 0x1E0000;

// Bits a key event may carry besides the four modifiers; they never take part in a match.
inline constexpr uint64_t MVShortcutModifierCapsLock = 0x10000;
inline constexpr uint64_t MVShortcutModifierNumericPad = 0x200000;
inline constexpr uint64_t MVShortcutModifierFunction = 0x800000;

// A key event as the shortcut code sees it, made by the interface from the toolkit's event.
struct MVKeyEvent {
    enum Type : int { KeyDown = 10, KeyUp = 11, Other = 0 };
    int type = KeyDown;
    uint16_t keyCode = 0;
    std::string charactersIgnoringModifiers; // what the key types ignoring every modifier but Shift
    uint64_t modifierFlags = 0;
    // A key held down sends repeated key-down (and, on X11, key-up) events marked so.
    bool isARepeat = false;
};

class MVKeyboardShortcut {
public:
    // Stores the key code and flag as given, the characters lower-cased and the flags masked
    // to the four modifier bits.
    MVKeyboardShortcut(
        uint16_t keyCode, const std::string& charactersIgnoringModifiers, uint64_t modifierFlags, bool hasKeyCode);

    static MVKeyboardShortcut shortcutWithKeyCode(
        uint16_t keyCode, const std::string& charactersIgnoringModifiers, uint64_t modifierFlags);
    static MVKeyboardShortcut shortcutWithCharactersIgnoringModifiers(
        const std::string& charactersIgnoringModifiers, uint64_t modifierFlags);
    // None when the event types no characters (a dead key, a bare modifier).
    static std::optional<MVKeyboardShortcut> shortcutWithEvent(const MVKeyEvent& event);
    // The dictionary form {"key", "modifiers", "keyCode"}; none when it is not a readable shortcut.
    static std::optional<MVKeyboardShortcut> shortcutWithDictionary(const nlohmann::json& object);

    bool hasKeyCode() const { return m_hasKeyCode; }
    uint16_t keyCode() const { return m_keyCode; }
    const std::string& charactersIgnoringModifiers() const { return m_characters; }
    uint64_t modifierFlags() const { return m_modifierFlags; }

    // Equal when the flags and the characters are equal and, where both have one, the key
    // codes; a shortcut without a key code therefore equals the same one with any key code.
    bool operator==(const MVKeyboardShortcut& other) const;
    // Built from the characters and flags only, so that equal values hash alike.
    size_t hash() const;

    // {"key": characters, "modifiers": [...], "keyCode": n (only with a key code)}.
    nlohmann::json dictionaryRepresentation() const;

    // Key-down events only.
    bool matchesEvent(const MVKeyEvent& event) const;
    // Key-down and key-up events; a key-up without characters matches by key code.
    bool matchesKeyEvent(const MVKeyEvent& event) const;

    // "Meta+Ctrl+Alt+Shift+K" style: the modifiers present, in that order, joined by "+",
    // then the key part ("Space", "Return", "Tab", "Esc", "Backspace", "←", …, else upper case).
    std::string displayString() const;
    // The key equivalent for a menu item (a single character, or empty).
    std::string menuKeyEquivalent() const;
    uint64_t menuKeyEquivalentModifierMask() const { return m_modifierFlags; }
    // No modifiers, or Shift alone: the combination may also be ordinary typing.
    bool usesOnlyTextInputModifiers() const;
    // "flags:characters:keyCode", e.g. "1048576:o:31".
    std::string canonicalIdentifier() const;

private:
    uint16_t m_keyCode = 0;
    std::string m_characters;
    uint64_t m_modifierFlags = 0;
    bool m_hasKeyCode = false;
};

template <> struct std::hash<MVKeyboardShortcut> {
    size_t operator()(const MVKeyboardShortcut& shortcut) const { return shortcut.hash(); }
};

// The rules behind the value.
std::string MVShortcutNormalizedCharacters(const std::optional<std::string>& characters);
uint64_t MVShortcutNormalizedModifierFlags(uint64_t flags);
// "command"/"cmd"/"meta", "option"/"alt", "control"/"ctrl", "shift", after trimming,
// lower-casing and removing "-" and "_"; none for any other name.
std::optional<uint64_t> MVShortcutModifierFlagFromString(const std::string& name);
// Names of the bits present, in the order "command", "option", "control", "shift".
std::vector<std::string> MVShortcutModifierStringsFromFlags(uint64_t flags);
std::string MVShortcutDisplayKeyForCharacters(const std::string& characters, uint16_t keyCode, bool hasKeyCode);
std::string MVShortcutMenuKeyEquivalentForCharacters(const std::string& characters, uint16_t keyCode, bool hasKeyCode);
// The UTF-8 text of one UTF-16 unit (e.g. U+F702 for the Left Arrow key).
std::string MVShortcutStringForFunctionKey(uint16_t unit);
