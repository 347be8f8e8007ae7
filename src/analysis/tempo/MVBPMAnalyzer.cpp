/*
 * Runs the tempo engine on an audio file and maps its loosely typed JSON answer to an
 * MVBPMAnalysisResult, an error, or nothing when cancelled. analyzeURL wraps the engine call with
 * progress and cancellation, then sends an answer to MVBPMAnalyzerResultFromCorePayload and a
 * failure either to MVBPMAnalyzerNoResult or to a localized error. The mapping first reads the
 * fields, then tests for a usable tempo, a pulse and musical content, and only a tempo that passes
 * may be replaced by the segments' consensus. The free functions keep no state between calls; the
 * progress high-water mark lives for one analysis.
 */
#include "analysis/tempo/MVBPMAnalyzer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "foundation/MVLocalization.h"
#include "platform/MVCancellation.h"

const std::string MVBPMAnalyzerErrorDomain = "com.morvane.player.bpm-analyzer";

namespace {

struct PhaseText {
    const char* stageKey;
    const char* chinese;
    const char* english;
};

// Searched by exact key, so the order of the rows does not affect the lookup; a stage without a
// row gets the generic text of MVBPMAnalyzerLocalizedPhaseForStageKey.
constexpr PhaseText kPhases[] = {
    {"decode", "解码音频", "Decoding audio"},
    {"segment-selection", "筛选节奏片段", "Selecting rhythmic segments"},
    {"rhythm-feature-extraction", "提取节奏特征", "Extracting rhythm features"},
    {"candidate-extraction", "生成速度候选", "Extracting tempo candidates"},
    {"beat-tracking", "进行 beat tracking", "Running beat tracking"},
    {"meter-path-evaluation", "评估拍子路径", "Evaluating meter paths"},
    {"global-aggregation", "汇总全曲网格", "Aggregating global beat grid"},
    {"finalize", "整理测速结果", "Finalizing BPM result"},
};

// The Chinese-only errors of the engine and the segment selector that reach the user, by domain
// and code; the Chinese is the component's own text.
struct KnownError {
    const char* domain;
    int64_t code;
    const char* chinese;
    const char* english;
};

// A row applies only when both domain and code match, since a code has meaning only within its
// domain.
const KnownError kKnownErrors[] = {
    {BeatwrightErrorDomain, BeatwrightErrorInvalidInput, "无效的 BPM 分析文件路径。",
        "Invalid file path for BPM analysis."},
    {BeatwrightErrorDomain, BeatwrightErrorNoGrid, "4 拍路径未能形成可靠全曲 beat lattice。",
        "The 4-beat path did not form a reliable whole-track beat lattice."},
    {BeatwrightErrorDomain, BeatwrightErrorOutOfMemory, "分析音频所需的内存不足。",
        "Not enough memory to analyze the audio."},
    {"com.morvane.player.rhythmic-segment-selector", 22, "音频长度不足以进行 BPM 分段分析。",
        "The audio is too short for BPM segment analysis."},
};

// The drift note, by the drift test's reason.
constexpr const char* kDriftReason = "late_tail_tempo_shift";

std::string driftNote()
{
    return MVLocalizedPair("疑似后段变速：尾段节拍和全曲主速度出现明显分歧，建议查看结尾或去掉尾段后复测。",
        "Suspected tempo change near the end: the closing beats clearly disagree with the track's main tempo. "
        "Check the ending, or measure again without it.");
}

std::string noTempoNote()
{
    return MVLocalizedPair("未得到可靠 BPM", "No reliable BPM found");
}

std::string nonMusicalNote()
{
    return MVLocalizedPair("节奏证据过弱，疑似非音乐内容", "Rhythmic evidence too weak; likely non-musical content");
}

std::string highRiskNote()
{
    return MVLocalizedPair("高风险 BPM", "High-risk BPM");
}

// Codes other than the invalid payload one share the unparsable text but keep the code they were
// given.
MVError analyzerError(int64_t code)
{
    if (code == MVBPMAnalyzerErrorInvalidPayload) {
        return MVError(
            MVBPMAnalyzerErrorDomain, code, MVLocalizedPair("测速结果格式无效。", "Invalid BPM result payload."));
    }
    return MVError(
        MVBPMAnalyzerErrorDomain, code, MVLocalizedPair("无法解析测速结果。", "Unable to parse BPM result."));
}

double nearest(double value)
{
    return std::round(value); // halves away from zero
}

// std::to_chars ignores the locale, so the decimal mark is a point in every language. A value too
// long for the buffer gives "" instead of a cut-off number.
std::string formatFixed(double value, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

// Reads a number from whatever kind the engine wrote: true is 1, false is 0, and "120.5 bpm" is
// 120.5. Null, arrays, objects and texts without a leading number read as 0, so a caller cannot
// tell them from a real 0. The result may be infinite or not a number, because std::from_chars
// accepts texts such as "inf" and "nan"; callers that need a finite value check it themselves.
double doubleReading(const BeatwrightJSON& value)
{
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_string()) {
        // A text's leading decimal number, as a plain-text number reads.
        const std::string& text = value.get_ref<const std::string&>();
        size_t start = text.find_first_not_of(" \t\n");
        if (start == std::string::npos) {
            return 0.0;
        }
        // std::from_chars accepts a minus sign but not a plus sign.
        if (text[start] == '+') {
            ++start;
        }
        double parsed = 0.0;
        const auto result = std::from_chars(text.data() + start, text.data() + text.size(), parsed);
        return result.ec == std::errc() ? parsed : 0.0;
    }
    return 0.0;
}

// A missing key, a text or a null reads as false; a number reads as true unless it is 0. Texts
// such as "true" are not interpreted.
bool boolReading(const BeatwrightJSON& dictionary, const char* key)
{
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        return false;
    }
    if (found->is_boolean()) {
        return found->get<bool>();
    }
    return found->is_number() && found->get<double>() != 0.0;
}

