#pragma once

// The name a playlist is shown under. The Temporary playlist's name is the program's text, not
// the user's, so it is said in the interface language of the moment (its stored name is that
// of the language it was made in); every other playlist shows the name it was given.

#include <string>

#include "library/MVPlaylist.h"

std::string MVPlaylistDisplayName(const MVPlaylist& playlist);
// "临时" / "Temporary" in the interface language.
std::string MVTemporaryPlaylistName();
