#pragma once

// Where the video renderer puts pictures: implemented by the user interface (a Qt widget),
// so that the playback layer stays free of widgets. The renderer calls it on the player's
// video queue; an implementation must carry the calls over to its own thread in the order
// in which they were made, without blocking.

#include "playback/MVVideoFrame.h"

class MVVideoFrameSink {
public:
    virtual ~MVVideoFrameSink() = default;

    // Shows `frame` as soon as possible, after everything enqueued before it.
    virtual void enqueueFrame(MVVideoFramePtr frame) = 0;
    // Drops frames enqueued but not yet shown; the picture on screen stays.
    virtual void flush() = 0;
    // Drops frames not yet shown and empties the picture.
    virtual void clear() = 0;
};
