#include "overview/RowText.h"

namespace overview {

QString RowNumberText(int index)
{
    // The number column is 21 pixels wide: from row 1000 on only the first digits fit.
    return QString::number(qint64(index) + 1).left(3);
}

}  // namespace overview
