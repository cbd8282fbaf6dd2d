/*
 * Derives an Ed25519 public key from a password and signs a message with it, built step by step
 * from libsodium's hashing, scalar and point operations. expand turns the password into the secret
 * scalar, the nonce prefix and the public key. ed25519PublicKey returns only that key, while
 * ed25519Signature adds the nonce scalar r, the challenge scalar k and S = r + k·a. Both public
 * calls initialise libsodium through expand.
 */
#include "mysql/net/auth/ed25519.h"

#include <sodium.h>

#include <array>
#include <cstring>

#include "rtl/exception.h"

namespace mysql::net {

namespace {

using Scalar = std::array<unsigned char, crypto_core_ed25519_SCALARBYTES>;
using Point = std::array<unsigned char, crypto_core_ed25519_BYTES>;
using Digest = std::array<unsigned char, crypto_hash_sha512_BYTES>;

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

void initialiseSodium() {
    // sodium_init runs once and its result is cached, so a failure throws on every later call too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw rtl::Exception("libsodium cannot be initialised");
}

Digest sha512(std::initializer_list<std::string_view> parts) {
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    for (std::string_view part : parts) crypto_hash_sha512_update(&state, bytes(part), part.size());
    Digest digest;
    crypto_hash_sha512_final(&state, digest.data());
    return digest;
}

// A 64-byte number modulo the group order.
Scalar reduced(const Digest& wide) {
    Digest copy = wide;
    Scalar out;
    // Reduces the 64-byte hash modulo the group order to a 32-byte scalar.
    crypto_core_ed25519_scalar_reduce(out.data(), copy.data());
    return out;
}

Point timesBase(const Scalar& scalar) {
    Point point;
    // The noclamp form multiplies by the scalar as given, which is already clamped and reduced; a
    // nonzero return is thrown.
    if (crypto_scalarmult_ed25519_base_noclamp(point.data(), scalar.data()) != 0)
        throw rtl::Exception("ed25519: degenerate scalar");
    return point;
}

std::string_view view(const auto& array) { return {reinterpret_cast<const char*>(array.data()), array.size()}; }

struct ExpandedKey {
    Scalar secret;  // the clamped first half of SHA-512(password), reduced
    Digest hash;    // SHA-512(password); its second half prefixes the nonce
    Point publicKey;
};

ExpandedKey expand(std::string_view password) {
    initialiseSodium();
    ExpandedKey key;
    key.hash = sha512({password});
    Digest clamped{};
    // Only the first half is copied. The upper 32 bytes stay zero, so reducing the 64-byte buffer
    // reduces the clamped 32-byte number.
    std::memcpy(clamped.data(), key.hash.data(), 32);
    // Clamping clears the low three bits, clears the top bit and sets the bit below it.
    clamped[0] &= 248;
    clamped[31] &= 127;
    clamped[31] |= 64;
    key.secret = reduced(clamped);
    key.publicKey = timesBase(key.secret);
    return key;
}

}  // namespace

std::string ed25519PublicKey(std::string_view password) { return std::string(view(expand(password).publicKey)); }

std::string ed25519Signature(std::string_view password, std::string_view message) {
    ExpandedKey key = expand(password);
    const std::string_view prefix = view(key.hash).substr(32);
    // r = SHA-512(prefix || message) modulo the group order, and R = r times the base point.
    const Scalar r = reduced(sha512({prefix, message}));
    const Point R = timesBase(r);
    // k = SHA-512(R || public key || message); S = r + k·secret, all modulo the group order.
    const Scalar k = reduced(sha512({view(R), view(key.publicKey), message}));
    Scalar ka;
    Scalar s;
    crypto_core_ed25519_scalar_mul(ka.data(), k.data(), key.secret.data());
    crypto_core_ed25519_scalar_add(s.data(), r.data(), ka.data());
    // The hash and the secret are zeroed before return. The result is R then S, 32 + 32 bytes.
    sodium_memzero(key.hash.data(), key.hash.size());
    sodium_memzero(key.secret.data(), key.secret.size());
    return std::string(view(R)) + std::string(view(s));
}

}  // namespace mysql::net
