#include "Scenes.h"

#include <algorithm>
#include <cmath>

namespace samples {

namespace {

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    std::uint32_t h = seed * 0x9E3779B9u ^ std::uint32_t(x) * 0x27D4EB2Du ^ std::uint32_t(y) * 0x165667B1u;
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

float Unit(std::uint32_t h)
{
    return float(h >> 8) * (1.0f / 16777216.0f);
}

float Smooth(float t)
{
    return t * t * (3 - 2 * t);
}

// floor() as an integer; std::floor is a library call without SSE 4.1.
std::int32_t Floor(float v)
{
    const auto i = std::int32_t(v);
    return float(i) > v ? i - 1 : i;
}

// Value noise in 0..1 with one lattice point per unit.
float Noise(float x, float y, std::uint32_t seed)
{
    const std::int32_t ix = Floor(x), iy = Floor(y);
    const float fx = float(ix), fy = float(iy);
    const float tx = Smooth(x - fx), ty = Smooth(y - fy);
    const float a = Unit(Hash(ix, iy, seed)), b = Unit(Hash(ix + 1, iy, seed));
    const float c = Unit(Hash(ix, iy + 1, seed)), d = Unit(Hash(ix + 1, iy + 1, seed));
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Octaves of noise, each twice as fine and half as strong; 0..1.
float Fractal(float x, float y, int octaves, std::uint32_t seed)
{
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * Noise(x, y, seed + std::uint32_t(i));
        total += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

// Fractal as above, also giving its rate of change along x, which shades the faces of rock
// as if lit from the left.
float FractalWithSlope(float x, float y, int octaves, std::uint32_t seed, float* slope)
{
    float sum = 0, amplitude = 0.5f, total = 0, frequency = 1, dx = 0;
    for (int i = 0; i < octaves; ++i) {
        const std::int32_t ix = Floor(x), iy = Floor(y);
        const float fx = float(ix), fy = float(iy);
        const float ux = x - fx, uy = y - fy;
        const float tx = Smooth(ux), ty = Smooth(uy), dtx = 6 * ux * (1 - ux);
        const std::uint32_t octaveSeed = seed + std::uint32_t(i);
        const float a = Unit(Hash(ix, iy, octaveSeed)), b = Unit(Hash(ix + 1, iy, octaveSeed));
        const float c = Unit(Hash(ix, iy + 1, octaveSeed)), d = Unit(Hash(ix + 1, iy + 1, octaveSeed));
        const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
        sum += amplitude * (top + (bottom - top) * ty);
        dx += amplitude * frequency * ((b - a) + ((d - c) - (b - a)) * ty) * dtx;
        total += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        frequency *= 2.03f;
        amplitude *= 0.5f;
    }
    *slope = dx / total;
    return sum / total;
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float SmoothStep(float from, float to, float v)
{
    return Smooth(Clamp01((v - from) / (to - from)));
}

Rgb Mix(Rgb a, Rgb b, float t)
{
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

Rgb Scaled(Rgb c, float f)
{
    return {c.R * f, c.G * f, c.B * f};
}

Rgb Added(Rgb a, Rgb b, float f)
{
    return {a.R + b.R * f, a.G + b.G * f, a.B + b.B * f};
}

constexpr Rgb SnowColor{0.93f, 0.95f, 1.0f};

}  // namespace

SceneRenderer::SceneRenderer(const Scene& scene, int width, int height)
    : S(scene), Width(width), Height(height), InvHeight(1.0f / float(height))
{
    for (std::size_t i = 0; i < S.Ridges.size(); ++i) {
        const Ridge& r = S.Ridges[i];
        const std::uint32_t seed = S.Seed * 31 + std::uint32_t(i) * 977;
        std::vector<float> crest(static_cast<std::size_t>(width) + 2), slope(static_cast<std::size_t>(width));
        for (int x = -1; x <= width; ++x) {
            const float wx = float(x) * InvHeight * r.Scale;
            // Fractal noise stretched to the full amplitude and bent: broad valleys, a few high peaks.
            const float n = std::max(0.0f, (Fractal(wx, float(i) * 7.1f, 7, seed) - 0.25f) / 0.45f);
            crest[std::size_t(x + 1)] = std::max(0.02f, r.Base - r.Amplitude * std::pow(n, 1.4f));
        }
        // The slope over a stretch of about 1% of the height: the faces of the mountain, not
        // every jag of its crest, decide light and shade.
        const int reach = std::max(1, height / 100);
        for (int x = 0; x < width; ++x) {
            const int from = std::max(0, x - reach), to = std::min(width + 1, x + 2 + reach);
            slope[std::size_t(x)] =
                (crest[std::size_t(to)] - crest[std::size_t(from)]) * float(height) / float(to - from);
        }
        crest.erase(crest.begin());
        crest.pop_back();
        std::vector<float> top = crest;
        if (r.Trees > 0) {
            // Conifers as narrow triangles standing on the crest.
            const int count = int(r.Trees * float(width) * InvHeight);
            for (int t = 0; t < count; ++t) {
                const std::uint32_t h = Hash(t, 17, seed);
                const float cx = Unit(h) * float(width);
                const float tall = (0.015f + 0.03f * Unit(Hash(t, 18, seed))) * r.Amplitude * 4;
                const float half = tall * 0.28f * float(height);
                const int from = std::max(0, int(cx - half)), to = std::min(width - 1, int(cx + half));
                for (int x = from; x <= to; ++x) {
                    const float rise = tall * (1 - std::abs(float(x) - cx) / half);
                    const float base = crest[std::size_t(std::clamp(int(cx), 0, width - 1))] + 0.004f;
                    top[std::size_t(x)] = std::min(top[std::size_t(x)], base - rise);
                }
            }
        }
        Top.push_back(std::move(top));
        Crest.push_back(std::move(crest));
        Slope.push_back(std::move(slope));
    }

    if (S.Forest) {
        TrunkAt.assign(std::size_t(width), -1);
        const int count = int(30.0f * float(width) * InvHeight) + 6;
        for (int t = 0; t < count; ++t) {
            const float depth = Unit(Hash(t, 3, S.Seed));  // 0 near, 1 far
            const float half = (0.004f + 0.045f * (1 - depth) * (1 - depth) * (1 - depth)) * float(height);
            Trunks.push_back({Unit(Hash(t, 4, S.Seed)) * float(width), half, depth});
        }
        // Nearer trunks cover farther ones.
        for (int t = 0; t < int(Trunks.size()); ++t) {
            const Trunk& k = Trunks[std::size_t(t)];
            const int from = std::max(0, int(k.X - k.HalfWidth)), to = std::min(width - 1, int(k.X + k.HalfWidth));
            for (int x = from; x <= to; ++x) {
                int& at = TrunkAt[std::size_t(x)];
                if (at < 0 || Trunks[std::size_t(at)].Depth > k.Depth)
                    at = t;
            }
        }
    }
}

void SceneRenderer::RenderRow(int y, std::uint8_t* rgb) const
{
    for (int x = 0; x < Width; ++x) {
        Rgb c = Pixel(x, y);
        // A lens darkens the corners a little; film grain keeps large areas from looking flat.
        const float dx = (float(x) / float(Width) - 0.5f) * 2, dy = (float(y) / float(Height) - 0.5f) * 2;
        const float vignette = 1 - 0.18f * (dx * dx + dy * dy);
        const float grain = (Unit(Hash(x, y, S.Seed + 99)) - 0.5f) * 0.025f;
        rgb[3 * x] = std::uint8_t(Clamp01(c.R * vignette + grain) * 255 + 0.5f);
        rgb[3 * x + 1] = std::uint8_t(Clamp01(c.G * vignette + grain) * 255 + 0.5f);
        rgb[3 * x + 2] = std::uint8_t(Clamp01(c.B * vignette + grain) * 255 + 0.5f);
    }
}

Rgb SceneRenderer::Pixel(int x, int y) const
{
    if (S.Forest)
        return ForestPixel(x, y);
    return Open(float(x), float(y), x);
}

int SceneRenderer::RidgeAt(float v, int column) const
{
    // The nearest ridge wins; each reaches from its crest down to the horizon, or to its own
    // base line where that lies lower.
    for (int i = int(S.Ridges.size()) - 1; i >= 0; --i) {
        if (v >= Top[std::size_t(i)][std::size_t(column)] && v <= std::max(S.Horizon, S.Ridges[std::size_t(i)].Base))
            return i;
    }
    return -1;
}

Rgb SceneRenderer::Open(float x, float y, int column) const
{
    const float v = y * InvHeight;
    if (const int ridge = RidgeAt(v, column); ridge >= 0)
        return Landscape(x, y, column, ridge);
    if (v < S.Horizon)
        return Sky(x, y);
    return ForegroundColor(x, y);
}

Rgb SceneRenderer::Sky(float x, float y, bool disc) const
{
    const float wx = x * InvHeight, v = y * InvHeight;
    const float t = Clamp01(v / S.Horizon);
    Rgb c = Mix(S.SkyTop, S.SkyHorizon, t * std::sqrt(t));
    float sunDistance = 1e9f;
    if (S.SunRadius > 0) {
        const float sx = S.SunX * float(Width) * InvHeight;
        sunDistance = std::hypot(wx - sx, v - S.SunY);
        c = Added(c, S.SunColor, S.SunGlow * std::exp(-sunDistance * 5));
    }
    if (S.Stars > 0 && Unit(Hash(int(x), int(y), S.Seed + 5)) < S.Stars) {
        const float bright = 0.4f + 0.6f * Unit(Hash(int(x), int(y), S.Seed + 6));
        c = Mix(c, {1, 1, 0.95f}, bright * (1 - t));
    }
    if (S.Clouds > 0) {
        // Stretched noise makes flat layers of cloud, thinner towards the horizon.
        const float n = Fractal(wx * 2.2f, v * 7.0f, 4, S.Seed + 11);
        const float cover = SmoothStep(1 - S.Clouds, 1.05f - S.Clouds * 0.6f, n) * (1 - 0.5f * t);
        const float shade = Fractal(wx * 4.0f + 3, v * 12.0f, 2, S.Seed + 12);
        Rgb cloud = Mix(Scaled(S.CloudColor, 0.72f), S.CloudColor, shade);
        if (S.SunRadius > 0)
            cloud = Added(cloud, S.SunColor, 0.5f * S.SunGlow * std::exp(-sunDistance * 3));
        c = Mix(c, cloud, cover);
    }
    if (disc && sunDistance < S.SunRadius * 1.15f) {
        // The disc outshines its own glow: where the glow is already brighter than the sun's
        // colour, the plain colour would leave a dull grey disc in a bright halo.
        const Rgb lit = Added(c, S.SunColor, 0.5f);
        const Rgb face{std::max(S.SunColor.R, lit.R), std::max(S.SunColor.G, lit.G), std::max(S.SunColor.B, lit.B)};
        c = Mix(c, face, SmoothStep(S.SunRadius * 1.15f, S.SunRadius, sunDistance));
    }
    return c;
}

Rgb SceneRenderer::Landscape(float x, float y, int column, int ridge) const
{
    const float wx = x * InvHeight, v = y * InvHeight;
    const auto k = std::size_t(ridge);
    const Ridge& r = S.Ridges[k];
    const std::uint32_t seed = S.Seed * 31 + std::uint32_t(ridge) * 977;
    const float crest = Crest[k][std::size_t(column)];
    Rgb c;
    if (v < crest) {
        // A conifer: dark green with a little texture.
        c = Scaled(Rgb{0.10f, 0.20f, 0.12f}, 0.7f + 0.6f * Noise(wx * 300, v * 300, seed + 3));
    } else {
        // Rock: coarse and fine noise, with streaks running down the slope like gullies.
        // Rock: faces lit by the slope of the crest near the top and by the noise's own slope
        // further down.
        float faces = 0;
        const float rock = FractalWithSlope(wx * 10 * r.Scale, v * 7 * r.Scale, 5, seed + 1, &faces);
        const float nearCrest = std::exp(-(v - crest) / (0.15f * r.Amplitude + 0.01f));
        const float light =
            Clamp01(0.5f - Slope[k][std::size_t(column)] * 0.8f * nearCrest + 0.22f * faces * (1 - 0.5f * nearCrest));
        c = Scaled(r.Color, (0.7f + 0.5f * rock) * (0.55f + 0.8f * light));
        if (r.SnowLine >= 0) {
            const float snowLine = r.Base - r.Amplitude * (r.SnowLine + 0.5f * (rock - 0.5f));
            if (v < snowLine)
                c = Scaled(SnowColor, 0.62f + 0.45f * light);
        }
        // Darker low down, where the slope meets the valley.
        c = Scaled(c, 1 - 0.3f * Clamp01((v - crest) / std::max(0.02f, r.Base - crest)));
    }
    return Mix(c, S.SkyHorizon, r.Haze);
}

Rgb SceneRenderer::ForegroundColor(float x, float y) const
{
    const float wx = x * InvHeight, v = y * InvHeight;
    const float d = Clamp01((v - S.Horizon) / (1 - S.Horizon));  // 0 at the horizon, 1 at the bottom
    const float near = d + 0.04f;
    switch (S.Foreground) {
    case Ground::Water: {
        // The landscape mirrored at the horizon, broken up by waves that grow towards the viewer.
        const float wave = Noise(wx * 3 / near, 0.35f / near, S.Seed + 21) - 0.5f;
        const float mirrored = S.Horizon - (v - S.Horizon) * (1 + wave * 0.25f);
        const float mx = std::clamp(x + wave * near * float(Height) * 0.08f, 0.0f, float(Width - 1));
        const int column = int(mx);
        const int ridge = RidgeAt(mirrored, column);
        // Moving water shows the sun as the glitter below, never as a mirrored disc.
        Rgb c = ridge >= 0 ? Landscape(mx, mirrored * float(Height), column, ridge)
                           : Sky(mx, mirrored * float(Height), false);
        c = Mix(Scaled(c, 0.82f), S.GroundNear, 0.15f + 0.45f * d);
        if (S.SunRadius > 0) {
            // Glitter below the sun, wider near the viewer.
            const float sx = S.SunX * float(Width);
            const float spread = (0.02f + 0.25f * d) * float(Height);
            const float along = std::exp(-std::pow((x - sx) / spread, 2.0f));
            if (Unit(Hash(int(x) / 3, int(y), S.Seed + 22)) < 0.25f * along)
                c = Mix(c, S.SunColor, 0.8f);
        }
        return c;
    }
    case Ground::Meadow:
    case Ground::Snow: {
        const float tex = Fractal(wx * 4 / near, 1.5f / near, 3, S.Seed + 31);
        Rgb c = Scaled(Mix(S.GroundFar, S.GroundNear, d), 0.7f + 0.6f * tex);
        if (S.Flowers > 0) {
            const float cell = 2 + d * d * 0.02f * float(Height);
            const int cx = int(x / cell), cy = int(y / cell);
            const std::uint32_t h = Hash(cx, cy, S.Seed + 32);
            const float fx = x / cell - float(cx) - 0.5f, fy = y / cell - float(cy) - 0.5f;
            if (Unit(h) < S.Flowers && fx * fx + fy * fy < 0.12f) {
                constexpr Rgb petals[] = {
                    {0.95f, 0.85f, 0.15f}, {0.9f, 0.2f, 0.25f}, {0.95f, 0.95f, 0.95f}, {0.6f, 0.35f, 0.85f}};
                c = petals[(h >> 4) % 4];
            }
        }
        return c;
    }
    case Ground::Sand: {
        // Ripples across the sand, bent by noise, light on one flank and shadow on the other.
        const float bend = Fractal(wx * 2, v * 3, 3, S.Seed + 41) * 6;
        const float ripple = std::sin(v * 220 / near * 0.25f + bend + wx * 3);
        Rgb c = Mix(S.GroundFar, S.GroundNear, d);
        return Scaled(c, 0.85f + 0.15f * ripple + 0.1f * Noise(wx * 60, v * 60, S.Seed + 42));
    }
    }
    return S.GroundNear;
}

Rgb SceneRenderer::ForestPixel(int x, int y) const
{
    const float wx = float(x) * InvHeight, v = float(y) * InvHeight;
    const float canopy = 0.18f + 0.12f * Fractal(wx * 3, 0.5f, 4, S.Seed + 51);
    const float floorLine = 0.8f + 0.03f * (Fractal(wx * 2, 2.5f, 3, S.Seed + 52) - 0.5f);

    // Behind everything: bright mist between the trees with rays of light falling from the top left.
    const float ray = Fractal(wx * 6 + v * 2.2f, 0.2f, 3, S.Seed + 53);
    Rgb c = Mix(S.SkyTop, S.SkyHorizon, Clamp01(v));
    c = Added(c, S.SunColor, 0.35f * SmoothStep(0.5f, 0.8f, ray) * (1 - v));

    const int t = TrunkAt[std::size_t(x)];
    if (t >= 0 && v > canopy * 0.6f) {
        const Trunk& k = Trunks[std::size_t(t)];
        const float across = (float(x) - k.X) / k.HalfWidth;  // -1 .. 1
        const float round = std::sqrt(Clamp01(1 - across * across));
        const float bark = Fractal(wx * 40 / (k.HalfWidth * InvHeight * 20), v * 6, 4, S.Seed + std::uint32_t(t));
        Rgb trunk = Scaled(S.GroundFar, (0.35f + 0.6f * round * (0.6f + 0.4f * bark)) * (across < 0.3f ? 1 : 0.8f));
        trunk = Mix(trunk, c, k.Depth * 0.75f);
        c = trunk;
    }
    if (v > floorLine) {
        const float d = (v - floorLine) / (1 - floorLine);
        const float tex = Fractal(wx * 12 / (d + 0.2f), v * 40, 4, S.Seed + 54);
        c = Scaled(Mix(S.GroundFar, S.GroundNear, tex), 0.6f + 0.5f * tex);
    }
    if (v < canopy) {
        // Leaves, with gaps of sky where the noise is high.
        const float leaves = Fractal(wx * 25, v * 25, 5, S.Seed + 55);
        const Rgb leaf = Scaled(Rgb{0.16f, 0.36f, 0.12f}, 0.5f + 0.9f * leaves);
        const float gap = SmoothStep(0.62f, 0.7f, leaves) * (1 - v / canopy);
        c = Mix(Mix(leaf, c, SmoothStep(canopy * 0.7f, canopy, v)), Rgb{0.9f, 0.95f, 0.85f}, gap);
    }
    return c;
}

}  // namespace samples
