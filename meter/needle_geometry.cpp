#include "meter/needle_geometry.h"

#include <cmath>

namespace meter {

long double clampLevel(long double level) {
    if (!(level >= 0.0L)) return 0.0L;
    if (!(level <= 100.0L)) return 100.0L;
    return level;
}

long double fallSmoothing(long double level, float shown) {
    if (shown > level) return level + (shown - level) * 9.0L / 10.0L;
    return level;
}

long double rightNeedleAngle(float shown) {
    return (kRightZeroDegrees - kDegreesPerPercent * shown) * kPi / 180.0L;
}

long double leftNeedleAngle(float shown) {
    return (kDegreesPerPercent * shown + kLeftZeroDegrees) * kPi / 180.0L;
}

// rintl rounds in the current mode, which is round-half-even unless someone changed it. It gives
// the same values as nearbyintl, which differs only in not raising the inexact flag (nothing here
// traps on it) and costs a save and restore of the x87 environment per call, about 45 times more.
int hariX(int length, int centre, long double angle) {
    return centre + static_cast<int>(std::rint(std::sin(angle) * length));
}

int hariY(int length, int centre, long double angle) {
    return centre + static_cast<int>(std::rint(-std::cos(angle) * length));
}

}  // namespace meter
