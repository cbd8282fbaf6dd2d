/*
 * Runs TLS over another Stream by letting OpenSSL read from and write to two memory BIOs, then
 * moving their bytes through the wrapped stream. start builds the context and sets the identity
 * check and SNI. drive then loops SSL_connect against a deadline, sending what OpenSSL produced
 * before it waits for more input. After the handshake, sendSome and receiveSome never block:
 * encrypted output the socket cannot take waits in unsent_ and goes out ahead of any new record,
 * and each receive decrypts everything that has arrived. failure_ carries OpenSSL's reason from a
 * failed call into the handshake's error message.
 */
#include "mysql/net/tls/tls_stream.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <algorithm>

#include "mysql/net/client_errors.h"

namespace mysql::net {

namespace {

// Time left before the deadline, never negative, so a passed deadline gives the wrapped stream a
// zero wait.
std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline - std::chrono::steady_clock::now()));
}

}  // namespace

TlsStream::TlsStream(std::unique_ptr<Stream> plain, SslContext context)
    : plain_(std::move(plain)), context_(std::move(context)), ssl_(SSL_new(context_.get())) {
    // Thrown before the BIOs exist, so nothing is left to free.
    if (!ssl_) throw sslConnectionError(lastTlsError());
    incoming_ = BIO_new(BIO_s_mem());
    outgoing_ = BIO_new(BIO_s_mem());
    if (!incoming_ || !outgoing_) {
        // Until SSL_set_bio hands them over, the BIOs are freed here; BIO_free accepts null.
        BIO_free(incoming_);
        BIO_free(outgoing_);
        throw sslConnectionError(lastTlsError());
    }
    // An empty buffer means "wait for more", not the end of the stream.
    BIO_set_mem_eof_return(incoming_, -1);
    // From here ssl_ owns both BIOs and frees them with itself; the raw pointers are kept only to
    // reach their buffers.
    SSL_set_bio(ssl_.get(), incoming_, outgoing_);
}

std::unique_ptr<TlsStream> TlsStream::start(std::unique_ptr<Stream> plain, const TlsParams& params,
                                            const std::string& host, std::chrono::milliseconds timeout) {
    auto stream = std::make_unique<TlsStream>(std::move(plain), makeClientContext(params));
    SSL* ssl = stream->ssl_.get();
    // Only VerifyIdentity checks the name; VerifyCa checks the chain alone.
    if (params.mode == SslMode::VerifyIdentity) requireIdentity(ssl, host);
    // Server name indication carries host names only, so an address sends none.
    if (!isIpAddress(host)) SSL_set_tlsext_host_name(ssl, host.c_str());
    int result = 0;
    const IoStatus status = stream->drive([ssl] { return SSL_connect(ssl); }, result, deadlineAfter(timeout));
    if (status == IoStatus::Ok) return stream;
    if (status == IoStatus::TimedOut) throw sslConnectionError("no answer from the server during the TLS handshake");
    // A rejected certificate ends the handshake as an ordinary failure. Asking for the verify
    // result first reports its reason, such as an expired certificate, rather than OpenSSL's
    // generic handshake error.
    const long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK) throw sslConnectionError(X509_verify_cert_error_string(verified));
    // An empty failure_ means the peer sent close_notify or the socket ended.
    throw sslConnectionError(stream->failure_.empty() ? "the server closed the connection during the TLS handshake"
                                                      : stream->failure_);
}

// Sends close_notify when it can and closes the wrapped stream.
TlsStream::~TlsStream() { close(); }

template <typename Call>
IoStatus TlsStream::drive(Call call, int& result, Clock::time_point deadline) {
    // Clears stale errors so SSL_get_error and lastTlsError see only this call's.
    ERR_clear_error();
    while (true) {
        result = call();
        // A positive result means done; otherwise SSL_get_error classifies the result.
        const int error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_.get(), result);
        // Whatever the call produced goes out first: handshake messages, data, alerts.
        if (const IoStatus sent = sendProduced(deadline); sent != IoStatus::Ok) return sent;
        if (error == SSL_ERROR_NONE) return IoStatus::Ok;
        if (error == SSL_ERROR_WANT_READ) {
            // Waits for the server's next bytes within the deadline, then retries the same call.
            if (const IoStatus received = receiveMore(deadline); received != IoStatus::Ok) return received;
            continue;
        }
        // Any other error ends the call. A close_notify (ZERO_RETURN) leaves failure_ empty, so
        // start reports a closed connection.
        failure_ = error == SSL_ERROR_ZERO_RETURN ? "" : lastTlsError();
        return IoStatus::Closed;
    }
}

IoStatus TlsStream::sendProduced(Clock::time_point deadline) {
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's buffer without copying or consuming it.
    const long size = BIO_get_mem_data(outgoing_, &data);
    if (size <= 0) return IoStatus::Ok;
    // Waits until everything is written or the deadline passes; nothing is kept back here as it is
    // in flushProduced.
    const IoStatus status = plain_->writeAll(std::string_view(data, static_cast<std::size_t>(size)), leftUntil(deadline));
    // Empties the buffer whatever the outcome; a failed write ends the handshake through the
    // status drive returns.
    static_cast<void>(BIO_reset(outgoing_));
    return status;
}

IoStatus TlsStream::receiveMore(Clock::time_point deadline) {
    // One read of whatever the socket has, waiting at most the time left.
    ReadResult got = plain_->readSome(leftUntil(deadline));
    if (got.status != IoStatus::Ok) return got.status;
    // A memory BIO write that takes fewer than all the bytes counts as a closed stream.
    if (BIO_write(incoming_, got.bytes.data(), static_cast<int>(got.bytes.size())) != static_cast<int>(got.bytes.size()))
        return IoStatus::Closed;
    return IoStatus::Ok;
}

