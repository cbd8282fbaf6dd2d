#include "tariffupdate/Unit1.h"

#include "live/wait_watch.h"

namespace tariffupdate {

// The label goes back to what it said once the answer comes; the console's
// progress line shows it as well.
void TForm1::ShowWaits() {
    live::watchWaits(MyConnection1, [this](const std::string& text) { waitCaption_.Show(text); });
}

}  // namespace tariffupdate
