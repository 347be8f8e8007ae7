/*
 * Holds two fixed tables and the functions that read them. The first maps association content
 * types to MIME types, which the association code needs before it can ask the desktop for a
 * default opener or set one. The second lists the types and filename patterns that are written out
 * as a shared-mime-info package, which registration stores in the user's data folder when no
 * installed copy is found. The tables overlap, so a MIME type named in both must be spelled the
 * same, or the extensions would be taught for one type and the default set for another.
 */
#include "services/MVDefaultAppAssociationMIMETypes.h"

#include <algorithm>
#include <utility>

#include "foundation/MVSupportedMediaTypes.h"

// Doubles as the manager's bundle identifier, from which the names of the desktop entry
// (".desktop") and the MIME package (".xml") are built, so the installed files must follow it.
const std::string MVApplicationDesktopIdentifier = "com.morvane.Morvane";

namespace {

struct MVContentTypeMIMEType {
    const char* contentType;
    const char* mimeType;
};

// Where the desktop's database already knows a type, its canonical name is used (not an alias,
// which the desktop never consults for defaults).
constexpr MVContentTypeMIMEType kMIMETypes[] = {
    {"public.mp3", "audio/mpeg"},
    {"public.aac-audio", "audio/aac"},
    {"public.mpeg-4-audio", "audio/mp4"},
    {"com.apple.m4a-audio", "audio/mp4"},
    {"com.apple.protected-mpeg-4-audio", "audio/x-m4p"},
    {"com.apple.protected-mpeg-4-audio-b", "audio/x-m4b"},
    {"public.aiff-audio", "audio/x-aiff"},
    {"public.aifc-audio", "audio/x-aifc"},
    {"com.microsoft.waveform-audio", "audio/x-wav"},
    {"org.xiph.flac", "audio/flac"},
    {"org.xiph.ogg-audio", "audio/ogg"},
    {"org.xiph.opus", "audio/x-opus+ogg"},
    {"public.midi-audio", "audio/midi"},
    {"com.apple.coreaudio-format", "audio/x-caf"},
    {"com.sony.wave64", "audio/x-w64"},
    {"com.morvane.bw64-audio", "audio/x-bw64"},
    {"com.morvane.rf64-audio", "audio/x-rf64"},
    {"public.au-audio", "audio/basic"},
    {"public.ac3-audio", "audio/ac3"},
    {"public.enhanced-ac3-audio", "audio/eac3"},
    {"com.morvane.ec3-audio", "audio/eac3"},
    {"com.morvane.dts-audio", "audio/vnd.dts"},
    {"com.morvane.dtshd-audio", "audio/vnd.dts.hd"},
    {"com.morvane.truehd-audio", "audio/x-truehd"},
    {"com.morvane.mlp-audio", "audio/vnd.dolby.mlp"},
    {"com.morvane.matroska-audio", "audio/x-matroska"},
};

// The package: types the desktop's database lacks, and extensions it lacks for types it knows.
struct MVPackageType {
    const char* mimeType;
    const char* comment; // empty for a type the database already describes
    // Each pattern becomes its own glob element, in this order.
    std::vector<const char*> globs;
};

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid.
const std::vector<MVPackageType>& mv_packageTypes()
{
    static const std::vector<MVPackageType> types = {
        {"audio/x-m4p", "Protected MPEG-4 audio", {"*.m4p"}},
        {"audio/x-wav", "", {"*.bwf"}},
        {"audio/x-caf", "Core Audio Format audio", {"*.caf"}},
        {"audio/x-w64", "Sony Wave64 audio", {"*.w64"}},
        {"audio/x-bw64", "BW64 broadcast audio", {"*.bw64"}},
        {"audio/x-rf64", "RF64 audio", {"*.rf64"}},
        {"audio/eac3", "Dolby Digital Plus (E-AC-3) audio", {"*.eac3", "*.ec3"}},
        {"audio/x-truehd", "Dolby TrueHD audio", {"*.truehd", "*.thd"}},
        {"audio/vnd.dolby.mlp", "Meridian Lossless Packing audio", {"*.mlp"}},
    };
    return types;
}

} // namespace

// Compares whole identifiers, case included, in table order, so "Public.MP3" finds nothing. Should
// an identifier be listed twice, the first entry would win.
std::optional<std::string> MVMIMETypeForAudioAssociationContentType(std::string_view contentType)
{
    for (const MVContentTypeMIMEType& entry : kMIMETypes) {
        if (contentType == entry.contentType) {
            return std::string(entry.mimeType);
        }
    }
    return std::nullopt;
}

// Builds the package one mime-type element per table row. Table text is inserted without XML
// escaping, so comments and patterns must not contain characters such as "&", "<" or a double
// quote.
std::string MVAudioMIMEPackageXML()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!-- Audio types that Morvane plays and the shared MIME database does not know. -->\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const MVPackageType& type : mv_packageTypes()) {
        xml += "  <mime-type type=\"" + std::string(type.mimeType) + "\">\n";
        // A type the database already describes gets only its extra patterns: audio/x-wav is
        // written with just the "*.bwf" glob, keeping the desktop's own description and icon.
        if (type.comment[0] != '\0') {
            xml += "    <comment>" + std::string(type.comment) + "</comment>\n";
            xml += "    <generic-icon name=\"audio-x-generic\"/>\n";
        }
        for (const char* glob : type.globs) {
            xml += "    <glob pattern=\"" + std::string(glob) + "\"/>\n";
        }
        xml += "  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    return xml;
}