IoStatus TlsStream::flushProduced() {
    char* data = nullptr;
    const long size = BIO_get_mem_data(outgoing_, &data);
    // New output goes behind older unsent bytes, so records keep their order.
    if (size > 0) unsent_.append(data, static_cast<std::size_t>(size));
    static_cast<void>(BIO_reset(outgoing_));
    std::string_view pending(unsent_);
    // sendSome narrows pending to what the socket did not take, and the taken part is erased: with
    // 20 000 unsent and 12 000 taken, 8 000 remain.
    const IoStatus status = plain_->sendSome(pending);
    unsent_.erase(0, unsent_.size() - pending.size());
    return status;
}

IoStatus TlsStream::sendSome(std::string_view& bytes) {
    // One record at a time, and only once the last one has gone: what waits here
    // stays one record, however much the caller offers.
    constexpr std::size_t kRecord = 16 * 1024;
    SSL* ssl = ssl_.get();
    while (!bytes.empty()) {
        // Older output goes first; while any is left, no new record is made and the caller's bytes
        // stay in the view.
        if (const IoStatus status = flushProduced(); status != IoStatus::Ok) return status;
        // Returning Ok with bytes left tells the caller only part was taken. Of 40 KB offered, one
        // 16 KB record is made; if the socket takes only part of it, the rest waits in unsent_ and
        // 24 KB stay in bytes.
        if (!unsent_.empty()) return IoStatus::Ok;
        // At most 16 KB, the largest TLS record payload, so each SSL_write makes one record.
        const int piece = static_cast<int>(std::min(bytes.size(), kRecord));
        ERR_clear_error();
        const int written = SSL_write(ssl, bytes.data(), piece);
        if (written <= 0) {
            const int error = SSL_get_error(ssl, written);
            // The caller's bytes stay unconsumed and are offered again on a later call, after
            // whatever was produced has been flushed.
            if (error == SSL_ERROR_WANT_READ) return flushProduced();  // the peer speaks first
            failure_ = lastTlsError();
            return IoStatus::Closed;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // Pushes out the last record; its status reports whether the socket failed.
    return flushProduced();
}

IoStatus TlsStream::receiveSome(std::string& into) {
    // Its status is held until after decryption, so bytes that arrived with an error or a close
    // are still delivered.
    const IoStatus received = plain_->receiveSome(chunk_);
    if (!chunk_.empty()) {
        const int size = static_cast<int>(chunk_.size());
        const bool taken = BIO_write(incoming_, chunk_.data(), size) == size;
        chunk_.clear();
        if (!taken) return IoStatus::Closed;
    }
    // Every complete record is decrypted now: nothing waits inside OpenSSL for a
    // poll() that would not see it.
    constexpr int kPiece = 64 * 1024;
    // Resized on each call, but its allocation is kept between calls.
    piece_.resize(kPiece);
    SSL* ssl = ssl_.get();
    const std::size_t before = into.size();
    while (true) {
        ERR_clear_error();
        // Reads until OpenSSL runs out of complete records, so one call may append several.
        const int got = SSL_read(ssl, piece_.data(), kPiece);
        if (got > 0) {
            into.append(piece_.data(), static_cast<std::size_t>(got));
            continue;
        }
        const int error = SSL_get_error(ssl, got);
        // A read may produce bytes to send (an answer to a key update).
        if (const IoStatus sent = flushProduced(); sent != IoStatus::Ok) return sent;
        // Out of complete records: the rest of a partial record stays in incoming_ for the next
        // call.
        if (error == SSL_ERROR_WANT_READ) break;
        failure_ = error == SSL_ERROR_ZERO_RETURN ? "" : lastTlsError();
        // A close or error that follows some data still returns Ok, so the caller gets that data.
        return into.size() > before ? IoStatus::Ok : IoStatus::Closed;
    }
    // The socket's failure or end counts only when nothing was decrypted on this call.
    if (received != IoStatus::Ok && into.size() == before) return received;
    return IoStatus::Ok;
}

bool TlsStream::await(bool forRead, bool forWrite, Clock::time_point deadline) {
    // Waits on the socket alone; decrypted data is never held back, so the socket's readiness is
    // the stream's.
    return plain_->await(forRead, forWrite, deadline);
}

// A close_notify is sent when it can go at once; the peer learns of the end from
// the socket's closing either way.
void TlsStream::close() noexcept {
    // Only a finished handshake has a session to close, and only an open socket can carry the
    // alert.
    if (plain_->isOpen() && SSL_is_init_finished(ssl_.get())) {
        // With memory BIOs this only puts the close_notify into outgoing_; it does not wait for
        // the peer's.
        SSL_shutdown(ssl_.get());
        // Behind whatever record had not gone out yet, so the peer can read it.
        char* data = nullptr;
        const long size = BIO_get_mem_data(outgoing_, &data);
        if (size > 0) unsent_.append(data, static_cast<std::size_t>(size));
        static_cast<void>(BIO_reset(outgoing_));
        // Waits at most 100 ms, so closing stays bounded; a failure is ignored because the socket
        // is closed next either way.
        if (!unsent_.empty()) static_cast<void>(plain_->writeAll(unsent_, std::chrono::milliseconds(100)));
        unsent_.clear();
    }
    plain_->close();
}

}  // namespace mysql::net
