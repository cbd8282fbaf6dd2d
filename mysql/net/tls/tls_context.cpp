/*
 * Builds an OpenSSL client context from TlsParams and sets up one connection's identity check.
 * makeClientContext applies the settings in a fixed order: a TLS 1.2 floor, the version list, the
 * ciphers (which read the maximum the version list left), the trusted CAs, the client certificate
 * and finally the verification mode. Each helper throws sslConnectionError naming the setting
 * OpenSSL refused. lastTlsError supplies OpenSSL's reason, taken from its error queue.
 * requireIdentity and isIpAddress work on one SSL connection made from such a context.
 */
#include "mysql/net/tls/tls_context.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <array>
#include <optional>
#include <string_view>

#include "mysql/net/client_errors.h"

namespace mysql::net {

namespace {

// Pairs a tls-version name with OpenSSL's protocol constant.
struct VersionName {
    std::string_view name;
    int version;
};
constexpr std::array<VersionName, 4> kVersions{{
    {"TLSv1.0", TLS1_VERSION}, {"TLSv1.1", TLS1_1_VERSION}, {"TLSv1.2", TLS1_2_VERSION}, {"TLSv1.3", TLS1_3_VERSION},
}};

// Exact, case-sensitive match against the four names, so "tlsv1.2" or "TLSv1" give nothing.
std::optional<int> versionNamed(std::string_view name) {
    for (const VersionName& entry : kVersions)
        if (entry.name == name) return entry.version;
    return std::nullopt;
}

// Strips only spaces and tabs from both ends, so "  TLSv1.3\t" becomes "TLSv1.3".
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "TLSv1.2,TLSv1.3": the lowest and highest version listed bound the handshake.
void limitVersions(SSL_CTX* context, const std::string& list) {
    // Zero means nothing has been listed yet; every OpenSSL version constant is nonzero.
    int lowest = 0;
    int highest = 0;
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = trimmed(rest.substr(0, comma));
        // The last entry has no comma after it, so the rest becomes empty and the loop ends.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        // Blank entries, such as the one inside ",," or after a trailing comma, are skipped.
        if (name.empty()) continue;
        const auto version = versionNamed(name);
        if (!version) throw sslConnectionError("unknown TLS version '" + std::string(name) + "' in tls-version");
        // Order in the list does not matter: "TLSv1.3, TLSv1.2" gives lowest TLS 1.2 and highest
        // TLS 1.3.
        if (lowest == 0 || *version < lowest) lowest = *version;
        if (*version > highest) highest = *version;
    }
    // A list of only blanks sets nothing, leaving the TLS 1.2 floor set by makeClientContext.
    if (lowest == 0) return;
    if (!SSL_CTX_set_min_proto_version(context, lowest) || !SSL_CTX_set_max_proto_version(context, highest))
        throw sslConnectionError("TLS version '" + list + "' cannot be used: " + lastTlsError());
}

// TLS 1.3 suites ("TLS_AES_256_GCM_SHA384") and older ciphers ("ECDHE-RSA-AES256-GCM-SHA384")
// are set apart in OpenSSL; a list of older ciphers alone also keeps TLS 1.3 out,
// since its suites would otherwise be negotiated instead of the ciphers asked for.
void limitCiphers(SSL_CTX* context, const std::string& ciphers) {
    // A list starting with "TLS_" is taken wholly as TLS 1.3 suites; only its first entry decides
    // which call is used.
    if (ciphers.rfind("TLS_", 0) == 0) {
        if (!SSL_CTX_set_ciphersuites(context, ciphers.c_str()))
            throw sslConnectionError("ssl-cipher '" + ciphers + "' cannot be used: " + lastTlsError());
        return;
    }
    if (!SSL_CTX_set_cipher_list(context, ciphers.c_str()))
        throw sslConnectionError("ssl-cipher '" + ciphers + "' cannot be used: " + lastTlsError());
    // A maximum of 0 means no upper bound, so TLS 1.3 would still be possible. A maximum already
    // at or below TLS 1.2 from tls-version is kept.
    if (SSL_CTX_get_max_proto_version(context) == 0 || SSL_CTX_get_max_proto_version(context) > TLS1_2_VERSION)
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
}

void loadClientCertificate(SSL_CTX* context, const TlsParams& params) {
    // No certificate and no key means the client presents none.
    if (params.cert.empty() && params.key.empty()) return;
    if (params.cert.empty()) throw sslConnectionError("ssl-key is set without ssl-cert");
    // Without ssl-key the private key is read from the certificate file, which must then hold both
    // in PEM.
    const std::string& key = params.key.empty() ? params.cert : params.key;
    if (SSL_CTX_use_certificate_chain_file(context, params.cert.c_str()) != 1)
        throw sslConnectionError("ssl-cert '" + params.cert + "' cannot be used: " + lastTlsError());
    if (SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw sslConnectionError("ssl-key '" + key + "' cannot be used: " + lastTlsError());
    // Catches a key that loads but belongs to another certificate, before any handshake.
    if (SSL_CTX_check_private_key(context) != 1)
        throw sslConnectionError("ssl-key '" + key + "' does not match ssl-cert '" + params.cert + "'");
}

// The trusted CAs: those named, else the system's. Loaded whatever the mode, so
// that a file named but missing is an error even when nothing is verified.
void loadTrustedCas(SSL_CTX* context, const TlsParams& params) {
    // With nothing named, the system's CAs are loaded only when the certificate will be verified.
    if (params.ca.empty() && params.caPath.empty()) {
        if (params.mode >= SslMode::VerifyCa) SSL_CTX_set_default_verify_paths(context);
        return;
    }
    // OpenSSL takes a null for a location not given; both may be given together.
    const char* file = params.ca.empty() ? nullptr : params.ca.c_str();
    const char* directory = params.caPath.empty() ? nullptr : params.caPath.c_str();
    if (SSL_CTX_load_verify_locations(context, file, directory) != 1)
        throw sslConnectionError("ssl-ca '" + params.ca + params.caPath + "' cannot be used: " + lastTlsError());
}

}  // namespace

std::string lastTlsError() {
    // ERR_get_error takes the earliest queued error. The rest of the queue is cleared so it cannot
    // show up in a later message.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    const char* reason = ERR_reason_error_string(code);
    // Codes without a reason string are shown by number.
    return reason ? reason : "error " + std::to_string(code);
}

SslContext makeClientContext(const TlsParams& params) {
    // Drops errors left by earlier OpenSSL calls so lastTlsError reports this context's own.
    ERR_clear_error();
    SslContext context(SSL_CTX_new(TLS_client_method()));
    if (!context) throw sslConnectionError(lastTlsError());
    // Set before limitVersions so a tls-version list can still lower or raise it; without such a
    // list, TLS 1.0 and 1.1 stay refused.
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    if (!params.tlsVersion.empty()) limitVersions(context.get(), params.tlsVersion);
    // Runs after limitVersions because limitCiphers reads the maximum it set: "TLSv1.2,TLSv1.3"
    // with cipher "ECDHE-RSA-AES256-GCM-SHA384" ends at TLS 1.2 only.
    if (!params.cipher.empty()) limitCiphers(context.get(), params.cipher);
    loadTrustedCas(context.get(), params);
    loadClientCertificate(context.get(), params);
    // Below VerifyCa the handshake accepts any certificate; CAs were still loaded above, so a bad
    // path fails early.
    SSL_CTX_set_verify(context.get(), params.mode >= SslMode::VerifyCa ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    return context;
}

bool isIpAddress(const std::string& host) {
    // An in6_addr is large enough for either family's result.
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

void requireIdentity(SSL* connection, const std::string& host) {
    X509_VERIFY_PARAM* check = SSL_get0_param(connection);
    // A wildcard may only stand for a whole leftmost label: "*.example.com" can match,
    // "db*.example.com" cannot.
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Set on this connection's own parameters, so the check runs during its handshake. An address
    // is compared with the certificate's IP entries, a name with its DNS names.
    const int set = isIpAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str())
                              : X509_VERIFY_PARAM_set1_host(check, host.c_str(), host.size());
    if (set != 1) throw sslConnectionError("the server's name '" + host + "' cannot be checked: " + lastTlsError());
}

}  // namespace mysql::net
