#pragma once
// MariaDB's ed25519 authentication: the client signs the server's 32-byte nonce
// with an Ed25519 key derived from the password, and the server checks the
// signature with the public key it stores for the account.
// The derivation is RFC 8032's with the password, of any length, in place of the
// 32-byte seed: the SHA-512 of the password gives the secret scalar (its first
// half, clamped) and the nonce prefix (its second half). Since a password is no
// seed, the signature is built from libsodium's scalar and point operations.
#include <string>
#include <string_view>

namespace mysql::net {

inline constexpr std::size_t kEd25519NonceSize = 32;

// The 64-byte signature (R, S) of message under the password's key.
std::string ed25519Signature(std::string_view password, std::string_view message);

// The 32-byte public key of the password's key.
std::string ed25519PublicKey(std::string_view password);

}  // namespace mysql::net
