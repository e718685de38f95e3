// What every frame benchmark shares: the face, a level that moves every frame, and the floor they
// are measured against (one copy of the 100 x 100 face), registered in each binary so that the
// ratio comes from one run.
#pragma once

#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "resources/dial_face.h"
#include "toolkit/bitmap.h"

namespace bench {

inline const tk::Bitmap& face() {
    static const tk::Bitmap picture = resources::dialFace();
    return picture;
}

// A level that moves every frame, so the needles never stand still.
inline long double movingLevel(int frame, int phase) { return static_cast<long double>((frame * 7 + phase) % 101); }

inline void faceCopy(benchmark::State& state) {
    tk::Bitmap target(100, 100);
    for (auto _ : state) {
        std::memcpy(target.data(), face().data(), sizeof(std::uint32_t) * 100 * 100);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace bench
