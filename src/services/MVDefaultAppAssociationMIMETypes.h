#pragma once

// How the player's audio content types meet the desktop: the MIME type of each association
// content type, the program's desktop id, and the shared-mime-info package that teaches the
// desktop the extensions its own database lacks (installed with the program as
// resources/linux/com.morvane.Morvane.xml; a run also writes it for the user when it is
// nowhere to be found). Pure tables; safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The player's reverse-DNS desktop id without ".desktop"; it is the bundle identifier under
// which the desktop records the player as an opener.
extern const std::string MVApplicationDesktopIdentifier; // "com.morvane.Morvane"

// The MIME type of an association content type ("public.mp3" → "audio/mpeg"); none for any
// other identifier. The MPEG-4 audio and M4A types share audio/mp4, and the two E-AC-3 types
// share audio/eac3.
std::optional<std::string> MVMIMETypeForAudioAssociationContentType(std::string_view contentType);

// The text of the shared-mime-info package (UTF-8 XML).
std::string MVAudioMIMEPackageXML();
