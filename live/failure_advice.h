#pragma once
// Which failures a new start gets past and which must be fixed first, told from
// the server's or the client's error number, or carried by the error itself when a
// program's own check or refusal raised it. Both programs' summaries and error
// boxes take their advice from here.
#include <exception>
#include <string>

#include "mysql/net/errors.h"
#include "rtl/failure_advice.h"

namespace live {

// A program's own refusal or a check's finding, with what to do about it.
class EAdvisedError : public mysql::EDatabaseError {
public:
    EAdvisedError(std::string message, rtl::Advice advice)
        : mysql::EDatabaseError(std::move(message)), advice_(std::move(advice)) {}
    const rtl::Advice& advice() const noexcept { return advice_; }

private:
    rtl::Advice advice_;
};

// Shorthands for the two kinds a check raises.
EAdvisedError fixFirst(std::string message, std::string whatToFix);
EAdvisedError startAgain(std::string message, std::string when = {});

rtl::Advice adviceFor(const std::exception& error);

}  // namespace live
