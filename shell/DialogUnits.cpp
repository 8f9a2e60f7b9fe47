#include "shell/DialogUnits.h"

#include <QFontMetricsF>
#include <QString>
#include <cmath>

namespace mendora {
namespace {

// The average character width is measured over the 52 Latin letters, the
// way dialog templates have always measured it.
constexpr const char* kAverageSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr double kSampleLength = 52.0;
constexpr double kUnitsPerCharWidth = 4.0;   // horizontal units per average character
constexpr double kUnitsPerCharHeight = 8.0;  // vertical units per line height

}  // namespace

QSize DialogUnitsToPixels(QSize units, const QFont& font) {
  const QFontMetricsF metrics(font);
  const double charWidth =
      metrics.horizontalAdvance(QString::fromLatin1(kAverageSample)) / kSampleLength;
  const double charHeight = metrics.height();
  return QSize(static_cast<int>(std::lround(units.width() * charWidth / kUnitsPerCharWidth)),
               static_cast<int>(std::lround(units.height() * charHeight / kUnitsPerCharHeight)));
}

}  // namespace mendora
