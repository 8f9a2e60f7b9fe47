#pragma once
// Sizes given in dialog units, turned into pixels for a font. A dialog unit
// is a quarter of the font's average character width across and an eighth of
// its line height down, so a layout drawn in dialog units keeps its
// proportions with any font and resolution.

#include <QFont>
#include <QSize>

namespace mendora {

[[nodiscard]] QSize DialogUnitsToPixels(QSize units, const QFont& font);

}  // namespace mendora
