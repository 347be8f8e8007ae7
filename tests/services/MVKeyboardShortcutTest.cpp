/*
 * Exercises the keyboard shortcut value type from construction through JSON, comparison, event
 * matching and display text. Shortcuts are built by several factories, and the expectations show
 * that characters are lowercased and irrelevant modifier bits dropped before anything else looks
 * at them. A key code is optional, and that choice runs through the rest: it decides how equality,
 * hashing, matching and the written form behave. Events come from a small helper, and a scope
 * object holds the stored app language for the checks whose text depends on it.
 */
#include <gtest/gtest.h>

#include "foundation/MVLocalization.h"
#include "services/MVKeyboardShortcut.h"

namespace {

using nlohmann::json;

constexpr uint64_t kCommand = MVShortcutModifierCommand;
constexpr uint64_t kShift = MVShortcutModifierShift;
constexpr uint64_t kOption = MVShortcutModifierOption;
constexpr uint64_t kControl = MVShortcutModifierControl;

// Fills the event by position, so the argument order here has to follow the member order of
// MVKeyEvent: type, key code, characters, flags.
MVKeyEvent keyEvent(int type, uint16_t keyCode, const std::string& characters, uint64_t flags)
{
    return MVKeyEvent{type, keyCode, characters, flags};
}

// Switches the stored app language for the lifetime of the object and puts the earlier one back on
// destruction, even when a fatal assertion returns from the test early. Scopes may nest, because
// locals are destroyed in reverse order and each restores what it found.
class LanguageScope {
public:
    // The initializer list runs before the body, so m_previous holds the old language before the
    // new one is stored.
    explicit LanguageScope(int64_t language)
        : m_previous(MVStoredAppLanguage())
    {
        MVSetStoredAppLanguage(language);
    }
    ~LanguageScope() { MVSetStoredAppLanguage(m_previous); }

private:
    int64_t m_previous;
};

} // namespace

TEST(MVKeyboardShortcut, NormalizesCharactersAndFlags)
{
    // Caps Lock and Function are passed in on purpose: both must be gone from modifierFlags(), or
    // a shortcut would depend on the state of a lock key. The capital "O" is stored as "o".
    const MVKeyboardShortcut shortcut(
        31, "O", kCommand | MVShortcutModifierCapsLock | MVShortcutModifierFunction, true);
    EXPECT_EQ(shortcut.charactersIgnoringModifiers(), "o");
    EXPECT_EQ(shortcut.modifierFlags(), kCommand);
    EXPECT_TRUE(shortcut.hasKeyCode());
    EXPECT_EQ(shortcut.keyCode(), 31);
    // The identifier is flags, characters and key code joined by colons. 1048576 is the command
    // bit alone (1 << 20), which again shows the other two bits were dropped. Without a key code
    // the last field is 0.
    EXPECT_EQ(shortcut.canonicalIdentifier(), "1048576:o:31");
    EXPECT_EQ(MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("o", kCommand).canonicalIdentifier(),
        "1048576:o:0");
}

