#pragma once

#include <QPalette>

namespace kelvara {

// The main window's own colours: a white window with black text on light
// buttons and boxes, the same under every desktop theme. Without it a dark
// theme gives its light text on the window's white background. Dialogs are
// windows of their own and keep following the theme.
QPalette PinnedWindowPalette();

} // namespace kelvara
