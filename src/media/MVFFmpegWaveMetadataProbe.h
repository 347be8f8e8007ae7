#pragma once

// The WAV-family chunk walk: reads a RIFF / RF64 / BW64 file's chunk list for the facts FFmpeg
// does not hand out (fmt channel count, acid tempo, chna track count, bext texts, iXML / axml
// documents) and decides whether a multichannel WAV holds independent recorder tracks (a
// polyphonic "RuvuVAR" candidate) rather than the speakers of one mix.
//
// RF64 and BW64 sizes of 0xFFFFFFFF are taken from the ds64 chunk, so chunks written after
// the audio data are found. Payloads read into memory are capped at
// `MVFFmpegWaveMetadataMaximumPayloadSize`; larger chunks are passed over.
// The walk is synchronous, never fails (it returns what it gathered) and keeps no state;
// any thread. A result is a plain value owned by its caller.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MVFFmpegWaveMetadataProbeResult {
    int64_t ixmlTrackCount = 0; // largest track count declared by any XML segment
    int64_t fmtChannelCount = 0; // largest channel count of any fmt chunk
    int64_t fmtSampleRate = 0; // the sample rate the first fmt chunk declares
    bool hasFormatChunk = false; // a fmt chunk long enough to declare channels and rate
    int64_t chnaAudioIDCount = 0; // largest first field of any chna chunk
    double acidTempo = 0; // largest valid tempo of any acid chunk
    std::vector<std::string> xmlSegments; // decoded XML chunk texts, in file order
    std::optional<std::string> bextDescription;
    std::optional<std::string> bextOriginator;
    std::optional<std::string> bextOriginatorReference;
    bool hasIXMLChunk = false;
    bool hasAXMLChunk = false;
    bool hasTrackAssignmentMetadata = false;
    bool hasIndexedTrackAssignmentMetadata = false;
};

inline constexpr uint64_t MVFFmpegWaveMetadataMaximumPayloadSize = 16ull * 1024 * 1024;
inline constexpr int MVFFmpegWaveMetadataMaximumChunkHeaders = 4096;
// XML documents one file may contribute (a recorder writes one iXML and perhaps one axml);
// later XML chunks only mark the file as having one.
inline constexpr size_t MVFFmpegWaveMetadataMaximumXMLSegments = 16;
inline constexpr size_t MVFFmpegWaveMetadataMaximumXMLBytes = 16ull * 1024 * 1024;

// Whether the container's short or long name says WAV family ("wav", "rf64", "bw64", "w64", …).
bool MVFFmpegContainerLooksLikeWAVFamily(const char* formatName, const char* formatLongName);
// Walks the file's chunks. A path that is empty, not a regular file or not a RIFF / RF64 /
// BW64 WAVE file gives the initial result.
MVFFmpegWaveMetadataProbeResult MVFFmpegProbeWaveMetadataChunks(const std::filesystem::path& file);
// The same walk through a descriptor the caller holds open (read with pread; its offset is not
// moved).
MVFFmpegWaveMetadataProbeResult MVFFmpegProbeWaveMetadataChunks(int descriptor);
bool MVFFmpegWaveMetadataProbeSuggestsRuvuVAR(const MVFFmpegWaveMetadataProbeResult* result);

// Steps of the walk, exposed for tests and for the other readers of these chunks.
void MVFFmpegApplyWaveMetadataChunk(MVFFmpegWaveMetadataProbeResult& result, const uint8_t identifier[4],
    std::string_view identifierText, std::string_view payload);
std::optional<std::string> MVFFmpegDecodedXMLStringFromChunkData(std::string_view payload);
std::optional<std::string> MVFFmpegDecodedFixedWidthChunkString(std::string_view payload, size_t offset, size_t width);
int64_t MVFFmpegTrackCountFromIXMLString(const std::optional<std::string>& text);
bool MVFFmpegXMLStringContainsExplicitRuvuVARAssignmentMarkers(const std::optional<std::string>& text);
bool MVFFmpegXMLStringContainsIndexedTrackAssignments(const std::optional<std::string>& text, int64_t expectedCount);
bool MVFFmpegXMLStringTrackFunctionsDescribeCanonicalMixLayout(const std::optional<std::string>& text);
bool MVFFmpegIXMLTrackFunctionIsCanonicalMixRole(std::string_view value);
std::string MVFFmpegNormalizedIXMLTrackFunctionToken(std::string_view value);
// The four bytes as ASCII up to the first zero byte; "" when they are not ASCII.
std::string MVFFmpegFourCCString(const uint8_t bytes[4]);
uint16_t MVFFmpegLittleEndianUInt16(const uint8_t* bytes);
uint32_t MVFFmpegLittleEndianUInt32(const uint8_t* bytes);
uint64_t MVFFmpegLittleEndianUInt64(const uint8_t* bytes);
float MVFFmpegLittleEndianFloat32(const uint8_t* bytes);
