#pragma once
// caching_sha2_password's full authentication over a connection without TLS: the
// password (with its terminating NUL), XORed with the nonce repeated, encrypted
// with the server's RSA public key using OAEP padding (SHA-1, MGF1 with SHA-1).
#include <string>
#include <string_view>

namespace mysql::net {

// Throws EMyError (plugin reported error) when the key cannot be read or used.
std::string rsaEncryptPassword(std::string_view publicKeyPem, std::string_view password,
                               std::string_view nonce);

// The PEM text of a key file; throws EMyError when it cannot be read.
std::string readPublicKeyFile(const std::string& path);

}  // namespace mysql::net
