// Every playback test starts with no multichannel output preference and the default interface
// language, as in a process of its own: many cases unlock the output, choose a layout or an
// ordering standard and store matrices, or switch the language, and in one process the next
// cases would play through them (after the stereo-downmix case every later file failed to open
// for want of a downmix matrix) or read their messages in English.

#include <gtest/gtest.h>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"

namespace {

class PlaybackPreferencesReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        for (const char* key :
            {"automaticallySplitRuvuVAR", "multichannelOutputUnlocked", "preferredMultichannelLayoutIdentifier",
                "preferredMultichannelOrderingStandardIdentifier", "multichannelRoutingMatrices"}) {
            MVAppUserDefaults().removeObject(key);
        }
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PlaybackPreferencesReset);
    return true;
}();

} // namespace
