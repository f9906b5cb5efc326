// The drawn landscapes look like photographs: the sun or moon is the brightest thing in its
// part of the sky, and water shows it as glitter, not as a mirrored disc.
#include "resources/samples/Scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int Width = 600;
constexpr int Height = 400;

// Brightness of each pixel of row y, 0..255.
std::vector<int> Row(const samples::SceneRenderer& renderer, int y)
{
    std::vector<std::uint8_t> rgb(std::size_t(Width) * 3);
    renderer.RenderRow(y, rgb.data());
    std::vector<int> light(Width);
    for (int x = 0; x < Width; ++x)
        light[std::size_t(x)] = (299 * rgb[3 * x] + 587 * rgb[3 * x + 1] + 114 * rgb[3 * x + 2]) / 1000;
    return light;
}

// The mean brightness of the square of side 2 * half + 1 around (x, y).
double Mean(const samples::SceneRenderer& renderer, int x, int y, int half)
{
    double sum = 0;
    int count = 0;
    for (int row = std::max(0, y - half); row <= std::min(Height - 1, y + half); ++row) {
        const std::vector<int> light = Row(renderer, row);
        for (int column = std::max(0, x - half); column <= std::min(Width - 1, x + half); ++column, ++count)
            sum += light[std::size_t(column)];
    }
    return sum / count;
}

}  // namespace

TEST(SampleScenes, SunOutshinesItsGlowAndWaterShowsNoDisc)
{
    struct Case {
        const char* name;
        samples::Rgb skyTop, skyHorizon, sunColor;
        float sunGlow;
    };
    const Case cases[] = {
        // An evening coast: the glow around the sun is brighter than the sun's own colour.
        {"evening", {0.30f, 0.42f, 0.70f}, {0.98f, 0.74f, 0.52f}, {1.0f, 0.95f, 0.8f}, 0.5f},
        // A moon in a dark sky with a faint halo.
        {"night", {0.01f, 0.02f, 0.06f}, {0.07f, 0.11f, 0.24f}, {0.95f, 0.95f, 0.86f}, 0.12f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        samples::Scene s;
        s.SkyTop = c.skyTop;
        s.SkyHorizon = c.skyHorizon;
        s.Horizon = 0.55f;
        s.SunX = 0.5f, s.SunY = 0.45f, s.SunRadius = 0.03f, s.SunGlow = c.sunGlow;
        s.SunColor = c.sunColor;
        s.Foreground = samples::Ground::Water;
        s.GroundNear = {0.08f, 0.20f, 0.30f};
        const samples::SceneRenderer renderer(s, Width, Height);
        const int sunX = Width / 2, sunY = int(s.SunY * Height), radius = int(s.SunRadius * Height);

        // The disc against the glow just outside it, all around.
        const double disc = Mean(renderer, sunX, sunY, radius / 3);
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int ringX = sunX + dx * radius * 3 / 2, ringY = sunY + dy * radius * 3 / 2;
            EXPECT_GE(disc, Mean(renderer, ringX, ringY, 1)) << "beside the disc at " << ringX << ", " << ringY;
        }

        // Where the water would mirror the disc it looks like the water just outside the
        // disc's rim, which mirrors the glow: no darker blot and no bright mirrored disc.
        const int mirrorY = int((2 * s.Horizon - s.SunY) * Height);
        const double mirrored = Mean(renderer, sunX, mirrorY, radius / 3);
        double around = 0;
        for (const auto& [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}})
            around = std::max(around, Mean(renderer, sunX + dx * radius, mirrorY + dy * radius, radius / 3));
        EXPECT_NEAR(mirrored / around, 1.0, 0.1) << mirrored << " in water of " << around;
    }
}
