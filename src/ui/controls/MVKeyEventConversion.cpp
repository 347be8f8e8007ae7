/*
 * Translates keys between Qt and the position codes, characters and modifier flags of shortcuts.
 * For an incoming event the position code comes from the native scan code first and from the Qt
 * key as a fallback, while the characters come from the Qt key alone. The way back builds a Qt key
 * sequence from a shortcut and tries position codes of non-character keys before characters.
 * kFunctionKeys and kKeyCodeKeys serve both directions, so a changed row affects both.
 */
#include "ui/controls/MVKeyEventConversion.h"

#include <QKeyEvent>

#include "platform/MVText.h"

namespace {

// evdev key code → position code. The positions follow the US layout's keys.
struct EvdevRow {
    uint16_t evdev;
    uint16_t code;
};

// clang-format off
constexpr EvdevRow kEvdevTable[] = {
    {1, 53}, {2, 18}, {3, 19}, {4, 20}, {5, 21}, {6, 23}, {7, 22}, {8, 26}, {9, 28}, {10, 25}, {11, 29},
    {12, 27}, {13, 24}, {14, 51}, {15, 48}, {16, 12}, {17, 13}, {18, 14}, {19, 15}, {20, 17}, {21, 16},
    {22, 32}, {23, 34}, {24, 31}, {25, 35}, {26, 33}, {27, 30}, {28, 36}, {29, 59}, {30, 0}, {31, 1},
    {32, 2}, {33, 3}, {34, 5}, {35, 4}, {36, 38}, {37, 40}, {38, 37}, {39, 41}, {40, 39}, {41, 50},
    {42, 56}, {43, 42}, {44, 6}, {45, 7}, {46, 8}, {47, 9}, {48, 11}, {49, 45}, {50, 46}, {51, 43},
    {52, 47}, {53, 44}, {54, 60}, {55, 67}, {56, 58}, {57, 49}, {58, 57}, {59, 122}, {60, 120}, {61, 99},
    {62, 118}, {63, 96}, {64, 97}, {65, 98}, {66, 100}, {67, 101}, {68, 109}, {71, 89}, {72, 91}, {73, 92},
    {74, 78}, {75, 86}, {76, 87}, {77, 88}, {78, 69}, {79, 83}, {80, 84}, {81, 85}, {82, 82}, {83, 65},
    {86, 10}, {87, 103}, {88, 111}, {96, 76}, {97, 62}, {98, 75}, {100, 61}, {102, 115}, {103, 126},
    {104, 116}, {105, 123}, {106, 124}, {107, 119}, {108, 125}, {109, 121}, {111, 117}, {117, 81},
    {125, 55}, {126, 54},
};

// Shared by two tables. kKeyCodeKeys is also searched by code, so a code must not appear there
// twice: the later row would win.
struct QtKeyRow {
    int key;
    uint16_t code;
};

// Searched from key to code, so two keys may share a code, as Tab and Backtab share 48. Up and
// Down have no row here; the lookup finds them in kKeyCodeKeys.
constexpr QtKeyRow kQtKeyTable[] = {
    {Qt::Key_A, 0}, {Qt::Key_S, 1}, {Qt::Key_D, 2}, {Qt::Key_F, 3}, {Qt::Key_H, 4}, {Qt::Key_G, 5},
    {Qt::Key_Z, 6}, {Qt::Key_X, 7}, {Qt::Key_C, 8}, {Qt::Key_V, 9}, {Qt::Key_B, 11}, {Qt::Key_Q, 12},
    {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15}, {Qt::Key_Y, 16}, {Qt::Key_T, 17}, {Qt::Key_1, 18},
    {Qt::Key_2, 19}, {Qt::Key_3, 20}, {Qt::Key_4, 21}, {Qt::Key_6, 22}, {Qt::Key_5, 23}, {Qt::Key_Equal, 24},
    {Qt::Key_9, 25}, {Qt::Key_7, 26}, {Qt::Key_Minus, 27}, {Qt::Key_8, 28}, {Qt::Key_0, 29},
    {Qt::Key_BracketRight, 30}, {Qt::Key_O, 31}, {Qt::Key_U, 32}, {Qt::Key_BracketLeft, 33}, {Qt::Key_I, 34},
    {Qt::Key_P, 35}, {Qt::Key_Return, 36}, {Qt::Key_L, 37}, {Qt::Key_J, 38}, {Qt::Key_Apostrophe, 39},
    {Qt::Key_K, 40}, {Qt::Key_Semicolon, 41}, {Qt::Key_Backslash, 42}, {Qt::Key_Comma, 43}, {Qt::Key_Slash, 44},
    {Qt::Key_N, 45}, {Qt::Key_M, 46}, {Qt::Key_Period, 47}, {Qt::Key_Tab, 48}, {Qt::Key_Backtab, 48},
    {Qt::Key_Space, 49}, {Qt::Key_QuoteLeft, 50}, {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53},
    {Qt::Key_Enter, 76}, {Qt::Key_F1, 122}, {Qt::Key_F2, 120}, {Qt::Key_F3, 99}, {Qt::Key_F4, 118},
    {Qt::Key_F5, 96}, {Qt::Key_F6, 97}, {Qt::Key_F7, 98}, {Qt::Key_F8, 100}, {Qt::Key_F9, 101},
    {Qt::Key_F10, 109}, {Qt::Key_F11, 103}, {Qt::Key_F12, 111}, {Qt::Key_Home, 115}, {Qt::Key_PageUp, 116},
    {Qt::Key_Delete, 117}, {Qt::Key_End, 119}, {Qt::Key_PageDown, 121}, {Qt::Key_Left, 123},
    {Qt::Key_Right, 124},
};
// clang-format on

struct FunctionKeyRow {
    int key;
    char16_t character;
};

// Navigation keys type these private-use characters.
constexpr FunctionKeyRow kFunctionKeys[] = {
    {Qt::Key_Up, 0xF700},
    {Qt::Key_Down, 0xF701},
    {Qt::Key_Left, 0xF702},
    {Qt::Key_Right, 0xF703},
    {Qt::Key_Insert, 0xF727},
    {Qt::Key_Delete, 0xF728},
    {Qt::Key_Home, 0xF729},
    {Qt::Key_End, 0xF72B},
    {Qt::Key_PageUp, 0xF72C},
    {Qt::Key_PageDown, 0xF72D},
};

// Position codes whose Qt key is not a character.
constexpr QtKeyRow kKeyCodeKeys[] = {
    {Qt::Key_Backspace, 51},
    {Qt::Key_Escape, 53},
    {Qt::Key_Home, 115},
    {Qt::Key_PageUp, 116},
    {Qt::Key_Delete, 117},
    {Qt::Key_End, 119},
    {Qt::Key_PageDown, 121},
    {Qt::Key_Left, 123},
    {Qt::Key_Right, 124},
    {Qt::Key_Down, 125},
    {Qt::Key_Up, 126},
};

// Tells which keys give no shortcut character of their own.
bool isDeadOrModifierKey(int key)
{
    // Relies on Qt numbering its dead keys in one run between these two, both included.
    if (key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay) {
        return true;
    }
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Multi_key:
    case Qt::Key_Mode_switch:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

} // namespace

// A code without a row, such as 69, gives nothing, which lets the event conversion fall back to
// the Qt key. The argument is compared at its full width, so 65566 is not mistaken for 30.
std::optional<uint16_t> MVVirtualKeyCodeForEvdevKeyCode(uint32_t evdevKeyCode)
{
    for (const EvdevRow& row : kEvdevTable) {
        if (row.evdev == evdevKeyCode) {
            return row.code;
        }
    }
    return std::nullopt;
}

// Keys that stand in both tables, such as Left with 123, have the same code in each, so the order
// of the loops does not affect the result. Insert is in neither and gives nothing.
std::optional<uint16_t> MVVirtualKeyCodeForQtKey(int key)
{
    for (const QtKeyRow& row : kQtKeyTable) {
        if (row.key == key) {
            return row.code;
        }
    }
    for (const QtKeyRow& row : kKeyCodeKeys) {
        if (row.key == key) {
            return row.code;
        }
    }
    return std::nullopt;
}

// Gives the UTF-8 text that stands for the key without modifiers, or an empty string. Named keys
// are handled before the code-point step, because their Qt values are not characters.
std::string MVShortcutCharactersForQtKey(int key)
{
    if (key <= 0 || isDeadOrModifierKey(key)) {
        return {};
    }
    // Delete is found here as 0xF728, which keeps it apart from Backspace and its 0x7F below.
    for (const FunctionKeyRow& row : kFunctionKeys) {
        if (row.key == key) {
            return MVShortcutStringForFunctionKey(row.character);
        }
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return "\r";
    // Backtab is what Qt reports for Shift+Tab; with the same text as Tab, the two differ by the
    // shift flag alone.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return "\t";
    case Qt::Key_Escape:
        return "\x1B";
    case Qt::Key_Backspace:
        return "\x7F";
    default:
        break;
    }
    // Function keys are consecutive on both sides: F5 is 4 past F1 and gives 0xF704 + 4 = 0xF708,
    // and F35 gives 0xF726. MVKeySequenceForShortcut undoes this with the same bounds.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return MVShortcutStringForFunctionKey(static_cast<uint16_t>(0xF704 + (key - Qt::Key_F1)));
    }
    // Below the special range, a Qt::Key is the Unicode code point of the (upper-case) character.
    if (key < 0x01000000 && key >= 0x20 && !(key >= 0xD800 && key <= 0xDFFF)) {
        // Surrogates are shut out by the condition because they have no UTF-8 form. Qt::Key_A is
        // 0x41 and comes out as "a".
        std::string text;
        MVTextAppendUTF8(text, static_cast<char32_t>(key));
        return MVTextLowercase(text);
    }
    return {};
}

