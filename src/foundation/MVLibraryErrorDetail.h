#pragma once

// A library's or the system's error text is no sentence of ours: FFmpeg and the C library say
// "Permission denied" in English whatever the interface language. It is shown only as a detail
// after one of our sentences, in the parentheses of the interface language:
// "歌单保存失败。（Permission denied）", "The playlists could not be saved. (Permission denied)".
// Any thread may call these (the language is read from the store on each call).

#include <cstdint>
#include <string>

#include "platform/MVError.h"

// The user-info key under which an error keeps the library's own text.
extern const std::string MVLibraryErrorTextKey; // "MVLibraryErrorText"
// The user-info key that marks an error whose description is already one of our sentences (a
// POSIX code chosen for a state we detected ourselves): it is shown as it stands.
extern const std::string MVErrorDescriptionIsOursKey; // "MVDescriptionIsOurs"

// `sentence` (already in the interface language) followed by `libraryText` in that language's
// parentheses; the sentence alone when the library text is empty or not UTF-8, the library text
// alone when there is no sentence.
std::string MVSentenceWithLibraryDetail(const std::string& sentence, const std::string& libraryText);

// The C library's text for an errno value ("No space left on device"); empty for 0.
std::string MVSystemErrorText(int64_t code);

// `error` worded for the user under `sentence` (ours, in the interface language). An error of the
// system (POSIX domain) keeps its domain, code and user info; its description becomes the sentence
// with the system's text for its code as the detail, that text is kept under
// MVLibraryErrorTextKey and the error as it was becomes `underlying`. Any other error is returned
// as it is, with `sentence` as its description when it has none; so is an error marked with
// MVErrorDescriptionIsOursKey.
MVError MVSystemErrorForUser(const MVError& error, const std::string& sentence);