TEST(MVKeyboardShortcut, ReadsTheDictionaryForm)
{
    // Modifier names are read without regard to case or surrounding blanks, and "cmd" is accepted
    // for command.
    const std::optional<MVKeyboardShortcut> read
        = MVKeyboardShortcut::shortcutWithDictionary(json::parse(R"({"key":"O","modifiers":[" cmd ","SHIFT"]})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->charactersIgnoringModifiers(), "o");
    EXPECT_EQ(read->modifierFlags(), kCommand | kShift);
    EXPECT_FALSE(read->hasKeyCode());
    EXPECT_EQ(read->displayString(), "Ctrl+Shift+O");
    EXPECT_TRUE(read->matchesEvent(keyEvent(MVKeyEvent::KeyDown, 31, "o", kCommand | kShift)));
}

TEST(MVKeyboardShortcut, RefusesUnreadableDictionaries)
{
    // One unreadable modifier refuses the whole dictionary; dropping it instead would silently
    // leave a different shortcut. A "modifiers" value that is null or a plain string is refused
    // too, although leaving the member out is allowed, as the next test shows. The key has to be a
    // non-empty string.
    const char* const refused[] = {
        R"({"key":"o","modifiers":["command","left shift"]})",
        R"({"key":"o","modifiers":["hyper"]})",
        R"({"key":"o","modifiers":"command"})",
        R"({"key":"o","modifiers":null})",
        R"({"key":"o","modifiers":[1]})",
        R"({"key":"","modifiers":["command"]})",
        R"({"modifiers":["command"]})",
        R"({"key":5})",
        R"(["o"])",
        R"("o")",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(MVKeyboardShortcut::shortcutWithDictionary(json::parse(text))) << text;
    }
}

TEST(MVKeyboardShortcut, ReadsModifierNamesAndKeyCodesLeniently)
{
    struct Case {
        const char* text;
        uint64_t flags;
        bool hasKeyCode;
        uint16_t keyCode;
    };
    // Hyphens and underscores inside a modifier name are skipped, and repeated or synonymous names
    // merge into one set of flags. A key code that is not a number counts as absent and does not
    // refuse the dictionary. Numbers are cut to 16 bits: 31.9 becomes 31, 65567 is 65536 + 31 and
    // becomes 31, and -1 wraps to 65535.
    const Case cases[] = {
        {R"({"key":"k"})", 0, false, 0},
        {R"({"key":"k","modifiers":["c-m-d","Alt","ctrl","META","cmd"]})", kCommand | kOption | kControl, false, 0},
        {R"({"key":"k","modifiers":["\n_option_\t"]})", kOption, false, 0},
        {R"({"key":"o","keyCode":"31"})", 0, false, 0},
        {R"({"key":"o","keyCode":null})", 0, false, 0},
        {R"({"key":"o","keyCode":31})", 0, true, 31},
        {R"({"key":"o","keyCode":31.9})", 0, true, 31},
        {R"({"key":"o","keyCode":65567})", 0, true, 31},
        {R"({"key":"o","keyCode":-1})", 0, true, 65535},
    };
    for (const Case& c : cases) {
        const std::optional<MVKeyboardShortcut> read = MVKeyboardShortcut::shortcutWithDictionary(json::parse(c.text));
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(read->modifierFlags(), c.flags) << c.text;
        EXPECT_EQ(read->hasKeyCode(), c.hasKeyCode) << c.text;
        EXPECT_EQ(read->keyCode(), c.keyCode) << c.text;
    }
}

TEST(MVKeyboardShortcut, WritesTheDictionaryFormAndReadsItBack)
{
    const MVKeyboardShortcut queueNext
        = MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("n", kOption | kCommand);
    const json written = queueNext.dictionaryRepresentation();
    // JSON arrays compare in order, so this also fixes the order of the names: command comes
    // before option although the flags were combined the other way round. No "keyCode" member
    // appears when the shortcut has none.
    EXPECT_EQ(written, json::parse(R"({"key":"n","modifiers":["command","option"]})"));
    const std::optional<MVKeyboardShortcut> back = MVKeyboardShortcut::shortcutWithDictionary(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, queueNext);
    // Needed beside the equality above, because == accepts a missing key code on either side and
    // would not notice one that had crept in.
    EXPECT_FALSE(back->hasKeyCode());

    const MVKeyboardShortcut left = MVKeyboardShortcut::shortcutWithKeyCode(123, "\uF702", 0);
    EXPECT_EQ(left.dictionaryRepresentation(), json::parse(R"({"key":"\uf702","modifiers":[],"keyCode":123})"));
    const std::optional<MVKeyboardShortcut> leftBack
        = MVKeyboardShortcut::shortcutWithDictionary(left.dictionaryRepresentation());
    ASSERT_TRUE(leftBack);
    // Compares identifiers and not shortcuts, so that a key code lost on the way through JSON
    // would show up as 0 against 123.
    EXPECT_EQ(leftBack->canonicalIdentifier(), left.canonicalIdentifier());
}

TEST(MVKeyboardShortcut, EqualityIgnoresAMissingKeyCodeAndHashesAlike)
{
    // Equality is not transitive: the shortcut without a key code equals the one at 31 and the one
    // at 45, yet those two differ. Code that groups or deduplicates shortcuts by == can therefore
    // get results that depend on the order of comparison.
    const auto open = MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("o", kCommand);
    const auto openAt31 = MVKeyboardShortcut::shortcutWithKeyCode(31, "o", kCommand);
    const auto openAt45 = MVKeyboardShortcut::shortcutWithKeyCode(45, "o", kCommand);
    const auto shiftOpen = MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("o", kCommand | kShift);
    EXPECT_EQ(open, openAt31);
    EXPECT_EQ(open, openAt45);
    EXPECT_FALSE(openAt31 == openAt45);
    EXPECT_FALSE(open == shiftOpen);
    // Equal shortcuts must hash alike, so the key code has to stay out of the hash. The price is
    // that the unequal shortcuts at 31 and 45 share a hash value.
    EXPECT_EQ(open.hash(), openAt31.hash());
    EXPECT_EQ(std::hash<MVKeyboardShortcut>()(openAt45), std::hash<MVKeyboardShortcut>()(open));
}

TEST(MVKeyboardShortcut, MatchesKeyEvents)
{
    const auto left = MVKeyboardShortcut::shortcutWithKeyCode(123, "\uF702", 0);
    const auto open = MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("o", kCommand);
    const auto openAt31 = MVKeyboardShortcut::shortcutWithKeyCode(31, "o", kCommand);
    const auto shiftOpen = MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("o", kCommand | kShift);
    // Bits that come along with arrow keys. They must not count as modifiers, or a left arrow
    // stored with flags 0 would not match a real key press.
    const uint64_t arrowBits = MVShortcutModifierFunction | MVShortcutModifierNumericPad;
    struct Case {
        const char* name;
        // A reference, so the shortcuts are named locals declared ahead of the table and outlive
        // it.
        const MVKeyboardShortcut& shortcut;
        MVKeyEvent event;
        bool matchesKey;
        bool matchesDown;
    };
    // With a key code, the key decides and the characters are not consulted: key 123 matches with
    // empty characters, while key 7 typing the same arrow character does not. Without one, the
    // characters decide, so "o" from key 99 matches and empty characters do not. In both cases the
    // modifiers must agree exactly once the ignored bits are removed.
    const Case cases[] = {
        {"left key-up without characters", left, keyEvent(MVKeyEvent::KeyUp, 123, "", 0), true, false},
        {"left key-down with arrow bits", left, keyEvent(MVKeyEvent::KeyDown, 123, "\uF702", arrowBits), true, true},
        {"left character on another key", left, keyEvent(MVKeyEvent::KeyDown, 7, "\uF702", 0), false, false},
        {"left key-up with a modifier", left, keyEvent(MVKeyEvent::KeyUp, 123, "", kShift), false, false},
        {"command O with caps lock", open,
            keyEvent(MVKeyEvent::KeyDown, 31, "O", kCommand | MVShortcutModifierCapsLock), true, true},
        {"any key that types o", open, keyEvent(MVKeyEvent::KeyDown, 99, "o", kCommand), true, true},
        {"o without command", open, keyEvent(MVKeyEvent::KeyDown, 31, "o", 0), false, false},
        {"o on another key", openAt31, keyEvent(MVKeyEvent::KeyDown, 99, "o", kCommand), false, false},
        {"shift command O", shiftOpen, keyEvent(MVKeyEvent::KeyDown, 31, "o", kCommand | kShift), true, true},
        {"shift command O typed as capital", shiftOpen, keyEvent(MVKeyEvent::KeyDown, 31, "O", kCommand | kShift), true,
            true},
        {"key-up with characters", open, keyEvent(MVKeyEvent::KeyUp, 31, "o", kCommand), true, false},
        {"not a key event", open, keyEvent(MVKeyEvent::Other, 31, "o", kCommand), false, false},
        {"empty characters on key-down", open, keyEvent(MVKeyEvent::KeyDown, 31, "", kCommand), false, false},
    };
    for (const Case& c : cases) {
        // The two methods differ in the event type: matchesKeyEvent accepts key-down and key-up,
        // matchesEvent key-down alone. Neither accepts an event of another type.
        EXPECT_EQ(c.shortcut.matchesKeyEvent(c.event), c.matchesKey) << c.name;
        EXPECT_EQ(c.shortcut.matchesEvent(c.event), c.matchesDown) << c.name;
    }
}

TEST(MVKeyboardShortcut, MakesShortcutsFromEventsThatTypeSomething)
{
    // A key press that produces no characters yields no shortcut, even though its key code 33 is
    // known.
    EXPECT_FALSE(MVKeyboardShortcut::shortcutWithEvent(keyEvent(MVKeyEvent::KeyDown, 33, "", kOption)));
    // The event is normalized like any other input: "K" becomes "k", shift remains as a flag, and
    // the additional 0x100 bit is discarded.
    const std::optional<MVKeyboardShortcut> recorded
        = MVKeyboardShortcut::shortcutWithEvent(keyEvent(MVKeyEvent::KeyDown, 40, "K", kCommand | kShift | 0x100));
    ASSERT_TRUE(recorded);
    EXPECT_TRUE(recorded->hasKeyCode());
    EXPECT_EQ(recorded->keyCode(), 40);
    EXPECT_EQ(recorded->charactersIgnoringModifiers(), "k");
    EXPECT_EQ(recorded->modifierFlags(), kCommand | kShift);
}

TEST(MVKeyboardShortcut, TextInputModifiers)
{
    // No modifier or shift alone still types text; command or control does not, even when shift is
    // held as well.
    EXPECT_TRUE(MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(" ", 0).usesOnlyTextInputModifiers());
    EXPECT_TRUE(MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("a", kShift).usesOnlyTextInputModifiers());
    EXPECT_FALSE(
        MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("a", kCommand).usesOnlyTextInputModifiers());
    EXPECT_FALSE(MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("a", kControl | kShift)
                     .usesOnlyTextInputModifiers());
}

TEST(MVKeyboardShortcut, DisplayStringsInDesktopOrder)
{
    // Key names such as "Space" are translated, so the language is fixed before the expected
    // strings are compared.
    LanguageScope english(MVAppLanguageEnglish);
    struct Case {
        MVKeyboardShortcut shortcut;
        const char* shown;
    };
    const Case cases[] = {
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("t", kShift | kCommand), "Ctrl+Shift+T"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("n", kOption | kCommand), "Ctrl+Alt+N"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("k", kControl | kOption | kShift | kCommand),
            "Meta+Ctrl+Alt+Shift+K"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(" ", 0), "Space"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("\r", 0), "Return"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("\t", kShift), "Shift+Tab"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("\x1B", 0), "Esc"},
        {MVKeyboardShortcut::shortcutWithKeyCode(123, "\uF702", 0), "\u2190"},
        {MVKeyboardShortcut::shortcutWithKeyCode(126, "\uF700", kCommand), "Ctrl+\u2191"},
        {MVKeyboardShortcut::shortcutWithKeyCode(51, "\x7F", 0), "Backspace"},
        {MVKeyboardShortcut::shortcutWithKeyCode(117, "\uF728", 0), "Delete"},
        {MVKeyboardShortcut::shortcutWithKeyCode(121, "\uF72D", 0), "Page Down"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(",", kCommand), "Ctrl+,"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("\u00E9", 0), "\u00C9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shortcut.displayString(), c.shown) << c.shown;
    }
    // Nested inside the English scope. At the end this one restores English first, then the outer
    // one restores the language from before the test.
    LanguageScope chinese(MVAppLanguageSimplifiedChinese);
    EXPECT_EQ(MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(" ", 0).displayString(), "空格");
    EXPECT_EQ(MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("\n", kCommand).displayString(), "Ctrl+回车");
}

TEST(MVKeyboardShortcut, MenuKeyEquivalents)
{
    struct Case {
        MVKeyboardShortcut shortcut;
        std::string equivalent;
    };
    const Case cases[] = {
        {MVKeyboardShortcut::shortcutWithKeyCode(124, "\uF703", 0), "\uF703"},
        {MVKeyboardShortcut::shortcutWithKeyCode(51, "\x7F", 0), "\x08"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("o", kCommand), "o"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("ab", kCommand), "a"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(" ", 0), " "},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("\n", 0), "\r"},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("\u00C9t\u00E9", 0), "\u00E9"},
        {MVKeyboardShortcut::shortcutWithKeyCode(31, "", 0), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shortcut.menuKeyEquivalent(), c.equivalent) << c.shortcut.canonicalIdentifier();
    }
    EXPECT_EQ(MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("o", kCommand | kShift)
                  .menuKeyEquivalentModifierMask(),
        kCommand | kShift);
}

TEST(MVKeyboardShortcut, ModifierNamesInOrder)
{
    // The order of the names is fixed and independent of the flag values. The dictionary form
    // relies on it to stay the same between writes.
    EXPECT_EQ(MVShortcutModifierStringsFromFlags(kShift | kControl | kOption | kCommand),
        (std::vector<std::string>{"command", "option", "control", "shift"}));
    EXPECT_TRUE(MVShortcutModifierStringsFromFlags(0).empty());
    EXPECT_EQ(MVShortcutModifierFlagFromString(" COMMAND "), kCommand);
    // An empty name gives no flag at all, which a caller can tell apart from a flag value of 0.
    EXPECT_FALSE(MVShortcutModifierFlagFromString(""));
    EXPECT_EQ(MVShortcutNormalizedCharacters(std::nullopt), "");
}