// Ctrl maps to the Command flag and Meta to the Control flag. MVKeySequenceForShortcut applies the
// same pairs backwards, so the two must change together; the keypad flag has no counterpart there.
uint64_t MVShortcutModifierFlagsFromQt(Qt::KeyboardModifiers modifiers)
{
    uint64_t flags = 0;
    if (modifiers & Qt::ControlModifier) {
        flags |= MVShortcutModifierCommand;
    }
    if (modifiers & Qt::AltModifier) {
        flags |= MVShortcutModifierOption;
    }
    if (modifiers & Qt::MetaModifier) {
        flags |= MVShortcutModifierControl;
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= MVShortcutModifierShift;
    }
    if (modifiers & Qt::KeypadModifier) {
        flags |= MVShortcutModifierNumericPad;
    }
    return flags;
}

// Position and characters are found separately and may differ on a layout other than US: on a
// French keyboard the key in the US Q position gives code 12 with the character "a".
MVKeyEvent MVKeyEventFromQKeyEvent(const QKeyEvent& event)
{
    MVKeyEvent converted;
    // A ShortcutOverride event is a QKeyEvent too and becomes Other.
    converted.type = event.type() == QEvent::KeyPress ? MVKeyEvent::KeyDown
        : event.type() == QEvent::KeyRelease          ? MVKeyEvent::KeyUp
                                                      : MVKeyEvent::Other;
    std::optional<uint16_t> code;
    // On X11 and Wayland the native scan code is the evdev code plus 8: 38 becomes 30, whose row
    // gives 0, the code that kQtKeyTable has for Key_A. Values up to 8 are left out, since the
    // unsigned subtraction would give 0 or wrap around.
    if (event.nativeScanCode() > 8) {
        code = MVVirtualKeyCodeForEvdevKeyCode(event.nativeScanCode() - 8);
    }
    if (!code) {
        code = MVVirtualKeyCodeForQtKey(event.key());
    }
    // Insert ends here with the unknown code, having no row in the code tables, yet it still gets
    // its characters through kFunctionKeys.
    converted.keyCode = code.value_or(MVUnknownVirtualKeyCode);
    converted.charactersIgnoringModifiers = MVShortcutCharactersForQtKey(event.key());
    converted.modifierFlags = MVShortcutModifierFlagsFromQt(event.modifiers());
    converted.isARepeat = event.isAutoRepeat();
    return converted;
}

