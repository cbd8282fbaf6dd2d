#pragma once
// The password proofs the two supported plugins send in place of the password.
// Both mix the password's hash with the server's nonce, so a captured proof is
// useless for another login.
#include <string>
#include <string_view>

namespace mysql::net {

// mysql_native_password: SHA1(password) XOR SHA1(nonce + SHA1(SHA1(password))).
// An empty password is sent as an empty proof.
std::string nativePasswordScramble(std::string_view password, std::string_view nonce);

// caching_sha2_password (fast path):
// SHA256(password) XOR SHA256(SHA256(SHA256(password)) + nonce).
std::string cachingSha2Scramble(std::string_view password, std::string_view nonce);

// Digests through OpenSSL's EVP interface.
std::string sha1(std::string_view data);
std::string sha256(std::string_view data);

}  // namespace mysql::net
