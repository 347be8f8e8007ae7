/*
 * Joins an error text of the system to a sentence in the interface language. MVSystemErrorForUser
 * looks up the text for a POSIX code, has MVSentenceWithLibraryDetail add it to the sentence, and
 * wraps the original error in the new one. The language is read while joining, so a finished
 * description does not follow a later change of language.
 */
#include "foundation/MVLibraryErrorDetail.h"

#include <memory>
#include <system_error>

#include "foundation/MVLocalization.h"
#include "platform/MVText.h"

const std::string MVLibraryErrorTextKey = "MVLibraryErrorText";
const std::string MVErrorDescriptionIsOursKey = "MVDescriptionIsOurs";

namespace {

// Chinese and Japanese set a parenthesis in full width, right after the sentence.
bool libraryDetailUsesFullWidthParentheses(MVAppLanguage language)
{
    return language == MVAppLanguageSimplifiedChinese || language == MVAppLanguageTraditionalChinese
        || language == MVAppLanguageJapanese;
}

} // namespace

std::string MVSentenceWithLibraryDetail(const std::string& sentence, const std::string& libraryText)
{
    if (libraryText.empty() || !MVTextIsValidUTF8(libraryText)) {
        return sentence;
    }
    if (sentence.empty()) {
        return libraryText;
    }
    return libraryDetailUsesFullWidthParentheses(MVStoredAppLanguage()) ? sentence + "（" + libraryText + "）"
                                                                        : sentence + " (" + libraryText + ")";
}

std::string MVSystemErrorText(int64_t code)
{
    // The range test keeps the cast below from turning a large code into a different errno value.
    if (code == 0 || code < INT32_MIN || code > INT32_MAX) {
        return {};
    }
    // std::strerror may share one buffer between threads; the category's message does not.
    return std::generic_category().message(static_cast<int>(code));
}

MVError MVSystemErrorForUser(const MVError& error, const std::string& sentence)
{
    if (error.domain != MVPOSIXErrorDomain || error.userInfo.count(MVErrorDescriptionIsOursKey) != 0) {
        MVError same = error;
        if (same.localizedDescription.empty()) {
            same.localizedDescription = sentence;
        }
        return same;
    }
    const std::string systemText = MVSystemErrorText(error.code);
    MVError worded(error.domain, error.code, MVSentenceWithLibraryDetail(sentence, systemText));
    // Happens when there is neither a sentence nor a usable system text, as with code 0; the
    // original description is then better than none.
    if (worded.localizedDescription.empty()) {
        worded.localizedDescription = error.localizedDescription;
    }
    // Copied before the key below is set, so the fresh system text replaces an older one under
    // MVLibraryErrorTextKey.
    worded.userInfo = error.userInfo;
    if (!systemText.empty()) {
        worded.userInfo[MVLibraryErrorTextKey] = MVValue(systemText);
    }
    worded.underlying = std::make_shared<const MVError>(error);
    return worded;
}
