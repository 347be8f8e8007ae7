#pragma once

// The probed facts of an audio file as a new playlist item's arguments: one place for the
// intake and the managed import, so both items carry the same fields.

#include "library/MVPlaylistItem.h"
#include "media/MVFFmpegAudioFileInfo.h"

void MVApplyAudioFileInfoToItemArguments(const MVFFmpegAudioFileInfo& info, MVPlaylistItemArguments& arguments);
