#pragma once
// The Session over a Stream (TCP, Unix socket, or TLS once the login has started
// it): runs the exchanges, applies the login timeout while logging in and the
// statement timeout afterwards, and turns stream failures into the client errors
// an administrator knows.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "mysql/net/exchange/exchange.h"
#include "mysql/net/exchange/pipeline.h"
#include "mysql/net/session.h"
#include "mysql/net/stream.h"
#include "mysql/net/wire/framing.h"

namespace mysql::net {

struct LoginSettings;

class StreamSession final : public Session, private Transport {
public:
    // host: the name or address the stream reached, for the certificate's check.
    StreamSession(std::unique_ptr<Stream> stream, const ConnectParams& params, std::string host);
    ~StreamSession() override;

    // Runs the login exchange, all of it (TLS included) before the deadline, taking
    // no packet over kMaxLoginPacketSize; throws EMyError when the server refuses it,
    // a packet is too large or the deadline passes. Afterwards no packet over the
    // client's max_allowed_packet is taken (error 2020).
    void login(const LoginSettings& settings, Stream::Clock::time_point deadline);

    QueryResult query(std::string_view sql) override;
    void send(std::string_view sql) override;
    PipelinedAnswer receive() override;
    std::size_t dropUnsent() noexcept override { return pipeline_.dropUnsent(); }
    std::shared_ptr<PreparedStatement> prepare(std::string_view sql) override;
    void sendExecute(std::shared_ptr<PreparedStatement> statement, std::vector<Cell> params) override;
    void closeStatement(const PreparedStatement& statement) noexcept override;
    bool cachesMetadata() const noexcept override { return cachesMetadata_; }
    std::uint64_t bytesReceived() const noexcept override { return bytesReceived_; }
    void selectDatabase(std::string_view name) override;
    void quit() noexcept override;
    std::uint16_t serverStatus() const noexcept override { return serverStatus_; }
    const std::string& serverVersion() const noexcept override { return serverVersion_; }
    std::uint32_t connectionId() const noexcept override { return connectionId_; }
    void setWaitListener(std::function<void(const AnswerWait&)> listener) override {
        waitListener_ = std::move(listener);
    }

private:
    void write(std::string_view bytes) override;
    std::string read() override;
    void startTls() override;
    // Runs one command; a lost stream closes the session for good.
    void run(Exchange& exchange);
    // Moves the pipeline's bytes until its oldest answer is complete.
    PipelinedAnswer readPipelined();
    // One turn of the duplex loop: sends what the link takes, reads what has come,
    // and waits for either when neither moved.
    void moveBothWays();
    // Reads every outstanding answer into early_, so that another command can run.
    void settlePipeline();
    // Waits as Stream::await does; a statement's long wait goes in slices, so that
    // the listener hears of it while it lasts.
    bool awaitServer(bool forRead, bool forWrite, Stream::Clock::time_point deadline);
    void tellWait(const AnswerWait& wait) const noexcept;
    bool isOpen() const noexcept { return stream_ && stream_->isOpen(); }
    void closeStream() noexcept;
    std::chrono::milliseconds currentTimeout() const noexcept;
    // When the wait at hand must end: the login's one deadline while logging in, a
    // timeout from now afterwards.
    Stream::Clock::time_point currentDeadline() const noexcept;
    void stopIfInterrupted() const;
    EMyError lost(bool timedOut) const;

    std::unique_ptr<Stream> stream_;
    TlsParams tls_;
    std::string host_;
    PacketChannel channel_;
    QueryPipeline pipeline_;
    std::deque<PipelinedAnswer> early_;  // answers read ahead of receive()
    std::string outgoing_;               // frames taken from the pipeline, sent up to outgoingSent_
    std::size_t outgoingSent_ = 0;
    std::string incoming_;               // one read's bytes, on their way to the pipeline
    std::chrono::milliseconds loginTimeout_;
    std::chrono::milliseconds statementTimeout_;
    std::size_t maxAllowedPacket_;  // the largest packet taken after the login
    Stream::Clock::time_point loginDeadline_;
    bool loggedIn_ = false;
    bool quitting_ = false;
    bool everReceived_ = false;
    bool cachesMetadata_ = false;
    std::uint64_t bytesReceived_ = 0;
    std::uint16_t serverStatus_ = 0;
    std::string serverVersion_;
    std::uint32_t connectionId_ = 0;
    std::function<void(const AnswerWait&)> waitListener_;
};

}  // namespace mysql::net
