// What the test wants the stand-in endpoint to be and to read, from a small text file the test
// rewrites (by renaming a new file over it) whenever it wants something else:
//
//   endpoint present | none | activate-fails | no-enumerator
//   seq 7                    a new number for each new instruction; reads are counted per number
//   levels 0.5 0.2           one peak per channel: the channel count is how many there are
//   reads ok | fail          fail: both reads return AUDCLNT_E_DEVICE_INVALIDATED, as after removal
//   hold 3                   after 3 ticks of this seq, the next tick waits until seq changes
//   watch Ondravelt.ini      a file whose text the log shows when an object goes away
//
// Missing lines keep these defaults: a present endpoint, seq 0, two silent channels, reads ok, no
// hold, nothing watched.
#pragma once

#include <string>
#include <vector>

namespace stand_in {

enum class Endpoint { Present, None, ActivateFails, NoEnumerator };

struct Control {
    Endpoint endpoint = Endpoint::Present;
    unsigned long seq = 0;
    std::vector<float> levels = std::vector<float>(2, 0.0f);
    bool readsFail = false;
    long hold = -1;  // no hold
    std::string watch;
    std::string error;  // a line this reader did not understand, for the log
};

Control parseControl(const std::string& text);

}  // namespace stand_in
