#pragma once
// How the window definitions map onto Qt: fonts, colours, text and the scaling
// of design pixels on a system whose window font is taller or shorter.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <string_view>

#include "ui/definitions.h"

namespace ui {

// The window font's text height at design; sizes scale by actual / design.
constexpr int kDesignTextHeight = 13;

class Scaling {
public:
    explicit Scaling(int textHeight) : textHeight_(textHeight) {}
    static Scaling ForFont(const QFont& font);

    int TextHeight() const { return textHeight_; }
    // Rounded to the nearest pixel, halves away from zero.
    int operator()(int designPixels) const;

private:
    int textHeight_;
};

// "MS Sans Serif" and "Tahoma" rarely exist outside Windows: they become the
// desktop's sans-serif family. Negative heights are pixels at 96 dots per inch.
QFont MakeFont(const FontDef& def);

// The colour of a definition on this desktop; system colours come from palette.
QColor MakeColor(Color color, const QPalette& palette);

QString FromCp1251(std::string_view cp1251);

}  // namespace ui