// Another kind of value counts as absent and is not converted. An empty text is still present,
// which is why callers test for emptiness separately.
std::optional<std::string> textReading(const BeatwrightJSON& dictionary, const char* key)
{
    const auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The finite test has to come first: std::clamp hands a NaN back unchanged.
double clampUnit(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// The facade's engine progress callback: drops events once cancelled, and never lets the
// fraction go back (the engine announces meter-path evaluation before beat tracking, whose
// place in the stage table is earlier).
class ProgressMapping {
public:
    // Keeps references only, so both handlers must outlive the mapping; analyzeURL holds it on its
    // stack for the length of the engine call.
    ProgressMapping(const MVBPMProgressHandler& handler, const MVBPMCancellationHandler& cancellation)
        : m_handler(handler)
        , m_cancellation(cancellation)
    {
    }

    void operator()(const BeatwrightJSON& event)
    {
        if (m_cancellation && m_cancellation()) {
            return;
        }
        // A missing or unreadable fraction counts as 0 and therefore repeats the highest value so
        // far.
        double fraction
            = event.is_object() && event.contains("overallProgress") ? doubleReading(event["overallProgress"]) : 0.0;
        fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        // Only the fraction is held back, not the phase: after 0.6, an event with 0.4 is reported
        // as 0.6 with its own phase text.
        m_highest = std::max(m_highest, fraction);
        std::string stageKey;
        if (event.is_object() && event.contains("stageKey") && event["stageKey"].is_string()) {
            stageKey = event["stageKey"].get<std::string>();
        }
        MVBPMAnalyzerEmitProgress(m_handler, MVBPMAnalyzerLocalizedPhaseForStageKey(stageKey), m_highest);
    }

private:
    const MVBPMProgressHandler& m_handler;
    const MVBPMCancellationHandler& m_cancellation;
    double m_highest = 0.0;
};

} // namespace

const std::string& MVBPMAnalyzer::algorithmVersion()
{
    return BeatwrightAnalyzer::algorithmVersion();
}

MVBPMAnalysisResultPtr MVBPMAnalyzer::analyzeURL(const std::optional<MVURL>& url, int64_t selectedChannelIndex,
    const MVBPMProgressHandler& progressHandler, const MVBPMCancellationHandler& cancellationHandler, MVError* error)
{
    // 0 over 0 means no preferred meter.
    return analyzeURL(url, selectedChannelIndex, 0, 0, progressHandler, cancellationHandler, error);
}

MVBPMAnalysisResultPtr MVBPMAnalyzer::analyzeURL(const std::optional<MVURL>& url, int64_t /*selectedChannelIndex*/,
    int64_t preferredMeterNumerator, int64_t preferredMeterDenominator, const MVBPMProgressHandler& progressHandler,
    const MVBPMCancellationHandler& cancellationHandler, MVError* error, BeatwrightBeatGrid* grid)
{
    const int64_t supported = MVBPMAnalyzerSupportedPreferredMeter(preferredMeterNumerator, preferredMeterDenominator);
    // The steady clock is not moved by changes to the system time, so the duration cannot come out
    // negative.
    const auto start = std::chrono::steady_clock::now();
    // A null return with the error slot untouched means cancelled. Every other null return below
    // writes an error when the caller gave a slot, and MVBPMAnalysisTask relies on this
    // difference.
    if (cancellationHandler && cancellationHandler()) {
        return nullptr;
    }

    ProgressMapping mapping(progressHandler, cancellationHandler);
    MVError engineError;
    BeatwrightBeatGrid engineGrid;
    // The engine's inner loops ask the cancellation handler through the scope and unwind here.
    std::optional<BeatwrightJSON> answer;
    try {
        const MVCancellationScope scope(cancellationHandler);
        answer = BeatwrightAnalyzer::analyzeFileURL(
            url, supported, nullptr, [&mapping](const BeatwrightJSON& event) { mapping(event); }, &engineError,
            &engineGrid);
    } catch (const MVCancelledOperation&) {
        return nullptr;
    }
    // Every error the engine writes has a domain; an untouched slot means it left none.
    const bool engineWroteError = !engineError.domain.empty();

    // The engine can finish without meeting another check after a late cancel, so the handler is
    // asked again and the finished answer is dropped.
    if (cancellationHandler && cancellationHandler()) {
        return nullptr;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (answer) {
        MVError mappingError;
        MVBPMAnalysisResultPtr result = MVBPMAnalyzerResultFromCorePayload(*answer, supported, &mappingError, seconds);
        if (!result) {
            if (error != nullptr) {
                *error = mappingError.domain.empty() ? analyzerError(MVBPMAnalyzerErrorUnparsable) : mappingError;
            }
            return nullptr;
        }
        // The mapping can reject a tempo for which the engine did build a grid; the grid is then
        // emptied so that no beats go out without a tempo. On cancellation and on errors the
        // caller's grid is left as it was.
        if (grid != nullptr) {
            *grid = result->hasBPM() ? engineGrid : BeatwrightBeatGrid{};
        }
        return result;
    }

    // An engine that gave neither an answer nor an error becomes nullopt here, which the next test
    // treats as no tempo found, not as a failure.
    const std::optional<MVError> failure = engineWroteError ? std::optional<MVError>(engineError) : std::nullopt;
    if (MVBPMAnalyzerShouldTreatCoreFailureAsNoResult(failure)) {
        if (grid != nullptr) {
            *grid = BeatwrightBeatGrid{};
        }
        return MVBPMAnalyzerNoResult(supported, failure, seconds);
    }
    if (error != nullptr) {
        *error = MVBPMAnalyzerLocalizedEngineError(engineError);
    }
    return nullptr;
}

// Returns the beats per bar as the single value the engine call and the mapping use, 0 for no
// preference. A denominator of 0 counts as unspecified: 3 over 4 and 3 over 0 give 3, while 3 over
// 8 and 6 over 8 give 0.
int64_t MVBPMAnalyzerSupportedPreferredMeter(int64_t numerator, int64_t denominator)
{
    return (numerator == 3 || numerator == 4) && (denominator == 4 || denominator == 0) ? numerator : 0;
}

// Bounds the fraction again because it can be called without ProgressMapping; a fraction that is
// not finite is sent as 0 and a missing phase as "".
void MVBPMAnalyzerEmitProgress(
    const MVBPMProgressHandler& handler, const std::optional<std::string>& phase, double fraction)
{
    if (!handler) {
        return;
    }
    handler(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0, phase.value_or(std::string()));
}

std::string MVBPMAnalyzerLocalizedPhaseForStageKey(std::string_view stageKey)
{
    for (const PhaseText& phase : kPhases) {
        if (stageKey == phase.stageKey) {
            return MVLocalizedPair(phase.chinese, phase.english);
        }
    }
    return MVLocalizedPair("BPM 分析", "BPM analysis");
}

// Separates a track that has no reliable grid, which is a normal outcome the user sees as a
// result, from a real failure such as an invalid path or lack of memory, which goes out as an
// error.
bool MVBPMAnalyzerShouldTreatCoreFailureAsNoResult(const std::optional<MVError>& engineError)
{
    if (!engineError) {
        return true;
    }
    return engineError->domain == BeatwrightErrorDomain && engineError->code == BeatwrightErrorNoGrid;
}

// Only the description is replaced; domain and code stay, so callers can still test them. An error
// without a row in the table keeps its own text.
MVError MVBPMAnalyzerLocalizedEngineError(const MVError& engineError)
{
    for (const KnownError& known : kKnownErrors) {
        if (engineError.domain == known.domain && engineError.code == known.code) {
            MVError localized = engineError;
            localized.localizedDescription = MVLocalizedPair(known.chinese, known.english);
            return localized;
        }
    }
    return engineError;
}

// Builds the result for an analysis that ended without an answer. The engine's reason becomes the
// detail text, localized where the table knows it; without a reason, or with an empty one, the
// general note is used. Risk is "high" and ambiguity 1, the worst values, so nothing here reads as
// a weak tempo.
MVBPMAnalysisResultPtr MVBPMAnalyzerNoResult(
    int64_t supportedMeter, const std::optional<MVError>& engineError, double seconds)
{
    std::string detail;
    if (engineError) {
        detail = MVBPMAnalyzerLocalizedEngineError(*engineError).localizedDescription;
    }
    if (detail.empty()) {
        detail = noTempoNote();
    }
    // No tempo, so no detected meter; the preferred one is what the user asked for.
    const int64_t denominator = supportedMeter > 0 ? 4 : 0;
    return std::make_shared<const MVBPMAnalysisResult>(false, 0.0, "", 0.0, 0.0, 0.0, 1.0, "high", "other", 1.0, 0, 0,
        supportedMeter, denominator, supportedMeter > 0, seconds, BeatwrightAnalyzer::algorithmVersion(), false,
        std::nullopt, std::move(detail));
}

// supportedMeter must already have passed MVBPMAnalyzerSupportedPreferredMeter (0, 3 or 4), as it
// is used unchecked as a numerator over 4. Only an answer that is not an object gives null;
// missing fields read as 0, false or absent and still lead to a result.
MVBPMAnalysisResultPtr MVBPMAnalyzerResultFromCorePayload(
    const BeatwrightJSON& answer, int64_t supportedMeter, MVError* error, double seconds)
{
    if (!answer.is_object()) {
        if (error != nullptr) {
            *error = analyzerError(MVBPMAnalyzerErrorInvalidPayload);
        }
        return nullptr;
    }
    double bpm = MVBPMAnalyzerPayloadDouble(answer, "bpm");
    const std::string displayFromEngine = textReading(answer, "bpmDisplay").value_or(std::string());
    const double confidence = MVBPMAnalyzerPayloadDouble(answer, "confidence");
    const double beatConfidence = MVBPMAnalyzerPayloadDouble(answer, "beatConfidence");
    const double meterConfidence = MVBPMAnalyzerPayloadDouble(answer, "meterConfidence");
    const double gridResidual = MVBPMAnalyzerPayloadDouble(answer, "globalGridResidual");
    const std::optional<std::string> riskLevel = textReading(answer, "riskLevel");
    const std::optional<std::string> familyRelation = textReading(answer, "familyRelation");
    const bool driftSuspected = boolReading(answer, "tempoDriftSuspected");
    std::optional<std::string> driftMessage = textReading(answer, "tempoDriftMessage");
    // The engine's message is replaced by the localized note only for the one reason known here; a
    // message with another reason keeps the engine's wording.
    if (driftMessage && !driftMessage->empty() && textReading(answer, "tempoDriftReason") == kDriftReason) {
        driftMessage = driftNote();
    }
    const std::string meterText = textReading(answer, "detectedMeter").value_or(std::string());

    // A missing or unreadable "bpm" reads as 0 and so counts as no tempo.
    const bool valid = std::isfinite(bpm) && bpm > 0.0;
    int64_t detectedNumerator = 0;
    int64_t detectedDenominator = 0;
    MVBPMAnalyzerParseMeterString(meterText, &detectedNumerator, &detectedDenominator);
    // Without a usable meter from the engine, the preferred one is reported as detected too. With
    // "6/8" from the engine, a preference of 3 gives 3 over 4 and no preference gives 0 over 0.
    if (detectedNumerator == 0 && supportedMeter > 0) {
        detectedNumerator = supportedMeter;
        detectedDenominator = 4;
    }
    const int64_t preferredDenominator = supportedMeter > 0 ? 4 : 0;
    const bool overridden = supportedMeter > 0;
    const std::string& version = BeatwrightAnalyzer::algorithmVersion();

    // Without a tempo there is no meter and no confidence: the grid the engine scored is not
    // reported, so its figures would read as a weak tempo.
    const auto noTempo = [&](const std::string& display, const std::optional<std::string>& risk, std::string note) {
        return std::make_shared<const MVBPMAnalysisResult>(false, 0.0, display, 0.0, 0.0, 0.0, 1.0, risk,
            familyRelation, gridResidual, 0, 0, supportedMeter, preferredDenominator, overridden, seconds, version,
            false, std::nullopt, std::move(note));
    };
    // There is no tempo to contradict here, so the engine's display text and risk are kept. The
    // two cases below overrule a tempo the engine did state, so they drop its text and set the
    // risk to "high".
    if (!valid) {
        return noTempo(displayFromEngine, riskLevel, noTempoNote());
    }
    // Tested before the non-musical check, so an answer that fails both gets the plain no-tempo
    // note.
    if (!MVBPMAnalyzerPayloadHasPulse(answer)) {
        return noTempo("", "high", noTempoNote());
    }
    if (MVBPMAnalyzerPayloadLooksNonMusical(answer)) {
        return noTempo("", "high", nonMusicalNote());
    }
    // Comes after the checks above, which judge the engine's answer as given; from here on bpm may
    // be the consensus value.
    bpm = MVBPMAnalyzerResolvedExportedBPM(answer, bpm, confidence, beatConfidence, gridResidual);
    std::optional<std::string> detail;
    // The drift message outranks the risk note, since there is one detail text. A suspected drift
    // without a message falls through to the risk test.
    if (driftSuspected && driftMessage && !driftMessage->empty()) {
        detail = driftMessage;
    } else if (riskLevel == "high") {
        detail = highRiskNote();
    }
    // The display text is made from the resolved tempo, not taken from the engine, so that text
    // and number agree. Ambiguity is the complement of confidence: 0.84 gives 0.16.
    return std::make_shared<const MVBPMAnalysisResult>(true, bpm, MVBPMAnalyzerDisplayStringForBPM(bpm), confidence,
        beatConfidence, meterConfidence, clampUnit(1.0 - confidence), riskLevel, familyRelation, gridResidual,
        detectedNumerator, detectedDenominator, supportedMeter, preferredDenominator, overridden, seconds, version,
        driftSuspected, driftMessage, detail);
}

// Accepts only 3/4 and 4/4, with exactly one slash; "6/8", "4/4/4" and "4" all give 0 over 0. Text
// after the digits is ignored, so "3 / 4 time" gives 3 over 4. Either output pointer may be null,
// and the others are written even when nothing was recognised.
void MVBPMAnalyzerParseMeterString(std::string_view text, int64_t* numerator, int64_t* denominator)
{
    int64_t top = 0;
    int64_t bottom = 0;
    const size_t slash = text.find('/');
    if (slash != std::string_view::npos && text.find('/', slash + 1) == std::string_view::npos) {
        // Each part's leading decimal digits.
        auto leading = [](std::string_view part) {
            size_t start = part.find_first_not_of(" \t");
            if (start == std::string_view::npos) {
                return int64_t{0};
            }
            if (part[start] == '+') {
                ++start;
            }
            int64_t value = 0;
            const auto result = std::from_chars(part.data() + start, part.data() + part.size(), value);
            return result.ec == std::errc() ? value : int64_t{0};
        };
        top = leading(text.substr(0, slash));
        bottom = leading(text.substr(slash + 1));
    }
    // Both numbers are cleared together, so callers can test the numerator alone.
    if (!((top == 3 || top == 4) && bottom == 4)) {
        top = 0;
        bottom = 0;
    }
    if (numerator != nullptr) {
        *numerator = top;
    }
    if (denominator != nullptr) {
        *denominator = bottom;
    }
}

// Swaps the whole-track tempo for the segments' consensus when a confident analysis lands between
// whole numbers while the segments agree close to one. With strong scores, 127.6 and a consensus
// of 128.02 differ by 0.42, and 127.6 is 0.4 from 128, so 128.02 is returned, not 128. A tempo of
// 127.9 is within 0.18 of 128 and stays.
double MVBPMAnalyzerResolvedExportedBPM(
    const BeatwrightJSON& result, double bpm, double confidence, double beatConfidence, double gridResidual)
{
    if (!std::isfinite(bpm) || !(bpm > 0.0)) {
        return bpm;
    }
    const double consensus = MVBPMAnalyzerConsensusDominantLocalBPM(result);
    const bool strong = confidence >= 0.84 && beatConfidence >= 0.74 && gridResidual <= 0.005;
    const bool consensusNearInteger = std::fabs(consensus - nearest(consensus)) <= 0.08;
    const bool tempoNearInteger = std::fabs(bpm - nearest(bpm)) <= 0.18;
    // A consensus of 0 means there is none; 0 would pass as near a whole number, so it has to be
    // ruled out here.
    if (strong && std::isfinite(consensus) && consensus > 0.0 && std::fabs(consensus - bpm) <= 0.6
        && consensusNearInteger && !tempoNearInteger) {
        return consensus;
    }
    return bpm;
}

// Averages one local tempo per segment, unweighted, and returns 0 unless all of them lie within
// 0.35 of the mean. 127.9, 128.0 and 128.1 give 128.0; 120 and 128 have a mean of 124 with a
// spread of 4 and give 0. A single usable segment agrees with itself and is returned as it is.
double MVBPMAnalyzerConsensusDominantLocalBPM(const BeatwrightJSON& result)
{
    if (!result.is_object()) {
        return 0.0;
    }
    const auto segments = result.find("segmentDiagnostics");
    if (segments == result.end() || !segments->is_array() || segments->empty()) {
        return 0.0;
    }
    std::vector<double> values;
    for (const auto& entry : *segments) {
        if (!entry.is_object()) {
            continue;
        }
        const auto routes = entry.find("routeComparisons");
        if (routes == entry.end() || !routes->is_array() || routes->empty()) {
            continue;
        }
        // Each segment adds at most one value: that of the first route marked for the global grid,
        // or of its first route when none is marked.
        const BeatwrightJSON* pick = nullptr;
        for (const auto& comparison : *routes) {
            if (comparison.is_object() && boolReading(comparison, "selectedForGlobalGrid")) {
                pick = &comparison;
                break;
            }
        }
        if (pick == nullptr) {
            pick = &routes->front();
        }
        // The fallback takes the first route without looking at its kind, so it can still be
        // something other than an object.
        if (!pick->is_object()) {
            continue;
        }
        const double local = MVBPMAnalyzerPayloadDouble(*pick, "dominantLocalBPM");
        // Segments without a usable local tempo are left out; counting them as 0 would pull the
        // mean down and break the agreement.
        if (std::isfinite(local) && local > 0.0) {
            values.push_back(local);
        }
    }
    if (values.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (double value : values) {
        sum += value;
    }
    const double mean = sum / static_cast<double>(values.size());
    double spread = 0.0;
    for (double value : values) {
        spread = std::max(spread, std::fabs(value - mean));
    }
    return spread > 0.35 ? 0.0 : mean;
}

std::string MVBPMAnalyzerDisplayStringForBPM(double bpm)
{
    if (!std::isfinite(bpm) || !(bpm > 0.0)) {
        return "";
    }
    const double r0 = nearest(bpm);
    if (std::fabs(bpm - r0) <= 0.045) {
        return formatFixed(r0, 0);
    }
    // The margin is only 0.005 here, because this step decides whether the second decimal can go:
    // 93.496 becomes "93.5", while 93.457 is 0.043 from 93.5 and keeps two decimals.
    const double r1 = nearest(10.0 * bpm) / 10.0;
    if (std::fabs(bpm - r1) <= 0.005) {
        return formatFixed(r1, 1);
    }
    return formatFixed(bpm, 2);
}

// Compares the best value of each metric over all segments, so one segment above a limit is enough
// to fail that rule. Missing metrics read as 0, so an answer without segment metrics meets the
// first rule.
bool MVBPMAnalyzerPayloadLooksNonMusical(const BeatwrightJSON& answer)
{
    if (!answer.is_object()) {
        return false;
    }
    const double s = MVBPMAnalyzerMaxSegmentMetric(answer, "suitabilityScore");
    const double o = MVBPMAnalyzerMaxSegmentMetric(answer, "onsetDensity");
    const double p = MVBPMAnalyzerMaxSegmentMetric(answer, "periodicityStrength");
    const double m = MVBPMAnalyzerMaxSegmentMetric(answer, "modulationStrength");
    // The strictest evidence of silence or noise; it holds whatever risk the engine gave.
    if (s <= 0.3 && o <= 0.01 && p <= 0.15 && m <= 0.04) {
        return true;
    }
    // A low risk from the engine exempts the track from the two rules below, but not from the one
    // above.
    if (textReading(answer, "riskLevel").value_or(std::string()) == "low") {
        return false;
    }
    const double c = MVBPMAnalyzerPayloadDouble(answer, "confidence");
    const double b = MVBPMAnalyzerPayloadDouble(answer, "beatConfidence");
    const double r = MVBPMAnalyzerPayloadDouble(answer, "globalGridResidual");
    // Allows slightly more periodicity than the first rule in return for less modulation: 0.17
    // with 0.02 is caught here and not there.
    if (s <= 0.3 && o <= 0.01 && p <= 0.18 && m <= 0.03) {
        return true;
    }
    // The segment limits are looser, so the whole-track scores must be weak as well: low
    // confidence, low beat confidence and a grid residual of at least 0.06.
    return s <= 0.32 && o <= 0.06 && p <= 0.2 && m <= 0.08 && c <= 0.76 && b <= 0.5 && r >= 0.06;
}

// Only an explicit boolean false denies the pulse. Missing evidence, or evidence of another kind,
// counts as a pulse, so an answer without this field is not rejected for it.
bool MVBPMAnalyzerPayloadHasPulse(const BeatwrightJSON& answer)
{
    if (!answer.is_object()) {
        return true;
    }
    const auto evidence = answer.find("pulseEvidence");
    if (evidence == answer.end() || !evidence->is_object()) {
        return true;
    }
    const auto found = evidence->find("hasPulse");
    return found == evidence->end() || !found->is_boolean() || found->get<bool>();
}

double MVBPMAnalyzerPayloadDouble(const BeatwrightJSON& dictionary, std::string_view key)
{
    if (!dictionary.is_object()) {
        return 0.0;
    }
    const auto found = dictionary.find(std::string(key));
    return found == dictionary.end() ? 0.0 : doubleReading(*found);
}

// The search starts at 0, so the result is not below 0, and an absent metric gives the same 0 as
// one that is negative throughout.
double MVBPMAnalyzerMaxSegmentMetric(const BeatwrightJSON& result, std::string_view key)
{
    double largest = 0.0;
    if (!result.is_object()) {
        return largest;
    }
    const auto segments = result.find("segmentDiagnostics");
    if (segments == result.end() || !segments->is_array()) {
        return largest;
    }
    for (const auto& entry : *segments) {
        if (!entry.is_object()) {
            continue;
        }
        const double value = MVBPMAnalyzerPayloadDouble(entry, key);
        // An infinite value would win over every real one and hide weak segments from the limits
        // in MVBPMAnalyzerPayloadLooksNonMusical.
        if (std::isfinite(value)) {
            largest = std::max(largest, value);
        }
    }
    return largest;
}
