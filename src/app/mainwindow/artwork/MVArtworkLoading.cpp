#include "app/mainwindow/artwork/MVArtworkLoading.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cmath>

std::optional<MVURL> MVNormalizedArtworkFileURL(const std::optional<MVURL>& url)
{
    if (!url || !url->isFileURL()) {
        return url;
    }
    const MVURL standardized = url->URLByStandardizingPath();
    return standardized.path().empty() ? *url : standardized;
}

std::optional<std::string> MVArtworkCacheKeyForURL(
    const std::optional<MVURL>& url, const std::optional<std::string>& signature)
{
    const std::optional<MVURL> normalized = MVNormalizedArtworkFileURL(url);
    if (!normalized || !normalized->isFileURL() || normalized->path().empty()) {
        return std::nullopt;
    }
    return normalized->path() + "|" + signature.value_or(std::string());
}

QImage MVDecodeArtworkImage(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty() || bytes.size() > MVArtworkMaximumPayloadBytes) {
        return {};
    }
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (!source.isValid() || source.isEmpty() || source.width() > MVArtworkMaximumSourceSide
        || source.height() > MVArtworkMaximumSourceSide) {
        return {};
    }
    // Only JPEG decodes at a reduced size (libjpeg's scaled decoding); every other format (PNG,
    // GIF, ...) decodes every pixel before it is scaled, even where Qt offers a scaled size, and
    // past the pixel bound that alone would cost hundreds of megabytes.
    const QByteArray format = reader.format().toLower();
    const bool decodesScaled = format == "jpeg" || format == "jpg";
    if (!decodesScaled && int64_t(source.width()) * source.height() > MVArtworkMaximumFullyDecodedPixels) {
        return {};
    }
    if (source.width() > MVArtworkMaximumDecodedSide || source.height() > MVArtworkMaximumDecodedSide) {
        const double scale = double(MVArtworkMaximumDecodedSide) / std::max(source.width(), source.height());
        reader.setScaledSize(QSize(std::max(1, int(std::lround(source.width() * scale))),
            std::max(1, int(std::lround(source.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // Detached from the bytes, which the caller frees.
    image.detach();
    return image;
}
