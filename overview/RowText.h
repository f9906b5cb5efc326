#pragma once

#include <QString>

namespace overview {

// Widest name plus this gap gives the column of the grey full path; also the column of an
// empty list.
inline constexpr int PathColumnGap = 38;

// The number shown in row `index` (from 0): its 1-based position, kept to three characters.
// 0 -> "1", 998 -> "999", 1233 -> "123".
[[nodiscard]] QString RowNumberText(int index);

}  // namespace overview
