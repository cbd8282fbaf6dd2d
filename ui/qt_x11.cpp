/*
 * Talks to the X server directly over Qt's own xcb connection; each function first looks that
 * connection up and does nothing when Qt is not running on X11. ForbidMoveAndResize writes the
 * Motif hints property on a window, FlushDisplay pushes buffered requests out, and DisplayPing
 * keeps at most one GetInputFocus request outstanding and polls for its reply without blocking.
 */
#include "ui/qt_x11.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ui {
namespace {

xcb_connection_t* Connection() {
    // Null when there is no application or its platform is not X11.
    const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                         : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The Motif window manager hints: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kHintsFunctions = 1;
constexpr std::uint32_t kHintsDecorations = 2;
constexpr std::uint32_t kFunctionMinimize = 8;
constexpr std::uint32_t kFunctionClose = 32;

}  // namespace

void ForbidMoveAndResize(QWidget& window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) return;
    const char name[] = "_MOTIF_WM_HINTS";
    // only_if_exists is 0, so the atom is created if absent; the reply is allocated by xcb and
    // released with std::free.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name),
                              nullptr),
        &std::free);
    if (!atom) return;
    // The flags mark functions and decorations as given; only minimize and close are allowed, so
    // move and resize are absent, and decorations 0 asks for no frame.
    const std::array<std::uint32_t, 5> hints{kHintsFunctions | kHintsDecorations,
                                             kFunctionMinimize | kFunctionClose, 0, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        atom->atom, atom->atom, 32, hints.size(), hints.data());
}

void FlushDisplay() {
    if (xcb_connection_t* connection = Connection()) xcb_flush(connection);
}

bool DisplayPing::Answered() {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) return true;
    if (asked_) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Zero means no reply yet; the same sequence is kept so the next call polls it again.
        if (xcb_poll_for_reply(connection, sequence_, &reply, &error) == 0) return false;
        // At most one of reply and error is set; freeing both covers either case.
        std::free(reply);
        std::free(error);
    }
    // The smallest round trip there is; the toolkit's own requests are not touched.
    sequence_ = xcb_get_input_focus(connection).sequence;
    asked_ = true;
    xcb_flush(connection);
    return true;
}

}  // namespace ui
