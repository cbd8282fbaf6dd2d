#include "alter/Glavna.h"

namespace alter {

// The title goes back to what it said once the answer comes; the console's
// progress line begins with it.
void TfGlavna::ShowWaits() {
    MyConnection1.SetWaitDisplay([this](const std::string& text) { waitCaption_.Show(text); });
}

}  // namespace alter
