#include "widgets/FormScale.h"

#include <algorithm>
#include <cmath>

namespace widgets {

double FormScale(std::span<const CaptionRoom> captions, int lineHeight)
{
    double scale = std::max(1.0, double(lineHeight) / DesignLineHeight);
    for (const CaptionRoom& c : captions) {
        // A scaled width is at most one pixel short of designed * scale; the spare pixel
        // makes up for it. Captions that fit at 1 need none: any scale above 1 keeps them whole.
        if (c.Designed > 0 && c.Needed > c.Designed)
            scale = std::max(scale, double(c.Needed + 1) / c.Designed);
    }
    return scale;
}

int Scaled(int designed, double scale)
{
    return int(std::lround(designed * scale));
}

QRect Scaled(const QRect& designed, double scale)
{
    const int left = Scaled(designed.x(), scale);
    const int top = Scaled(designed.y(), scale);
    return {left, top, Scaled(designed.x() + designed.width(), scale) - left,
            Scaled(designed.y() + designed.height(), scale) - top};
}

}  // namespace widgets
