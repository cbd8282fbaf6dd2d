#pragma once
// What the window layer asks of an X11 display beyond Qt's own calls. On any
// other platform (Wayland, offscreen) these do nothing.
class QWidget;

namespace ui {

// Asks the window manager to neither move nor resize the window (the Motif
// hints without those functions), as for a window without a frame.
void ForbidMoveAndResize(QWidget& window);

// Sends what has been drawn to the X server now: a job that blocks right after
// a repaint would otherwise keep it in the client's buffer.
void FlushDisplay();

// True once the connection to the X server is broken (the server ended or the
// connection was dropped); false on any other platform.
bool DisplayBroken();

}  // namespace ui
