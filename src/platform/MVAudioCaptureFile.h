#pragma once

// A float32 WAV file that grows as frames are appended, for capturing what a device rendered.
// Frames go to "<path>.partial"; `finalize` writes the header's sizes, syncs and moves the
// file into place; appending may continue afterwards (the next finalize updates it).
// One thread at a time; `append` does buffered I/O and is meant for the null device only.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/MVAudioTypes.h"

class MVAudioCaptureFile {
public:
    static MVResult<std::unique_ptr<MVAudioCaptureFile>> create(
        const std::string& path, uint32_t sampleRate, const std::vector<MVAudioChannel>& channelMap);
    ~MVAudioCaptureFile();
    MVAudioCaptureFile(const MVAudioCaptureFile&) = delete;
    MVAudioCaptureFile& operator=(const MVAudioCaptureFile&) = delete;

    void append(const float* frames, uint32_t frameCount);
    bool finalize();

private:
    MVAudioCaptureFile() = default;
    bool writeHeader();

    std::string m_path;
    std::string m_partialPath;
    std::FILE* m_file = nullptr;
    uint32_t m_sampleRate = 0;
    std::vector<MVAudioChannel> m_channelMap;
    uint64_t m_dataBytes = 0;
    bool m_movedIntoPlace = false;
};
