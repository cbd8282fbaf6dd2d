#include "mysql/pipeline.h"

#include <algorithm>

namespace mysql {

StatementPipeline::~StatementPipeline() {
    connection_.DropUnsent();
    try {
        for (; !handlers_.empty(); handlers_.pop_front()) connection_.Receive();
    } catch (...) {
        // The stream is lost; the connection reports that to whoever uses it next.
    }
}

void StatementPipeline::Add(std::string_view sql, Handler onAnswer) {
    if (failure_) return;
    connection_.Send(sql);
    handlers_.push_back(std::move(onAnswer));
}

void StatementPipeline::fail(std::exception_ptr failure) noexcept {
    if (failure_) return;  // only the first failure is raised
    failure_ = std::move(failure);
    // The statements dropped are the last ones added.
    const std::size_t dropped = std::min(connection_.DropUnsent(), handlers_.size());
    handlers_.erase(handlers_.end() - static_cast<std::ptrdiff_t>(dropped), handlers_.end());
}

void StatementPipeline::ReceiveNext() {
    if (!handlers_.empty()) {
        const Handler handler = std::move(handlers_.front());
        handlers_.pop_front();
        PipelinedAnswer answer;
        try {
            answer = connection_.Receive();
        } catch (...) {
            // Nothing more can be read; an earlier failure still comes first.
            handlers_.clear();
            fail(std::current_exception());
            std::rethrow_exception(failure_);
        }
        if (answer.error) {
            fail(std::make_exception_ptr(*answer.error));
        } else {
            try {
                handler(answer.result);
            } catch (...) {
                fail(std::current_exception());
            }
        }
    }
    if (failure_ && handlers_.empty()) std::rethrow_exception(failure_);
}

}  // namespace mysql