// Yields an empty sequence when neither the position code nor the characters lead to a key.
QKeySequence MVKeySequenceForShortcut(const MVKeyboardShortcut& shortcut)
{
    int key = 0;
    // Only codes of non-character keys match here. A letter's code, such as 0, finds no row, so
    // its key is taken from the characters and follows the layout instead of the position.
    if (shortcut.hasKeyCode()) {
        for (const QtKeyRow& row : kKeyCodeKeys) {
            if (row.code == shortcut.keyCode()) {
                key = row.key;
            }
        }
    }
    const std::string& characters = shortcut.charactersIgnoringModifiers();
    if (key == 0 && !characters.empty()) {
        // A shortcut's key is taken from its first code point; the callback returns false because
        // no more are wanted.
        char32_t first = 0;
        MVTextForEachCodePoint(characters, [&first](char32_t c) {
            first = c;
            return false;
        });
        for (const FunctionKeyRow& row : kFunctionKeys) {
            if (row.character == first) {
                key = row.key;
            }
        }
        // Reverses the fixed texts of MVShortcutCharactersForQtKey and also takes newline as
        // Return and 0x08 as Backspace. Enter and Return share "\r", so a shortcut recorded with
        // Enter comes back as Return.
        if (key == 0) {
            switch (first) {
            case U' ':
                key = Qt::Key_Space;
                break;
            case U'\r':
            case U'\n':
                key = Qt::Key_Return;
                break;
            case U'\t':
                key = Qt::Key_Tab;
                break;
            case 0x1B:
                key = Qt::Key_Escape;
                break;
            case 0x7F:
            case 0x08:
                key = Qt::Key_Backspace;
                break;
            default:
                // 0xF708 lies 4 past 0xF704 and gives F5. Navigation characters such as 0xF727 lie
                // outside this range and were matched in the table above.
                if (first >= 0xF704 && first <= 0xF726) {
                    key = Qt::Key_F1 + static_cast<int>(first - 0xF704);
                } else if (first > 0x20 && !(first >= 0xE000 && first <= 0xF8FF)) {
                    // Qt names letter keys by their upper-case code point, so "s" has to become
                    // 0x53, which is Qt::Key_S. Private-use characters that matched nothing do not
                    // get here and leave the key at 0.
                    std::string text;
                    MVTextAppendUTF8(text, first);
                    // Starting from the original character keeps it as the key if the upper-case
                    // text has no code point.
                    char32_t upper = first;
                    MVTextForEachCodePoint(MVTextUppercase(text), [&upper](char32_t c) {
                        upper = c;
                        return false;
                    });
                    key = static_cast<int>(upper);
                }
            }
        }
    }
    // Modifiers without a key make no sequence.
    if (key == 0) {
        return {};
    }
    int modifiers = 0;
    const uint64_t flags = shortcut.modifierFlags();
    if (flags & MVShortcutModifierCommand) {
        modifiers |= Qt::CTRL;
    }
    if (flags & MVShortcutModifierOption) {
        modifiers |= Qt::ALT;
    }
    if (flags & MVShortcutModifierControl) {
        modifiers |= Qt::META;
    }
    if (flags & MVShortcutModifierShift) {
        modifiers |= Qt::SHIFT;
    }
    // Key and modifiers use separate bits, so they can be joined with OR: Ctrl, 0x04000000, and S,
    // 0x53, give 0x04000053.
    return QKeySequence(QKeyCombination::fromCombined(modifiers | key));
}
