#pragma once
// What the window layer asks of an X11 display beyond Qt's own calls. On any
// other platform (Wayland, offscreen) these do nothing.
class QWidget;

namespace ui {

// Asks the window manager to neither move nor resize the window (the Motif
// hints without those functions), as for a window without a frame.
void ForbidMoveAndResize(QWidget& window);

// Sends what has been drawn to the X server now: a label painted at once is seen
// at once, not when the toolkit next flushes its buffer.
void FlushDisplay();

}  // namespace ui
