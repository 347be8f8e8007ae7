// The interface's CJK typeface: Noto Sans CJK ahead of whatever else covers the same characters.

#include <gtest/gtest.h>

#include <QFont>
#include <QStringList>

#include "app/MVInterfaceFont.h"

// The installed families are given in mixed order, so the result can only match if the function
// sorts them itself: the resolved family first, then SC, TC, JP, KR.
TEST(MVInterfaceFont, InstalledNotoCJKFamiliesFollowTheFontsOwnFamilyInTheirOrder)
{
    // The application's font names a generic family; the list starts with the one it resolves to.
    QFont base(QStringLiteral("Sans Serif"), 11);
    // Bold and the size of 11 are set so that the checks in the loop notice if changing the
    // families drops another attribute.
    base.setBold(true);
    struct Case {
        const char* name;
        QStringList installed;
        QStringList expected;
    };
    // In the first case JP is installed ahead of SC but comes out behind it, and the Kai font is
    // left out of the list altogether.
    const Case cases[] = {
        {"a Big5 Kai font beside Noto", {"Noto Sans", "AR PL KaitiM Big5", "Noto Sans CJK JP", "Noto Sans CJK SC"},
            {"Noto Sans", "Noto Sans CJK SC", "Noto Sans CJK JP"}},
        {"every Noto CJK family", {"Noto Sans CJK KR", "Noto Sans CJK TC", "Noto Sans CJK JP", "Noto Sans CJK SC"},
            {"Noto Sans", "Noto Sans CJK SC", "Noto Sans CJK TC", "Noto Sans CJK JP", "Noto Sans CJK KR"}},
    };
    for (const Case& c : cases) {
        const QFont font = MVFontPreferringCJKFamilies(base, QStringLiteral("Noto Sans"), c.installed);
        EXPECT_EQ(font.families(), c.expected) << c.name;
        EXPECT_EQ(font.pointSize(), 11) << c.name;
        EXPECT_TRUE(font.bold()) << c.name;
    }
}

// A CJK font of another make is installed here, yet it must not bring about a family list;
// comparing whole fonts also catches changes beyond the families.
TEST(MVInterfaceFont, WithoutNotoCJKTheFontStaysAsItWas)
{
    const QFont base(QStringLiteral("DejaVu Sans"), 10);
    const QFont font
        = MVFontPreferringCJKFamilies(base, QStringLiteral("DejaVu Sans"), {"DejaVu Sans", "AR PL KaitiM Big5"});
    EXPECT_EQ(font, base);
}

// The font's own family also appears among the installed ones; it keeps its first place and only
// KR is added, giving two entries rather than three.
TEST(MVInterfaceFont, AFontWhoseOwnFamilyIsNotoCJKIsNotListedTwice)
{
    const QFont base(QStringLiteral("Noto Sans CJK SC"), 12);
    const QFont font = MVFontPreferringCJKFamilies(
        base, QStringLiteral("Noto Sans CJK SC"), {"Noto Sans CJK SC", "Noto Sans CJK KR"});
    EXPECT_EQ(font.families(), (QStringList{"Noto Sans CJK SC", "Noto Sans CJK KR"}));
}
