/*
 * Builds a family list from the default font's resolved family and the installed CJK families, and
 * makes it the application's default font.
 */
#include "app/MVInterfaceFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

const QStringList& MVInterfaceCJKFamilies()
{
    static const QStringList families = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC"),
        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans CJK KR")};
    return families;
}

QFont MVFontPreferringCJKFamilies(const QFont& font, const QString& primaryFamily, const QStringList& installedFamilies)
{
    QStringList families = {primaryFamily};
    for (const QString& family : MVInterfaceCJKFamilies()) {
        // The second test keeps a primary family that is itself a CJK one from being listed twice:
        // with primary "Noto Sans CJK JP" and all four installed, the order is JP, SC, TC, KR.
        if (installedFamilies.contains(family) && !families.contains(family)) {
            families.append(family);
        }
    }
    if (families.size() == 1) {
        return font;
    }
    QFont preferring = font;
    preferring.setFamilies(families);
    return preferring;
}

void MVApplyInterfaceCJKFontPreference()
{
    const QFont font = QApplication::font();
    QApplication::setFont(MVFontPreferringCJKFamilies(font, QFontInfo(font).family(), QFontDatabase::families()));
}
