/*
 * Checks how appearance preset files are written, read, refused and imported. The fixture puts the
 * stored appearance settings back to known values before each test. The tests then export those
 * settings, or write small JSON files to a temporary folder and apply them, and look at the stored
 * values, the theme manager, the error and the preset library folder. Settings and folder are
 * shared between tests, so a setting added to presets needs a reset in SetUp too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVNotificationRecorder.h"
#include "foundation/MVStoredPreferences.h"
#include "services/MVAppearancePreset.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class MVAppearancePresetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Import picks names by what the library folder holds: a leftover Ocean.morvanetheme would
        // make the first import in ImportingChoosesAFreeName come out as Ocean 2.
        fs::remove_all(MVAppearancePreset::presetLibraryDirectoryURL().path());
        m_desktop = MVTest::makeTemporaryDirectory("morvane-appearance");
        MVSetStoredInterfaceThemeMode(0);
        MVSetStoredInterfaceCustomTextTone(0);
        MVSetStoredWindowMaterialOpacity(0);
        MVSetStoredFloatingBlockMaterialOpacity(0);
        MVSetStoredFloatingBlockShadowDepth(0.5);
        MVThemeManager& theme = MVThemeManager::sharedManager();
        // Dropping the stored colours lets ApplyingAFile tell a surface the preset has set from
        // one it left alone.
        theme.setStoredAccentColor(std::nullopt);
        theme.resetStoredBackgroundSolidColor();
        theme.resetStoredFloatingBlockSolidColor();
    }

    MVURL file(const std::string& name, const std::string& text)
    {
        MVTest::writeFileText(m_desktop / name, text);
        return MVURL::fileURLWithPath((m_desktop / name).string());
    }

    static json readJSON(const std::string& path)
    {
        const std::vector<uint8_t> bytes = MVTest::readFileBytes(path);
        return json::parse(bytes.begin(), bytes.end());
    }

    fs::path m_desktop;
};

} // namespace

TEST_F(MVAppearancePresetTest, TheDefaultPresetFile)
{
    MVError error;
    ASSERT_TRUE(MVAppearancePreset::ensurePresetLibraryReady(&error)) << error.debugDescription();
    const json root = readJSON(MVAppearancePreset::defaultPresetFileURL().path());
    EXPECT_EQ(root["format"], "com.morvane.appearance-preset");
    EXPECT_EQ(root["formatVersion"], 1);
    EXPECT_EQ(root["createdBy"]["app"], "Morvane");
    EXPECT_EQ(root["preset"]["name"], "Default");
    EXPECT_EQ(root["preset"]["kind"], "builtin-default");
    const json& appearance = root["appearance"];
    EXPECT_EQ(appearance["interfaceTheme"], "followSystem");
    EXPECT_EQ(appearance["customTextTone"], "dark");
    EXPECT_EQ(appearance["windowMaterialOpacity"], 0);
    EXPECT_EQ(appearance["floatingBlockMaterialOpacity"], 0);
    EXPECT_EQ(appearance["floatingBlockShadowDepth"], 0.5);
    // The comparison covers the whole object, so an added key would fail here; the two surfaces
    // below are checked by hex alone.
    EXPECT_EQ(appearance["accentColor"], json::parse(R"({"hex":"#EB3961","colorSpace":"sRGB"})"));
    EXPECT_EQ(appearance["backgroundSolidColor"]["hex"], "#F1F2F3");
    EXPECT_EQ(appearance["floatingBlockSolidColor"]["hex"], "#F8F8F8");
}

TEST_F(MVAppearancePresetTest, ExportWritesTheColoursInEffect)
{
    MVThemeManager& theme = MVThemeManager::sharedManager();
    // This colour is stored from the start, yet the light export below still has #F1F2F3. In
    // custom mode it comes out as #0080FF, where 0.5 * 255 = 127.5 rounds up to 0x80.
    ASSERT_TRUE(theme.setStoredBackgroundSolidColor(MVThemeColor{0, 0.5, 1, 1}));
    MVSetStoredInterfaceThemeMode(1);
    MVSetStoredWindowMaterialOpacity(0.25);
    const MVURL out = MVURL::fileURLWithPath((m_desktop / "mine.morvanetheme").string());
    ASSERT_TRUE(MVAppearancePreset::writeCurrentPresetToURL(out));
    json root = readJSON(out.path());
    EXPECT_EQ(root["preset"]["name"], "Morvane Appearance Preset");
    // An export must not carry the builtin-default kind, because applying such a file resets both
    // surface colours instead of storing them.
    EXPECT_FALSE(root["preset"].contains("kind"));
    EXPECT_EQ(root["appearance"]["interfaceTheme"], "light");
    EXPECT_EQ(root["appearance"]["windowMaterialOpacity"], 0.25);
    EXPECT_EQ(root["appearance"]["backgroundSolidColor"]["hex"], "#F1F2F3");

    MVSetStoredInterfaceThemeMode(3);
    ASSERT_TRUE(MVAppearancePreset::writeCurrentPresetToURL(out));
    root = readJSON(out.path());
    EXPECT_EQ(root["appearance"]["interfaceTheme"], "custom");
    EXPECT_EQ(root["appearance"]["backgroundSolidColor"]["hex"], "#0080FF");

    MVError error;
    // A remote URL and a missing one are both refused. One MVError serves both calls, so the
    // second has to overwrite what the first left.
    EXPECT_FALSE(MVAppearancePreset::writeCurrentPresetToURL(MVURL::URLWithString("https://x/y"), &error));
    EXPECT_EQ(error.localizedDescription, "The preset destination is not a valid local file.");
    EXPECT_FALSE(MVAppearancePreset::writeDefaultPresetToURL(std::nullopt, &error));
    EXPECT_EQ(error.localizedDescription, "The default preset destination is not a valid local file.");
    EXPECT_EQ(error.domain, "MVAppearancePresetErrorDomain");
}

TEST_F(MVAppearancePresetTest, LenientFieldReaders)
{
    struct UnitCase {
        const char* value;
        std::optional<double> expected;
    };
    // A percent sign divides by 100, and so does a bare number above 1: 35 gives 0.35 and 1.5
    // gives 0.015, while 1 stays 1.0. The result is held between 0 and 1, so 150 gives 1.0 and
    // -0.2 gives 0. Applying a file is stricter: RefusedFiles expects "150%" to be refused.
    const UnitCase units[] = {{R"("35%")", 0.35}, {"35", 0.35}, {"0.35", 0.35}, {R"(" 35 % ")", 0.35}, {"100", 1.0},
        {"150", 1.0}, {R"("150%")", 1.0}, {R"("100%")", 1.0}, {"-0.2", 0.0}, {R"("0.5")", 0.5}, {R"("abc")", {}},
        {R"("35%%")", {}}, {"null", {}}, {"true", {}}, {"[0.5]", {}}, {"1", 1.0}, {"1.5", 0.015}};
    for (const UnitCase& c : units) {
        const std::optional<double> read = MVAppearancePresetUnitValueFromValue(json::parse(c.value));
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.value;
        if (read) {
            EXPECT_NEAR(*read, *c.expected, 1e-12) << c.value;
        }
    }

    struct ModeCase {
        const char* value;
        std::optional<int64_t> mode;
    };
    // Case, outer blanks and the hyphen do not matter. A number outside the modes, such as 7,
    // falls back to 0, and 2.9 loses its fraction. An unknown word or a boolean gives an empty
    // optional, which callers must keep apart from mode 0.
    const ModeCase modes[]
        = {{R"("Follow-System")", 0}, {R"("SYSTEM")", 0}, {R"(" auto ")", 0}, {"2", 2}, {R"("light")", 1},
            {R"("Dark")", 2}, {R"("custom")", 3}, {"7", 0}, {"2.9", 2}, {R"("sepia")", {}}, {"true", {}}, {"null", {}}};
    for (const ModeCase& c : modes) {
        EXPECT_EQ(MVAppearancePresetThemeModeFromValue(json::parse(c.value)), c.mode) << c.value;
    }

    struct ToneCase {
        const char* value;
        std::optional<int64_t> tone;
    };
    const ToneCase tones[] = {{R"("light_text")", 1}, {R"("Light-Font")", 1}, {R"("darkfont")", 0}, {"1", 1}, {"0", 0},
        {"5", 0}, {R"("grey")", {}}};
    for (const ToneCase& c : tones) {
        EXPECT_EQ(MVAppearancePresetCustomTextToneFromValue(json::parse(c.value)), c.tone) << c.value;
    }

    const MVThemeColor red{1, 0, 0, 1};
    // The hash sign is optional and blanks are trimmed. The colorSpace entry does not alter the
    // result: the Display P3 case still equals plain red.
    for (const char* value :
        {R"("#ff0000")", R"("ff0000")", R"({"hex":"#FF0000"})", R"({"hex":" #ff0000 ","colorSpace":"Display P3"})"}) {
        EXPECT_EQ(MVAppearancePresetColorFromValue(json::parse(value)), red) << value;
    }
    // Exactly six hex digits are wanted, so the three-digit and eight-digit forms fail. +FF000 has
    // six characters that a signed number parser would accept, and 16711680 equals 0xFF0000 but is
    // a number, not text.
    for (const char* value : {R"("#F00")", R"("#GG0000")", R"("##FF0000")", R"("")", R"({"hex":5})", "16711680",
             R"("+FF000")", R"("#FF0000FF")"}) {
        EXPECT_FALSE(MVAppearancePresetColorFromValue(json::parse(value))) << value;
    }
    // Channels are clamped before conversion: 1.5 becomes FF, -1 becomes 00, and NaN ends as 00
    // too.
    EXPECT_EQ(MVAppearancePresetHexStringFromColor(MVThemeColor{1.5, -1, std::nan(""), 1}), "#FF0000");
    EXPECT_EQ(MVAppearancePresetHexStringFromColor(MVThemeColor{0.5, 0.5, 0.5, 1}), "#808080");
}

TEST_F(MVAppearancePresetTest, ApplyingAFile)
{
    // The recorders are made after SetUp, so its resets do not count, and before the apply, so
    // that its posts do.
    MVTest::NotificationRecorder accent(MVAccentThemeDidChangeNotification);
    MVTest::NotificationRecorder mode(MVInterfaceThemeModeDidChangeNotification);
    MVError error;
    ASSERT_TRUE(MVAppearancePreset::applyPresetAtURL(file("a.morvanetheme", R"({"appearance":{
        "interfaceTheme":" auto ","customTextTone":"light","windowMaterialOpacity":"35%",
        "floatingBlockMaterialOpacity":100,"floatingBlockShadowDepth":0.2,"accentColor":"#0000FF",
        "backgroundSolidColor":{"hex":"#102030"},"unknown":1}})"),
        &error))
        << error.debugDescription();
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 0);
    EXPECT_EQ(MVStoredInterfaceCustomTextTone(), 1);
    EXPECT_NEAR(MVStoredWindowMaterialOpacity(), 0.35, 1e-12);
    EXPECT_NEAR(MVStoredFloatingBlockMaterialOpacity(), 1.0, 1e-12);
    EXPECT_NEAR(MVStoredFloatingBlockShadowDepth(), 0.2, 1e-12);
    MVThemeManager& theme = MVThemeManager::sharedManager();
    EXPECT_EQ(theme.baseAccentColor(), (MVThemeColor{0, 0, 1, 1}));
    EXPECT_TRUE(theme.hasStoredBackgroundSolidColor());
    EXPECT_FALSE(theme.hasStoredFloatingBlockSolidColor());
    // The file sets an accent and a background colour, and two accent notifications are expected
    // in all. The mode was 0 and auto means 0, so no mode change is posted.
    EXPECT_EQ(accent.count(), 2u);
    EXPECT_EQ(mode.count(), 0u);

    // The fields may stand in the root; the built-in default resets both surfaces even without colours.
    ASSERT_TRUE(MVAppearancePreset::applyPresetAtURL(
        file("b.morvanetheme",
            R"({"preset":{"kind":"builtin-default"},"interfaceTheme":2,"backgroundSolidColor":"#123456"})"),
        &error));
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 2);
    // The kind outranks the colour in the file: #123456 is not stored, while the mode beside it is
    // applied.
    EXPECT_FALSE(theme.hasStoredBackgroundSolidColor());
    // With this kind a file without appearance fields is accepted; a plain {} is refused with code
    // 3.
    ASSERT_TRUE(
        MVAppearancePreset::applyPresetAtURL(file("c.morvanetheme", R"({"preset":{"kind":"builtin-default"}})")));
}

TEST_F(MVAppearancePresetTest, RefusedFiles)
{
    // Mode 1 differs from the default 0 and from the dark mode 2 that some refused files ask for,
    // so a partly applied file would show at the check after the loop.
    MVSetStoredInterfaceThemeMode(1);
    struct Case {
        const char* text;
        int64_t code;
        const char* message;
    };
    // Code 1 means the text is not a JSON object, 2 a foreign format, 3 no known field and 4 a bad
    // value. The first file holds a valid field, yet its format refuses it. Where two values are
    // bad the message names interfaceTheme. Values are quoted as JSON, so strings keep their
    // quotes and 5.0 its fraction.
    const Case cases[] = {
        {R"({"format":"com.morvane.shortcut-preset","appearance":{"interfaceTheme":"dark"}})", 2,
            "This is not a Morvane appearance preset."},
        {R"([{"interfaceTheme":"dark"}])", 1, "The preset file must contain a JSON object."},
        {"interfaceTheme=dark", 1, "The preset file must contain a JSON object."},
        {R"({"appearance":{"colour":"#FF0000"}})", 3, "The preset does not contain any supported appearance fields."},
        // A known field with a value the preset cannot mean refuses the whole file.
        {R"({"appearance":{"interfaceTheme":"sepia","accentColor":"#F00"}})", 4,
            "The preset's \"interfaceTheme\" value \"sepia\" is not valid."},
        {R"({"appearance":{"interfaceTheme":"purple"}})", 4,
            "The preset's \"interfaceTheme\" value \"purple\" is not valid."},
        {R"({"appearance":{"interfaceTheme":"dark","accentColor":"#ZZZZZZ"}})", 4,
            "The preset's \"accentColor\" value \"#ZZZZZZ\" is not valid."},
        {R"({"appearance":{"windowMaterialOpacity":5.0}})", 4,
            "The preset's \"windowMaterialOpacity\" value 5.0 is not valid."},
        {R"({"appearance":{"floatingBlockShadowDepth":-3}})", 4,
            "The preset's \"floatingBlockShadowDepth\" value -3 is not valid."},
        {R"({"appearance":{"floatingBlockMaterialOpacity":"150%"}})", 4,
            "The preset's \"floatingBlockMaterialOpacity\" value \"150%\" is not valid."},
        {R"({"appearance":{"backgroundSolidColor":{"hex":"#F00"}}})", 4,
            "The preset's \"backgroundSolidColor\" value {\"hex\":\"#F00\"} is not valid."},
        {R"({"appearance":{"customTextTone":"grey"}})", 4,
            "The preset's \"customTextTone\" value \"grey\" is not valid."},
    };
    for (const Case& c : cases) {
        MVError error;
        EXPECT_FALSE(MVAppearancePreset::applyPresetAtURL(file("x.morvanetheme", c.text), &error)) << c.text;
        EXPECT_EQ(error.domain, "MVAppearancePresetErrorDomain") << c.text;
        EXPECT_EQ(error.code, c.code) << c.text;
        EXPECT_EQ(error.localizedDescription, c.message) << c.text;
    }
    // The file with a dark theme and a bad accentColor matters here: the fields have to be checked
    // before the first one is stored.
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 1);
    // Refused on import too, before it is copied into the preset library.
    const MVResult<MVURL> purple = MVAppearancePreset::importAndApplyPresetAtURL(
        file("Purple.morvanetheme", R"({"appearance":{"interfaceTheme":"purple"}})"));
    ASSERT_FALSE(purple.ok());
    EXPECT_EQ(purple.error().code, 4);
    EXPECT_FALSE(fs::exists(fs::path(MVAppearancePreset::presetLibraryDirectoryURL().path()) / "Purple.morvanetheme"));
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 1);
    MVError error;
    EXPECT_FALSE(MVAppearancePreset::applyPresetAtURL(std::nullopt, &error));
    EXPECT_EQ(error.localizedDescription, "The preset file is not a valid local file.");
    // A missing file reports the system's own error domain, not the preset one.
    EXPECT_FALSE(MVAppearancePreset::applyPresetAtURL(MVURL::fileURLWithPath((m_desktop / "none").string()), &error));
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
}

TEST_F(MVAppearancePresetTest, ImportingChoosesAFreeName)
{
    const std::string valid = R"({"appearance":{"interfaceTheme":"dark"}})";
    const MVURL ocean = file("Ocean.morvanetheme", valid);
    const char* const expected[] = {"Ocean.morvanetheme", "Ocean 2.morvanetheme", "Ocean 3.morvanetheme"};
    // The same source is imported three times. The first free name is taken, counting from 2, so
    // an earlier import is not overwritten.
    for (const char* name : expected) {
        const MVResult<MVURL> stored = MVAppearancePreset::importAndApplyPresetAtURL(ocean);
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(stored->lastPathComponent(), name);
    }
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 2);
    // A missing extension is added, .json is kept, and a base name of blanks becomes Imported
    // Preset. Sea.json gets no number although Sea.morvanetheme exists, since the names differ as
    // a whole.
    EXPECT_EQ(
        MVAppearancePreset::storeImportedPresetAtURL(file("Sea", valid))->lastPathComponent(), "Sea.morvanetheme");
    EXPECT_EQ(MVAppearancePreset::storeImportedPresetAtURL(file("Sea.json", valid))->lastPathComponent(), "Sea.json");
    EXPECT_EQ(MVAppearancePreset::storeImportedPresetAtURL(file("  .morvanetheme", valid))->lastPathComponent(),
        "Imported Preset.morvanetheme");

    // A file already in the folder is applied where it is.
    const MVURL inFolder
        = MVAppearancePreset::presetLibraryDirectoryURL().URLByAppendingPathComponent("Ocean 2.morvanetheme", false);
    const MVResult<MVURL> again = MVAppearancePreset::importAndApplyPresetAtURL(inFolder);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->path(), inFolder.path());
    // Ocean, Ocean 2 and Ocean 3 exist by now, so a needless copy would have taken the number 4.
    EXPECT_FALSE(fs::exists(fs::path(inFolder.path()).parent_path() / "Ocean 4.morvanetheme"));

    // A file without fields is copied, then refused when applied.
    const MVResult<MVURL> empty = MVAppearancePreset::importAndApplyPresetAtURL(file("Empty.morvanetheme", "{}"));
    EXPECT_FALSE(empty.ok());
    // Unlike the bad value in RefusedFiles, the lack of fields is found after the copy, so the
    // caller gets an error while the file stays in the folder.
    EXPECT_EQ(empty.error().code, 3);
    EXPECT_TRUE(fs::exists(fs::path(MVAppearancePreset::presetLibraryDirectoryURL().path()) / "Empty.morvanetheme"));
    // A refused file is not copied.
    EXPECT_FALSE(MVAppearancePreset::importAndApplyPresetAtURL(file("Bad.morvanetheme", "[]")).ok());
    EXPECT_FALSE(fs::exists(fs::path(MVAppearancePreset::presetLibraryDirectoryURL().path()) / "Bad.morvanetheme"));

    // The extension decides, without regard to case.
    EXPECT_TRUE(MVAppearancePreset::isAppearancePresetFileURL(MVURL::fileURLWithPath("/a/X.MORVANETHEME")));
    EXPECT_FALSE(MVAppearancePreset::isAppearancePresetFileURL(MVURL::fileURLWithPath("/a/X.morvanekeys")));
    EXPECT_FALSE(MVAppearancePreset::isAppearancePresetFileURL(std::nullopt));
}
