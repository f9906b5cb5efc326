#pragma once

namespace decoder {

// The rectangle a picture occupies on the screen: left, top inclusive, width and height.
struct FitRectangle {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    friend constexpr bool operator==(const FitRectangle&, const FitRectangle&) = default;
};

// Fits a w x h picture into a W x H screen, centred. With zoom the picture is scaled up or
// down until it touches two opposite edges; without, it is only ever reduced. All divisions
// truncate, so the odd pixel of slack goes right and down: 1023 x 767 on 1024 x 768 without
// zoom -> (0, 0, 1023, 767). w and h must be at least 1.
[[nodiscard]] constexpr FitRectangle FitRect(long long w, long long h, long long screenW, long long screenH, bool zoom)
{
    long long tw = zoom ? screenW : (w < screenW ? w : screenW);
    long long th = h * tw / w;
    if (th > screenH) {
        tw = screenH * w / h;
        th = screenH;
    }
    return {int((screenW - tw) / 2), int((screenH - th) / 2), int(tw), int(th)};
}

static_assert(FitRect(3000, 2000, 1024, 768, true) == FitRectangle{0, 43, 1024, 682});
static_assert(FitRect(640, 480, 1024, 768, false) == FitRectangle{192, 144, 640, 480});

}  // namespace decoder
