#include "alter/Glavna.h"

#include "live/wait_watch.h"

namespace alter {

// The title goes back to what it said once the answer comes; the console's
// progress line begins with it.
void TfGlavna::ShowWaits() {
    live::watchWaits(MyConnection1, [this](const std::string& text) { waitCaption_.Show(text); });
}

}  // namespace alter
