#pragma once

#include <cstdint>
#include <vector>

// Photo-like pictures drawn from a handful of numbers: sky, sun or moon, clouds, mountain
// ridges, water, meadow or sand; or a forest. Every pixel is a function of its position, so
// a picture is made row by row and never held whole, however large it is.
namespace samples {

struct Rgb {
    float R = 0, G = 0, B = 0;
};

struct Ridge {
    float Base = 0.6f;       // lowest line of the ridge, 0 at the top of the picture, 1 at the bottom
    float Amplitude = 0.2f;  // how far the peaks rise above Base
    float Scale = 2.0f;      // peaks per picture height
    Rgb Color;
    float Haze = 0;       // 0 clear, 1 lost in the sky
    float SnowLine = -1;  // share of the amplitude above which there is snow; negative: none
    float Trees = 0;      // conifers along the crest, per picture height
};

enum class Ground { Water, Meadow, Sand, Snow };

struct Scene {
    bool Forest = false;  // trunks and a canopy instead of the open landscape
    Rgb SkyTop, SkyHorizon;
    float Horizon = 0.62f;
    float SunX = 0.7f, SunY = 0.3f, SunRadius = 0;  // SunRadius 0: no sun
    Rgb SunColor{1, 0.95f, 0.8f};
    float SunGlow = 0;
    float Clouds = 0;  // share of the sky covered
    Rgb CloudColor{1, 1, 1};
    float Stars = 0;            // share of sky pixels that are stars
    std::vector<Ridge> Ridges;  // from the farthest to the nearest
    Ground Foreground = Ground::Meadow;
    Rgb GroundFar, GroundNear;
    float Flowers = 0;  // share of meadow cells holding a flower
    std::uint32_t Seed = 1;
};

// Draws `scene` at a given size; RenderRow fills one row of 8-bit RGB.
class SceneRenderer {
public:
    SceneRenderer(const Scene& scene, int width, int height);
    void RenderRow(int y, std::uint8_t* rgb) const;

private:
    [[nodiscard]] Rgb Pixel(int x, int y) const;
    [[nodiscard]] int RidgeAt(float v, int column) const;  // -1: no ridge there
    [[nodiscard]] Rgb Open(float x, float y, int column) const;
    [[nodiscard]] Rgb Landscape(float x, float y, int column, int ridge) const;
    // `disc`: with the sun or moon itself, not only its glow.
    [[nodiscard]] Rgb Sky(float x, float y, bool disc = true) const;
    [[nodiscard]] Rgb ForegroundColor(float x, float y) const;
    [[nodiscard]] Rgb ForestPixel(int x, int y) const;

    Scene S;
    int Width, Height;
    float InvHeight;
    // Per ridge and column: the top line with trees, the line of the ground, the slope.
    std::vector<std::vector<float>> Top, Crest, Slope;
    // Forest: per column the index of the nearest trunk, or -1.
    struct Trunk {
        float X, HalfWidth, Depth;
    };
    std::vector<Trunk> Trunks;
    std::vector<int> TrunkAt;
};

}  // namespace samples
