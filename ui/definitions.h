#pragma once
// The fixed window definitions a program builds its forms from. Every text here
// (captions, font names) is Windows-1251, as the programs hold all their text.
// Sizes and positions are design pixels: the presentation scales them when the
// window font is taller or shorter on the running system than at design.
#include <string>

namespace ui {

// 0xRRGGBB, or one of the system colours below.
enum class Color : unsigned {
    Black = 0x000000,
    Navy = 0x000080,
    WindowText = 0xFF000000,  // the desktop's text colour
    ButtonFace = 0xFF000001,  // the desktop's colour of buttons and dialogs
};

enum class BorderStyle { None, Sizeable };
enum class Placement { Designed, DesktopCenter };
enum class WindowState { Normal, Minimized };

struct FontDef {
    std::string name = "MS Sans Serif";
    int height = -11;  // negative: character height in pixels at 96 dots per inch
    bool bold = false;
    Color color = Color::WindowText;
};

struct FormDef {
    std::string name{};
    std::string caption{};
    BorderStyle border = BorderStyle::Sizeable;
    bool alphaBlend = false;
    int alphaBlendValue = 255;
    int left = 0;
    int top = 0;
    // clientSized: width and height are the client area's, else the outer window's.
    bool clientSized = false;
    int width = 0;
    int height = 0;
    Placement placement = Placement::Designed;
    WindowState windowState = WindowState::Normal;
    Color color = Color::ButtonFace;
    FontDef font{};
};

struct LabelDef {
    std::string name{};
    int left = 0;
    int top = 0;
    std::string caption{};  // the label sizes itself to its text
    bool visible = true;
};

struct ProgressBarDef {
    std::string name{};
    int left = 0;
    int top = 0;
    int width = 150;
    int height = 17;
    int min = 0;
    int max = 100;
    int step = 10;
    int position = 0;
    bool visible = true;
};

struct ButtonDef {
    std::string name{};
    int left = 0;
    int top = 0;
    int width = 75;
    int height = 25;
    std::string caption{};
    bool parentFont = true;  // false: the button uses its own font below
    FontDef font{};
    bool visible = true;
    bool enabled = true;
};

}  // namespace ui
