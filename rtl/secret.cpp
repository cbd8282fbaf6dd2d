#include "rtl/secret.h"

#include <openssl/crypto.h>
#include <sys/prctl.h>

namespace rtl {

void zeroSecret(char* bytes, std::size_t size) noexcept {
    if (size > 0) OPENSSL_cleanse(bytes, size);
}

void zeroSecret(std::string& secret) noexcept {
    // The buffer's capacity, not only what it holds now: a shorter secret may have
    // stood there before.
    secret.resize(secret.capacity());
    zeroSecret(secret.data(), secret.size());
    secret.clear();
}

void holdingSecret() noexcept { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

}  // namespace rtl
