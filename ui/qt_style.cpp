/*
 * Turns window definitions into Qt fonts, colours and strings, and scales design pixels by the
 * actual window font. A Scaling is built once from a font's line height through ForFont and then
 * applied to each design size; MakeFont and names from definitions pass through FromCp1251.
 */
#include "ui/qt_style.h"

#include <QFontMetrics>
#include <string>

#include "rtl/cp1251.h"

namespace ui {

Scaling Scaling::ForFont(const QFont& font) { return Scaling(QFontMetrics(font).height()); }

int Scaling::operator()(int designPixels) const {
    // Widened to long long so the product of two ints cannot overflow. With text height 16, 10
    // design pixels give 160, then (160 + 6) / 13 = 12; -10 gives (-160 - 6) / 13 = -12.
    const long long product = static_cast<long long>(designPixels) * textHeight_;
    const long long half = kDesignTextHeight / 2;
    const long long rounded =
        product >= 0 ? (product + half) / kDesignTextHeight : (product - half) / kDesignTextHeight;
    return static_cast<int>(rounded);
}

QFont MakeFont(const FontDef& def) {
    QFont font;
    const bool windowsSans = def.name == "MS Sans Serif" || def.name == "Tahoma";
    if (windowsSans) {
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    } else {
        font.setFamily(FromCp1251(def.name));
    }
    const int pixels = def.height < 0 ? -def.height : def.height;
    // Converts 96-dpi pixels to points, so 13 pixels become 9.75 points; a zero height keeps Qt's
    // default size.
    if (pixels > 0) font.setPointSizeF(pixels * 72.0 / 96.0);
    font.setBold(def.bold);
    return font;
}

QColor MakeColor(Color color, const QPalette& palette) {
    switch (color) {
        case Color::ButtonFace:
            return palette.color(QPalette::Button);
        case Color::WindowText:
            return palette.color(QPalette::WindowText);
        default:
            // Any value other than the two system colours is read as a QRgb, its bits giving the
            // colour directly.
            return QColor(QRgb(static_cast<unsigned>(color)));
    }
}

QString FromCp1251(std::string_view cp1251) {
    return QString::fromStdString(rtl::cp1251ToUtf8(cp1251));
}

}  // namespace ui
