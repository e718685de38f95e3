// The needle model: how a level in percent becomes a smoothed value, an angle and an end point.
// Everything is computed in long double (the x87 80-bit format here) and rounded half to even,
// because the end points at levels such as 0, 25, 75 and 100 sit within a few units in the last
// place of half a pixel, and double precision lands a pixel off there.
#pragma once

namespace meter {

constexpr int kNeedleLength = 45;
constexpr long double kDegreesPerPercent = 1.2L;
constexpr long double kRightZeroDegrees = 150.0L;  // lower right, 5 o'clock
constexpr long double kLeftZeroDegrees = 210.0L;   // lower left, 7 o'clock
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// 0 for anything not at least 0 (NaN included), 100 for anything above 100.
long double clampLevel(long double level);

// A needle jumps up at once and, while the level stays lower, keeps 9/10 of its distance above it.
// Takes the clamped level and the value shown so far; returns the new value to show.
long double fallSmoothing(long double level, float shown);

// Radians clockwise from 12 o'clock for a shown value.
long double rightNeedleAngle(float shown);
long double leftNeedleAngle(float shown);

// End point coordinates: centre + round(sin(angle) * length), centre + round(-cos(angle) * length).
int hariX(int length, int centre, long double angle);
int hariY(int length, int centre, long double angle);

}  // namespace meter
