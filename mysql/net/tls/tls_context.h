#pragma once
// The OpenSSL client context for the TLS settings: CA file or directory, client
// certificate and key, ciphers, protocol versions, and how much of the server's
// certificate to check. Every setting given is honoured or refused, never dropped.
#include <memory>
#include <string>

#include <openssl/ssl.h>

#include "mysql/net/session.h"

namespace mysql::net {

struct SslContextDeleter {
    void operator()(SSL_CTX* context) const noexcept { SSL_CTX_free(context); }
};
using SslContext = std::unique_ptr<SSL_CTX, SslContextDeleter>;

// Throws EMyError 2026 naming the setting that cannot be used (a missing file, a
// key that does not match the certificate, an unknown cipher or version).
SslContext makeClientContext(const TlsParams& params);

// An IPv4 or IPv6 address rather than a name (no name indication is sent for one).
bool isIpAddress(const std::string& host);

// The host name or address the server's certificate must name (VerifyIdentity).
// Throws EMyError 2026 when OpenSSL refuses it.
void requireIdentity(SSL* connection, const std::string& host);

// The last OpenSSL error's reason, for a message; "unknown error" when none is queued.
std::string lastTlsError();

}  // namespace mysql::net
