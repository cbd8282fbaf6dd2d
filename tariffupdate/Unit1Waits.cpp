#include "tariffupdate/Unit1.h"

namespace tariffupdate {

// The label goes back to what it said once the answer comes; the console's
// progress line shows it as well.
void TForm1::ShowWaits() {
    MyConnection1.SetWaitDisplay([this](const std::string& text) { waitCaption_.Show(text); });
}

}  // namespace tariffupdate
