/*
 * Encrypts a password with the server's RSA public key for caching_sha2_password, and reads such a
 * key from a file. The password and its NUL are first XORed with the repeated nonce. loadPublicKey
 * then parses the PEM key, and an OpenSSL EVP context encrypts with OAEP padding. Failures are
 * thrown as the plugin's own error through keyError.
 */
#include "mysql/net/auth/rsa_password.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "mysql/net/client_errors.h"
#include "mysql/net/wire/constants.h"
#include "rtl/secret.h"

namespace mysql::net {

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

EMyError keyError(std::string_view what) { return pluginReportedError(kCachingSha2Plugin, what); }

Key loadPublicKey(std::string_view pem) {
    // A read-only memory BIO over the PEM text. The unique_ptrs free the BIO, key and context on
    // every exit, including throws.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (!bio) throw keyError("out of memory reading the server's public key");
    Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key) throw keyError("the server's public key is not a valid PEM public key");
    return key;
}

}  // namespace

std::string rsaEncryptPassword(std::string_view publicKeyPem, std::string_view password,
                               std::string_view nonce) {
    // An empty nonce would make the modulo below divide by zero.
    if (nonce.empty()) throw keyError("the server sent no nonce");
    std::string plain(password);
    plain.push_back('\0');
    // Byte i is XORed with nonce byte i modulo the nonce size. A 3-byte password gives 4 bytes,
    // XORed with nonce bytes 0 to 3.
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(plain[i] ^ nonce[i % nonce.size()]);

    const Key key = loadPublicKey(publicKeyPem);
    KeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr), &EVP_PKEY_CTX_free);
    std::size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &length, in, plain.size()) != 1)
        throw keyError("the server's public key cannot encrypt the password");
    std::string encrypted(length, '\0');
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(encrypted.data()), &length, in,
                         plain.size()) != 1)
        throw keyError("the password is too long for the server's public key");
    // The second call may write fewer bytes than the first reported, so the string is cut to that
    // length.
    encrypted.resize(length);
    rtl::zeroSecret(plain);
    return encrypted;
}

std::string readPublicKeyFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw keyError("cannot read the public key file '" + path + "'");
    std::ostringstream text;
    // Reads the whole file in binary, unchanged.
    text << file.rdbuf();
    return text.str();
}

}  // namespace mysql::net
