/*
 * Computes the password proofs for the two hash-based login plugins, and the SHA-1 and SHA-256
 * helpers, all through one OpenSSL EVP routine that hashes one or two pieces in turn. Each proof
 * hashes the password, then hashes that hash. It digests the double hash together with the server
 * nonce and XORs the result into the single hash. The intermediate hashes are wiped before the
 * proof is returned.
 */
#include "mysql/net/auth/scramble.h"

#include <openssl/evp.h>

#include <memory>

#include "rtl/exception.h"
#include "rtl/secret.h"

namespace mysql::net {

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Feeding first and then second gives the digest of their concatenation, so callers pass nonce and
// hash apart without joining them. An empty second adds nothing. A failed context allocation or
// any failed OpenSSL step throws, and unique_ptr frees the context on every path.
std::string digest(const EVP_MD* algorithm, std::string_view first, std::string_view second = {}) {
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), first.data(), first.size()) != 1 ||
        EVP_DigestUpdate(context.get(), second.data(), second.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), out, &length) != 1)
        throw rtl::Exception("OpenSSL digest failed");
    // length is the algorithm's output size: 20 bytes for SHA-1, 32 for SHA-256.
    return std::string(reinterpret_cast<const char*>(out), length);
}

// Only the overlapping bytes are XORed; bytes of left past right's end are kept unchanged.
std::string xorBytes(std::string left, std::string_view right) {
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i)
        left[i] = static_cast<char>(left[i] ^ right[i]);
    return left;
}

}  // namespace

std::string sha1(std::string_view data) { return digest(EVP_sha1(), data); }
std::string sha256(std::string_view data) { return digest(EVP_sha256(), data); }

std::string nativePasswordScramble(std::string_view password, std::string_view nonce) {
    if (password.empty()) return {};
    std::string stage1 = sha1(password);
    std::string stage2 = sha1(stage1);
    // Native digests the nonce first and the double hash second; caching_sha2 below uses the
    // opposite order.
    std::string proof = xorBytes(stage1, digest(EVP_sha1(), nonce, stage2));
    rtl::zeroSecret(stage1);  // as good as the password for this plugin
    rtl::zeroSecret(stage2);
    return proof;
}

std::string cachingSha2Scramble(std::string_view password, std::string_view nonce) {
    if (password.empty()) return {};
    std::string stage1 = sha256(password);
    std::string stage2 = sha256(stage1);
    std::string proof = xorBytes(stage1, digest(EVP_sha256(), stage2, nonce));
    rtl::zeroSecret(stage1);
    rtl::zeroSecret(stage2);
    return proof;
}

}  // namespace mysql::net
