#pragma once
// What the window layer's tests build their forms from: the error their jobs
// raise and the two kinds of window the programs have, tariffupdate's borderless
// one centred on the desktop and alter's framed one placed where it is defined.
#include <string_view>

#include "rtl/exception.h"
#include "ui/definitions.h"

namespace uitest {

class EDemoError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
    std::string_view className() const noexcept override { return "EDemoError"; }
};

// "ЦАРИНСКА ТАРИФА 2020" in Windows-1251.
inline const ui::FormDef kBorderless{.name = "Form1",
                                     .caption = "\xD6\xC0\xD0\xC8\xCD\xD1\xCA\xC0 \xD2\xC0\xD0\xC8\xD4\xC0 2020",
                                     .border = ui::BorderStyle::None,
                                     .alphaBlend = true,
                                     .clientSized = true,
                                     .width = 563,
                                     .height = 375,
                                     .placement = ui::Placement::DesktopCenter};
inline const ui::FormDef kOrdinary{
    .name = "fGlavna", .caption = "Alter Norvel", .left = 192, .top = 125, .width = 442, .height = 244};

}  // namespace uitest
