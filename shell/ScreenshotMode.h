#pragma once
// Pictures of the window for the documentation. With MENDORA_SCREENSHOT set
// to a path prefix, the program runs the batch of its command line with the
// boxes left out, saves PREFIX + "window.png" (the window after the batch)
// and PREFIX + "about.png" (the About box over it), and quits. The pictures
// are rendered by Qt itself (QWidget::grab), so they show the client area
// without the window manager's frame. Without the variable this does nothing.

#include <QString>

namespace mendora {

class MainWindow;

// The prefix from the environment; empty when no pictures are wanted.
[[nodiscard]] QString ScreenshotPrefix();

// Saves the pictures once the window's batches have ended (at once when none
// is waiting), then closes the window.
void ArrangeScreenshots(MainWindow& window, const QString& prefix);

}  // namespace mendora
