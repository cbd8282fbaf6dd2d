#pragma once
// TLS over a connected socket stream. OpenSSL works on memory buffers here and
// this class moves their bytes through the socket stream, so every wait keeps the
// caller's timeout and a vanished peer is an error, never a SIGPIPE. After the
// handshake nothing waits: records the socket cannot take yet are kept (at most
// one record of 16 KB) and go out before any new one is made.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/ssl.h>

#include "mysql/net/session.h"
#include "mysql/net/stream.h"
#include "mysql/net/tls/tls_context.h"

namespace mysql::net {

class TlsStream final : public Stream {
public:
    // Runs the TLS handshake over the stream, checking the server's certificate as
    // params.mode asks (host: the name or address the identity check expects).
    // Throws EMyError 2026 "SSL connection error: <reason>" when TLS cannot be had.
    static std::unique_ptr<TlsStream> start(std::unique_ptr<Stream> plain, const TlsParams& params,
                                            const std::string& host, std::chrono::milliseconds timeout);

    TlsStream(std::unique_ptr<Stream> plain, SslContext context);
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;
    ~TlsStream() override;

    IoStatus sendSome(std::string_view& bytes) override;
    IoStatus receiveSome(std::string& into) override;
    bool await(bool forRead, bool forWrite, Clock::time_point deadline) override;
    void close() noexcept override;
    bool isOpen() const noexcept override { return plain_->isOpen(); }

private:
    struct SslDeleter {
        void operator()(SSL* connection) const noexcept { SSL_free(connection); }
    };
    // Runs one OpenSSL call until it completes, feeding it the socket's bytes and
    // sending what it produced. The call's result, or the failing status.
    template <typename Call>
    IoStatus drive(Call call, int& result, Clock::time_point deadline);
    IoStatus sendProduced(Clock::time_point deadline);
    IoStatus receiveMore(Clock::time_point deadline);
    // Moves what OpenSSL produced behind the records still unsent, and sends what
    // the socket takes now.
    IoStatus flushProduced();

    std::unique_ptr<Stream> plain_;
    SslContext context_;
    std::unique_ptr<SSL, SslDeleter> ssl_;
    BIO* incoming_ = nullptr;  // owned by ssl_
    BIO* outgoing_ = nullptr;  // owned by ssl_
    std::string chunk_;          // encrypted bytes as the socket gave them
    std::vector<char> piece_;    // decrypted bytes on their way to the caller
    std::string unsent_;  // encrypted bytes the socket has not taken yet
    std::string failure_;  // why the last call failed, for the handshake's message
};

}  // namespace mysql::net
