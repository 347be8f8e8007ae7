// Text-encoding detection of whole subtitle files (the bytes handed to the metadata text
// decoder before a subtitle document is parsed):
//   BM_DetectASCIISRT/<MiB>       an ASCII SubRip text without a byte-order mark (1 and 16 MiB;
//                                 16 MiB is the largest subtitle file the reader accepts)
//   BM_DetectGB18030SRT           a 4 MB SubRip text in GB 18030 (Chinese dialogue)
//   BM_DetectUTF8ChineseSRT       the same dialogue in UTF-8 without a mark, 4 MB
//   BM_DetectASCIIWithLateUTF8    16 MiB of ASCII with one UTF-8 line near the end, so that no
//                                 shortcut for pure ASCII applies
//   BM_DetectCP1252SRT            a 4 MB Western text with accented letters in Windows-1252
// Targets: 16 MiB ASCII below 200 ms, 4 MB GB 18030 below 300 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <string>

#include "foundation/MVMetadataTextDecoding.h"

namespace {

constexpr size_t kMiB = 1024 * 1024;

// Common Han characters for dialogue lines, UTF-8.
const std::string kHan
    = "的一是不了人我在有他这为之大来以个中上们到说国和地也子时道出而要于就下得可你年生自会那后能对着事"
      "其里所去行过家十用发天如然作方成者多日都三小军二无同么经法当起与好看学进种将还分此心前面又定见只主"
      "没公从";

std::string clock(int64_t milliseconds)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld,%03lld",
        static_cast<long long>(milliseconds / 3'600'000), static_cast<long long>(milliseconds / 60'000 % 60),
        static_cast<long long>(milliseconds / 1000 % 60), static_cast<long long>(milliseconds % 1000));
    return buffer;
}

// Cuts a UTF-8 text at a character boundary at or before `size` bytes.
std::string utf8Prefix(std::string text, size_t size)
{
    if (text.size() > size) {
        while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
            --size;
        }
        text.resize(size);
    }
    return text;
}

// SubRip blocks until the text reaches `size` bytes, cut at a character boundary; `line` gives
// each cue's dialogue in UTF-8.
template <typename Line> std::string srt(size_t size, Line line)
{
    std::string result;
    result.reserve(size + 256);
    for (int64_t i = 0; result.size() < size; ++i) {
        result += std::to_string(i + 1) + "\r\n" + clock(i * 2500) + " --> " + clock(i * 2500 + 2000) + "\r\n";
        result += line(i) + "\r\n\r\n";
    }
    return utf8Prefix(std::move(result), size);
}

std::string asciiLine(int64_t i)
{
    return "<i>Line " + std::to_string(i) + " of the dialogue</i>, and a second part & more.";
}

std::string hanLine(int64_t i)
{
    std::string line;
    // Each Han character is 3 UTF-8 bytes.
    for (int64_t k = 0; k < 14; ++k) {
        const size_t index = static_cast<size_t>((i * 7 + k * 13) % static_cast<int64_t>(kHan.size() / 3));
        line += kHan.substr(index * 3, 3);
        if (k == 6) {
            line += "，";
        }
    }
    return line + "。";
}

std::string latinLine(int64_t i)
{
    return "Ça été l'été " + std::to_string(i) + " à Zürich, déjà naïve — señor.";
}

std::string converted(const std::string& utf8, const char* encoding)
{
    iconv_t converter = iconv_open(encoding, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "bench_text_encoding: no converter to %s\n", encoding);
        std::exit(1);
    }
    std::string output(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* out = output.data();
    size_t outLeft = output.size();
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
        std::fprintf(stderr, "bench_text_encoding: conversion to %s failed\n", encoding);
        std::exit(1);
    }
    iconv_close(converter);
    output.resize(output.size() - outLeft);
    return output;
}

void detect(benchmark::State& state, const std::string& bytes, const char* expectedFirstLine)
{
    {
        // The detection must answer the text, not just be fast.
        std::optional<std::string> text = MVMetadataDecodedStringFromData(std::string_view(bytes));
        if (!text || text->compare(0, std::string_view(expectedFirstLine).size(), expectedFirstLine) != 0) {
            std::fprintf(stderr, "decoded as: %s\n", text ? text->substr(0, 80).c_str() : "(none)");
            state.SkipWithError("wrong text decoded");
            return;
        }
    }
    for (auto _ : state) {
        std::optional<std::string> text = MVMetadataDecodedStringFromData(std::string_view(bytes));
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void BM_DetectASCIISRT(benchmark::State& state)
{
    const std::string bytes = srt(static_cast<size_t>(state.range(0)) * kMiB, asciiLine);
    detect(state, bytes, "1\r\n00:00:00,000 --> 00:00:02,000\r\n<i>Line 0");
}

void BM_DetectGB18030SRT(benchmark::State& state)
{
    const std::string bytes = converted(srt(6'000'000, hanLine), "GB18030");
    // Cut at the end of a cue, so that no character is split.
    const std::string fourMB = bytes.substr(0, bytes.rfind("\r\n\r\n", 4'000'000) + 4);
    detect(state, fourMB, ("1\r\n00:00:00,000 --> 00:00:02,000\r\n" + hanLine(0).substr(0, 6)).c_str());
}

void BM_DetectUTF8ChineseSRT(benchmark::State& state)
{
    const std::string bytes = srt(4'000'000, hanLine);
    detect(state, bytes, ("1\r\n00:00:00,000 --> 00:00:02,000\r\n" + hanLine(0).substr(0, 6)).c_str());
}

void BM_DetectASCIIWithLateUTF8(benchmark::State& state)
{
    std::string bytes = srt(16 * kMiB - 4096, asciiLine);
    bytes += "\r\n\r\n999999\r\n99:00:00,000 --> 99:00:02,000\r\n" + hanLine(1) + " " + latinLine(1) + "\r\n";
    detect(state, bytes, "1\r\n00:00:00,000 --> 00:00:02,000\r\n<i>Line 0");
}

void BM_DetectCP1252SRT(benchmark::State& state)
{
    const std::string bytes = converted(srt(4'000'000, latinLine), "WINDOWS-1252");
    detect(state, bytes, "1\r\n00:00:00,000 --> 00:00:02,000\r\nÇa été");
}

} // namespace

BENCHMARK(BM_DetectASCIISRT)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectGB18030SRT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectUTF8ChineseSRT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectASCIIWithLateUTF8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectCP1252SRT)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
