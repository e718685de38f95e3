// The dial face: twelve 30-degree ring sectors, solid wedges where no needle goes (they carry the
// captions), pale fields where the needles sweep.
#include "resources/dial_painting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace resources {

namespace {

// Clockwise from 12 o'clock. The right needle rises from 150 to 30 degrees, the left one from 210
// to 330, each crossing four sectors: a quarter of the range per colour.
constexpr std::array<std::uint32_t, 12> kRing = {
    0xD5212E,  // crimson
    0xD52172,  // raspberry
    0xD341F8,  // violet
    0x5B41F8,  // indigo
    0x4197F8,  // azure
    0x41F8F8,  // cyan
    0x00DB01,  // green
    0xB6FF00,  // lime
    0xFFFE2D,  // yellow
    0xFAD406,  // amber
    0xFF8702,  // orange
    0xFE0002,  // red
};

constexpr std::uint32_t kRightField = 0xFFF0F0;
constexpr std::uint32_t kLeftField = 0xF0FFF0;

// Sectors outside both sweeps: red and crimson above the pivot, cyan and green below.
bool isWedge(int sector) { return sector == 11 || sector == 0 || sector == 5 || sector == 6; }

// How far the wedges are lightened towards white: a little at the ring, more near the pivot, so
// the black captions written on them stay easy to read.
constexpr double kWedgeTintAtRing = 0.22;
constexpr double kWedgeTintAtCentre = 0.42;
constexpr double kSeparatorTint = 0.55;
constexpr double kInnerCircleTint = 0.45;

const std::array<Point, 12>& boundaries() {
    static const std::array<Point, 12> table = [] {
        std::array<Point, 12> directions{};
        for (int k = 0; k < 12; ++k) directions[k] = direction(30.0 * k);
        return directions;
    }();
    return table;
}

// Positive when p lies clockwise of the direction d (within half a turn).
double clockwiseOf(Point d, Point p) { return d.x * p.y - d.y * p.x; }

int sectorOf(Point p) {
    const auto& d = boundaries();
    for (int k = 0; k < 12; ++k) {
        if (clockwiseOf(d[k], p) >= 0 && clockwiseOf(d[(k + 1) % 12], p) < 0) return k;
    }
    return 0;  // only the pivot itself
}

// Distance from p to the boundary ray at 30 * k degrees.
double distanceToBoundary(Point p, int k) {
    const Point d = boundaries()[k];
    if (p.x * d.x + p.y * d.y <= 0) return std::sqrt(p.x * p.x + p.y * p.y);
    return std::abs(clockwiseOf(d, p));
}

}  // namespace

Rgba ringColour(int sector) { return rgb(kRing[static_cast<std::size_t>(((sector % 12) + 12) % 12)]); }

void paintDial(Painter& painter, const DialGeometry& g) {
    const Rgba white = rgb(0xFFFFFF);
    const double halfLine = g.separatorWidth / 2;
    painter.fill(shape::circle(g.centreX, g.centreY, g.radius), [&](double x, double y) {
        const Point p{x - g.centreX, y - g.centreY};
        const double r = std::sqrt(p.x * p.x + p.y * p.y);
        const int sector = sectorOf(p);

        if (r >= g.ringInner) {
            const double nearest =
                std::min(distanceToBoundary(p, sector), distanceToBoundary(p, (sector + 1) % 12));
            const Rgba base = ringColour(sector);
            return nearest < halfLine ? mix(base, white, kSeparatorTint) : base;
        }
        if (!isWedge(sector)) return rgb(sector < 6 ? kRightField : kLeftField);

        const double depth = r / g.ringInner;  // 0 at the pivot, 1 at the ring
        Rgba wedge = mix(ringColour(sector), white,
                         kWedgeTintAtCentre + (kWedgeTintAtRing - kWedgeTintAtCentre) * depth);
        // The ring's inner edge carries on faintly across the wedges, and the line between each
        // wedge's two colours runs on to the pivot.
        if (g.ringInner - r < halfLine) return mix(wedge, white, kInnerCircleTint);
        const int between = sector == 11 || sector == 0 ? 0 : 6;
        if (distanceToBoundary(p, between) < halfLine) wedge = mix(wedge, white, kSeparatorTint);
        return wedge;
    });
}

}  // namespace resources
