#pragma once

#include <QRect>

#include <span>

namespace widgets {

// The dialogs were laid out for an 11-px font, whose lines are 13 px high.
inline constexpr int DesignLineHeight = 13;

// One caption against the control that shows it.
struct CaptionRoom {
    int Needed = 0;    // the text with the control's margins and indicator, in pixels
    int Designed = 0;  // the control's width in the designed layout
};

// The one factor a window laid out for the 11-px font is drawn at: the smallest >= 1 that
// gives every line its height (lineHeight / 13) and every caption its room in the scaled
// control. A caption that does not fit at 1 asks for one pixel more, which covers the
// rounding of the scaled edges. Example: 14-px lines and a caption needing 87 of 75 px
// -> max(14 / 13, 88 / 75) = 1.173; 11-px lines and every caption fitting -> 1.
[[nodiscard]] double FormScale(std::span<const CaptionRoom> captions, int lineHeight);

// A designed length at `scale`, to the nearest pixel: Scaled(75, 1.5) == 113.
[[nodiscard]] int Scaled(int designed, double scale);

// A designed rectangle at `scale`. Its edges are scaled rather than its size, so controls
// that touch or line up in the design still do: at 1.5, {188, 150, 75, 21} -> {282, 225, 113, 32}.
[[nodiscard]] QRect Scaled(const QRect& designed, double scale);

}  // namespace widgets
