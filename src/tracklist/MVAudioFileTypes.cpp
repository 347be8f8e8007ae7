/*
 * Sorts files into audio, video and WAV kinds from the program's extension lists and the shared
 * MIME database. A type is judged together with its ancestors, so a special type counts through
 * the general one it inherits from. The tests run from cheap to costly: the file's extension can
 * settle the answer before type detection has to open the file. The list function prepares each
 * URL, passes it through the single-file test and keeps the first of equal ones.
 */
#include "tracklist/MVAudioFileTypes.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <algorithm>
#include <functional>
#include <set>
#include <sys/stat.h>

#include "foundation/MVSecurityScopedAccess.h"
#include "foundation/MVSupportedMediaTypes.h"

namespace {

// The type and every type it inherits from, by name.
bool mimeTypeOrAncestor(const QMimeType& type, const std::function<bool(const QString&)>& test)
{
    if (!type.isValid()) {
        return false;
    }
    if (test(type.name())) {
        return true;
    }
    // The ancestor list leaves out the type itself, hence the separate test of its own name above.
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(), test);
}

QMimeType mimeTypeNamed(const std::string& name)
{
    if (name.empty()) {
        return {};
    }
    return QMimeDatabase().mimeTypeForName(QString::fromStdString(name));
}

bool inList(const std::vector<std::string>& list, const std::string& extension)
{
    const std::string normalized = MVNormalizedAudioExtension(extension);
    return !normalized.empty() && std::find(list.begin(), list.end(), normalized) != list.end();
}

const std::set<std::string>& wavFamilyExtensions()
{
    static const std::set<std::string> extensions{"wav", "bwf", "bw64", "rf64"};
    return extensions;
}

} // namespace

std::string MVAudioFileContentType(const MVURL& url)
{
    if (!url.isFileURL() || url.path().empty()) {
        return {};
    }
    QMimeDatabase database;
    const QString path = QString::fromStdString(url.path());
    // The name alone decides here, without opening the file. A name that matches no pattern yields
    // the default type, application/octet-stream, and only then is the content read: "take.flac"
    // is settled at once, "take" needs its bytes.
    QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        type = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    }
    return type.isValid() && !type.isDefault() ? type.name().toStdString() : std::string();
}

bool MVTypeIdentifierConformsToAudio(const std::string& contentType)
{
    return mimeTypeOrAncestor(
        mimeTypeNamed(contentType), [](const QString& name) { return name.startsWith(QLatin1String("audio/")); });
}

bool MVTypeIdentifierConformsToVideo(const std::string& contentType)
{
    return mimeTypeOrAncestor(
        mimeTypeNamed(contentType), [](const QString& name) { return name.startsWith(QLatin1String("video/")); });
}

bool MVTypeIdentifierConformsToWaveContainerAudio(const std::string& contentType)
{
    // The WAV container goes by several names; accepting each keeps the test independent of which
    // one the database treats as canonical.
    return mimeTypeOrAncestor(mimeTypeNamed(contentType), [](const QString& name) {
        return name == QLatin1String("audio/x-wav") || name == QLatin1String("audio/vnd.wave")
            || name == QLatin1String("audio/wav");
    });
}

bool MVFilenameExtensionConformsToAudio(const std::string& extension)
{
    const std::string normalized = MVNormalizedAudioExtension(extension);
    if (normalized.empty()) {
        return false;
    }
    // The database matches file names, not bare extensions, so "flac" is asked for as "x.flac".
    // Only the first of several matching types counts.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QString::fromStdString("x." + normalized));
    return !types.isEmpty() && MVTypeIdentifierConformsToAudio(types.front().name().toStdString());
}

bool MVFilenameExtensionIsSupportedVideo(const std::string& extension)
{
    return inList(MVSupportedVideoFilenameExtensions(), extension);
}

bool MVFilenameExtensionIsSupportedPlayableMedia(const std::string& extension)
{
    return inList(MVSupportedPlayableMediaFilenameExtensions(), extension);
}

bool MVIsAudioFileURL(const MVURL& given)
{
    const std::optional<MVURL> url = MVPrepareFileURLForPersistentReadAccess(given);
    if (!url || !url->isFileURL() || url->path().empty()) {
        return false;
    }
    struct stat info { };
    if (::stat(url->path().c_str(), &info) != 0) {
        return false;
    }
    const std::string extension = url->pathExtension();
    // The cheap tests on the name first, so that a known extension never reads the file.
    if (MVFilenameExtensionIsSupportedPlayableMedia(extension)) {
        return true;
    }
    const std::string contentType = MVAudioFileContentType(*url);
    return MVTypeIdentifierConformsToAudio(contentType) || MVFilenameExtensionConformsToAudio(extension)
        || MVTypeIdentifierConformsToVideo(contentType) || MVFilenameExtensionIsSupportedVideo(extension);
}

std::vector<MVURL> MVNormalizedAudioFileURLsFromURLs(const std::vector<MVURL>& urls)
{
    std::vector<MVURL> result;
    std::set<std::string> seen;
    for (const MVURL& url : urls) {
        if (!url.isFileURL()) {
            continue;
        }
        const std::optional<MVURL> prepared = MVPrepareFileURLForPersistentReadAccess(url.URLByStandardizingPath());
        if (!prepared) {
            continue;
        }
        struct stat info { };
        // A failed stat does not end the matter here: the URL passes on to MVIsAudioFileURL, whose
        // own stat then turns the missing file away.
        if (::stat(prepared->path().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        if (!MVIsAudioFileURL(*prepared)) {
            continue;
        }
        // The key is the prepared URL, so differently written URLs that standardise to the same
        // one count as one file. insert() reports true just for the first.
        if (seen.insert(prepared->absoluteString()).second) {
            result.push_back(*prepared);
        }
    }
    return result;
}

bool MVPlaylistFileURLMayRequireRuvuVARAwareImportRouting(const std::optional<MVURL>& url)
{
    if (!url || !url->isFileURL()) {
        return false;
    }
    // The extension is asked first because it needs neither a lookup nor the file: "take.BWF"
    // normalises to "bwf" and is routed at once.
    if (wavFamilyExtensions().count(MVNormalizedAudioExtension(url->pathExtension())) != 0) {
        return true;
    }
    return MVTypeIdentifierConformsToWaveContainerAudio(MVAudioFileContentType(*url));
}
