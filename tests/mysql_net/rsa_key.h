/*
 * Generates a 2048-bit RSA key pair, hands out its public half as PEM text and decrypts
 * OAEP-padded ciphertext with the private half. The key is owned by a unique_ptr freed with
 * EVP_PKEY_free, while each call creates and frees its own BIO or decryption context.
 */
#pragma once
// A fresh 2048-bit RSA key for the tests that play the server's side of
// caching_sha2_password's full authentication.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace mysql_net_test {

class RsaKey {
public:
    // EVP_RSA_gen yields null on failure, so throwing here means a constructed RsaKey always holds
    // a key.
    RsaKey() : key_(EVP_RSA_gen(2048), &EVP_PKEY_free) {
        if (!key_) throw std::runtime_error("RSA key generation failed");
    }

    std::string publicPem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key_.get());
        char* data = nullptr;
        // The returned length is the PEM's size and data points into memory the BIO owns, so the
        // string copies it before the BIO is freed on return.
        const long length = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(length));
    }

    // Decrypts with OAEP padding (SHA-1), as the server does.
    std::string decrypt(const std::string& cipher) const {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key_.get(), nullptr),
                                                                            &EVP_PKEY_CTX_free);
        const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
        std::size_t length = 0;
        // With a null output buffer this first EVP_PKEY_decrypt only reports an upper bound on the
        // plaintext size; any failing step yields the marker text rather than an exception.
        if (EVP_PKEY_decrypt_init(context.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
            EVP_PKEY_decrypt(context.get(), nullptr, &length, in, cipher.size()) != 1)
            return "<cannot decrypt>";
        std::string plain(length, '\0');
        if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in,
                             cipher.size()) != 1)
            return "<cannot decrypt>";
        // The second call sets length to the real plaintext size, shorter than the bound because
        // of the padding, so the string is trimmed to it.
        plain.resize(length);
        return plain;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace mysql_net_test
