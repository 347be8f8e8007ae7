#pragma once

// What tests may reach inside an MVMiniAudioEngine: the render state's lock, to stand in for
// an owner that holds it while the device asks for a period. The application never includes it.

#include "playback/MVMiniAudioEngine.h"

class MVMiniAudioEngineTestSeam {
public:
    static MVSpinLock& renderStateLock(MVMiniAudioEngine& engine) { return engine.m_renderStateLock; }
};
