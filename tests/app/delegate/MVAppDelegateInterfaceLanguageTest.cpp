// What Qt draws itself follows the interface language, at launch and after a live switch: the
// standard buttons of its dialogs speak the language (Qt's own catalog for it) and the layout runs
// right to left in Arabic, left to right again after switching away.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>

#include "app/MVAppTestApplication.h"
#include "app/MVInterfaceLanguageApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "foundation/MVLocalization.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace {

// Checks, through one fresh button box per query, which language Qt's standard texts are in at
// that moment. The first test applies each language directly and reads the text and direction
// straight after; the second only writes the stored language and lets a running delegate carry the
// change, so it has to wait on the main queue. Both alter application-wide state and therefore end
// by putting Simplified Chinese back.
QString standardButtonText(QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox box(QDialogButtonBox::Open | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    return box.button(which)->text();
}

} // namespace

TEST(MVAppDelegateInterfaceLanguage, QtsOwnButtonsAndTheLayoutDirectionFollowEveryLanguage)
{
    MVTest::appTestApplication();
    struct Case {
        MVAppLanguage language;
        const char* cancel;
        Qt::LayoutDirection direction;
    };
    // The order matters at the end: Hindi comes right after Arabic, so its row also proves that
    // the Arabic text and the right-to-left direction are dropped, giving "Cancel" and left to
    // right again.
    const Case cases[] = {
        {MVAppLanguageSimplifiedChinese, "取消", Qt::LeftToRight},
        {MVAppLanguageTraditionalChinese, "取消", Qt::LeftToRight}, {MVAppLanguageEnglish, "Cancel", Qt::LeftToRight},
        {MVAppLanguageJapanese, "キャンセル", Qt::LeftToRight}, {MVAppLanguageKorean, "취소", Qt::LeftToRight},
        {MVAppLanguageGerman, "Abbrechen", Qt::LeftToRight}, {MVAppLanguageFrench, "Annuler", Qt::LeftToRight},
        {MVAppLanguageRussian, "Отмена", Qt::LeftToRight}, {MVAppLanguageSpanish, "Cancelar", Qt::LeftToRight},
        {MVAppLanguageArabic, "ألغِ", Qt::RightToLeft},
        {MVAppLanguageHindi, "Cancel", Qt::LeftToRight}, // Qt ships no Hindi catalog
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        MVApplyInterfaceLanguageToApplication(c.language);
        // Button texts may carry a mnemonic mark, so "&Cancel" is reduced to "Cancel" first;
        // toStdString gives UTF-8, compared by content with the literal.
        EXPECT_EQ(standardButtonText(QDialogButtonBox::Cancel).remove(QLatin1Char('&')).toStdString(), c.cancel);
        EXPECT_EQ(QGuiApplication::layoutDirection(), c.direction);
    }
    MVApplyInterfaceLanguageToApplication(MVAppLanguageSimplifiedChinese);
}

TEST(MVAppDelegateInterfaceLanguage, ALaunchInFrenchThenLiveSwitchesToArabicAndEnglish)
{
    MVTest::appTestApplication();
    // Stored before the delegate exists, so that the launch itself has to pick French up.
    MVSetStoredAppLanguage(MVAppLanguageFrench);
    const auto folder = MVTest::makeTemporaryDirectory("interface-language");
    MVAppDelegateOptions options;
    options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.controllerOptions.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.exitProcess = [](int) {};
    auto delegate = std::make_unique<MVAppDelegate>(options);
    delegate->applicationDidFinishLaunching();
    MVDrainMainQueue();
    QWidget* window = delegate->mainWindowController()->window();
    EXPECT_EQ(standardButtonText(QDialogButtonBox::Cancel).toStdString(), "Annuler");
    EXPECT_FALSE(window->isRightToLeft());

    MVSetStoredAppLanguage(MVAppLanguageArabic);
    // Nothing here applies the language directly; the direction turns only once the delegate has
    // reacted, hence the draining wait with its limit.
    EXPECT_TRUE(
        MVWaitForDrainingMainQueue([&] { return QGuiApplication::layoutDirection() == Qt::RightToLeft; }, 5000));
    // Windows made now (dialogs, the settings) and the main window run right to left.
    EXPECT_TRUE(QWidget().isRightToLeft());
    // This window was made under French, so it shows that the switch reaches existing widgets too.
    EXPECT_TRUE(window->isRightToLeft());
    // Without removing the mark, an untranslated "&Cancel" would differ from "Cancel" and pass.
    EXPECT_NE(standardButtonText(QDialogButtonBox::Cancel).remove(QLatin1Char('&')), QStringLiteral("Cancel"));

    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    EXPECT_TRUE(
        MVWaitForDrainingMainQueue([&] { return QGuiApplication::layoutDirection() == Qt::LeftToRight; }, 5000));
    EXPECT_FALSE(QWidget().isRightToLeft());
    EXPECT_FALSE(window->isRightToLeft());
    EXPECT_EQ(standardButtonText(QDialogButtonBox::Cancel).toStdString(), "Cancel");
    EXPECT_EQ(standardButtonText(QDialogButtonBox::Open).toStdString(), "Open");

    // The delegate goes first, so the restore below does not depend on it; window must not be used
    // from here on.
    delegate.reset();
    MVDrainMainQueue();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    MVApplyInterfaceLanguageToApplication(MVAppLanguageSimplifiedChinese);
}
