/*
 * Puts an MVFFmpegDecoder behind the interface the player decodes through. The open function
 * creates the decoder and moves it into a wrapper whose methods all forward to it, so position,
 * end state and errors are the wrapped decoder's own and nothing is cached beside them.
 */
#include "playback/MVAudioPlayerDecoder.h"

#include "media/MVFFmpegDecoder.h"

namespace {

class FFmpegPlayerDecoder final : public MVAudioPlayerDecoder {
public:
    // Takes ownership. The pointer must not be null, since the methods dereference it without a
    // check.
    explicit FFmpegPlayerDecoder(std::unique_ptr<MVFFmpegDecoder> decoder)
        : m_decoder(std::move(decoder))
    {
    }

    double duration() const override { return m_decoder->duration(); }
    const std::vector<std::string>& sourceChannelRoleKeys() const override
    {
        return m_decoder->sourceChannelRoleKeys();
    }
    int32_t outputChannels() const override { return m_decoder->outputChannels(); }
    int32_t outputSampleRate() const override { return m_decoder->outputSampleRate(); }
    const std::vector<std::string>& outputChannelRoleKeys() const override
    {
        return m_decoder->outputChannelRoleKeys();
    }
    const std::string& displayName() const override { return m_decoder->displayName(); }
    bool isAtEndOfStream() const override { return m_decoder->isAtEndOfStream(); }
    std::shared_ptr<const MVAudioDecodeContract> decodeContractSnapshot() const override
    {
        return m_decoder->decodeContractSnapshot();
    }
    MVResult<std::shared_ptr<const MVDecodedAudioChunk>> decodeNextChunk() override
    {
        return m_decoder->decodeNextChunk();
    }
    MVResult<bool> seekToTime(double seconds) override { return m_decoder->seekToTime(seconds); }

private:
    std::unique_ptr<MVFFmpegDecoder> m_decoder;
};

} // namespace

MVResult<std::unique_ptr<MVAudioPlayerDecoder>> MVAudioPlayerOpenFFmpegDecoder(
    const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract)
{
    MVResult<std::unique_ptr<MVFFmpegDecoder>> decoder = MVFFmpegDecoder::create(url, std::move(contract));
    if (!decoder) {
        // Only the error carries over, because the two results hold different value types.
        return decoder.error();
    }
    // Converted to the base pointer explicitly, which leaves a single conversion into the result
    // type.
    return std::unique_ptr<MVAudioPlayerDecoder>(std::make_unique<FFmpegPlayerDecoder>(std::move(decoder.value())));
}
