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

// Whether the X server answers, asked without ever waiting for it: each call
// looks for the answer to the small request the call before sent, and sends the
// next one once it has come. True when it had come (and on any other platform).
class DisplayPing {
public:
    bool Answered();

private:
    bool asked_ = false;
    unsigned int sequence_ = 0;
};

}  // namespace ui
