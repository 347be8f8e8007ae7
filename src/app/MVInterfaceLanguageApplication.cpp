/*
 * Maps the interface language to a Qt catalog name and a layout direction, then applies both to
 * the running application. The two mapping functions hold no state, while the apply function
 * remembers its translator between calls in a static pointer.
 */
#include "app/MVInterfaceLanguageApplication.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

QString MVQtTranslationNameForAppLanguage(MVAppLanguage language)
{
    switch (MVNormalizedAppLanguage(language)) {
    case MVAppLanguageSimplifiedChinese:
        return QStringLiteral("zh_CN");
    case MVAppLanguageTraditionalChinese:
        return QStringLiteral("zh_TW");
    case MVAppLanguageJapanese:
        return QStringLiteral("ja");
    case MVAppLanguageKorean:
        return QStringLiteral("ko");
    case MVAppLanguageGerman:
        return QStringLiteral("de");
    case MVAppLanguageFrench:
        return QStringLiteral("fr");
    case MVAppLanguageRussian:
        return QStringLiteral("ru");
    case MVAppLanguageSpanish:
        return QStringLiteral("es");
    case MVAppLanguageArabic:
        return QStringLiteral("ar");
    case MVAppLanguageHindi: // Qt has no Hindi catalog: its texts stay English
    default:
        return QStringLiteral("en");
    }
}

Qt::LayoutDirection MVLayoutDirectionForAppLanguage(MVAppLanguage language)
{
    return MVNormalizedAppLanguage(language) == MVAppLanguageArabic ? Qt::RightToLeft : Qt::LeftToRight;
}

bool MVApplyInterfaceLanguageToApplication(MVAppLanguage language)
{
    // One catalog at a time: a live switch replaces the previous language's.
    // The catalog belongs to the application and goes with it.
    static QPointer<QTranslator> installed;
    // The QPointer turns null when the translator is destroyed, by the delete below or together
    // with its parent, so a later call can't touch a dead object.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QString name = MVQtTranslationNameForAppLanguage(language);
    if (name != QLatin1String("en")) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        // Japanese, for example, loads "qtbase_ja" from Qt's translations directory. The pointer
        // is set only after both loading and installing succeed; otherwise the translator is
        // deleted and the function returns false.
        if (translator->load(QStringLiteral("qtbase_") + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
            && QCoreApplication::installTranslator(translator)) {
            installed = translator;
        } else {
            delete translator;
        }
    }
    const Qt::LayoutDirection direction = MVLayoutDirectionForAppLanguage(language);
    // Runs whether or not a catalog was loaded, so Arabic still lays out right to left without its
    // translation.
    if (QGuiApplication::layoutDirection() != direction) {
        QGuiApplication::setLayoutDirection(direction);
    }
    return installed != nullptr;
}
