/*
 * Maps a Remedy to its summary name and to advice wording. adviceText builds a new-start phrase
 * from finishes and job, then wraps it according to the remedy.
 */
#include "rtl/failure_advice.h"

namespace rtl {

std::string_view remedyName(Remedy remedy) {
    switch (remedy) {
    case Remedy::StartAgain: return "start-again";
    case Remedy::FixFirst: return "fix-first";
    case Remedy::RemoveCause: return "remove-cause";
    }
    // A value outside the three enumerators gets an empty name.
    return "";
}

std::string adviceText(const Advice& advice, bool finishes, std::string_view job) {
    const std::string newStart = std::string(finishes ? "a new start finishes the " : "a new start does the ")
                                     .append(job);
    switch (advice.remedy) {
    case Remedy::StartAgain:
        // With finishes true, job "update" and an empty detail, the result is "a new start
        // finishes the update".
        return advice.detail.empty() ? newStart : newStart + " " + advice.detail;
    case Remedy::FixFirst:
        return "every new start fails the same way until this is fixed: " + advice.detail + "; then " + newStart;
    case Remedy::RemoveCause:
        break;
    }
    return newStart + " once the cause of the error is removed";
}

}  // namespace rtl
