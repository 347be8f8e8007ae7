#pragma once

// Small things the window benchmarks make and read: silent 16-bit PCM WAVs and the process's
// resident memory.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// A 16-bit PCM WAV of `frames` silent frames.
inline void MVBenchWriteSilentWav(
    const std::filesystem::path& path, uint32_t frames, uint32_t rate = 44100, uint32_t channels = 2)
{
    const uint32_t bytesPerFrame = channels * 2;
    const uint32_t dataSize = frames * bytesPerFrame;
    std::string header;
    auto u32 = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            header.push_back(char((value >> shift) & 0xFF));
        }
    };
    auto u16 = [&](uint16_t value) {
        header.push_back(char(value & 0xFF));
        header.push_back(char(value >> 8));
    };
    header += "RIFF";
    u32(36 + dataSize);
    header += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(rate);
    u32(rate * bytesPerFrame);
    u16(uint16_t(bytesPerFrame));
    u16(16);
    header += "data";
    u32(dataSize);
    std::ofstream out(path, std::ios::binary);
    out << header << std::string(dataSize, '\0');
}

// This process's resident memory (VmRSS) in megabytes; 0 where /proc says nothing.
inline double MVBenchResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}
