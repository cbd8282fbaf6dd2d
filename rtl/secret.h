#pragma once
// A password in memory: its buffers are zeroed (OPENSSL_cleanse, which the compiler
// does not leave out) once nothing needs them, and a process that holds one is not
// dumpable, so that neither a core dump nor a ptrace by the same user gets it.
#include <string>

namespace rtl {

// Zeroes the whole of the string's buffer, then empties it.
void zeroSecret(std::string& secret) noexcept;
void zeroSecret(char* bytes, std::size_t size) noexcept;

// The process now holds a password: no core dump, no ptrace but by root, its /proc
// files root's. Stays so for the rest of the run (later logins may need it again).
void holdingSecret() noexcept;

}  // namespace rtl
