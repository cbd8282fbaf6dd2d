#include "tariffupdate/resource/tarifa2020.h"

#include <cstddef>

#ifndef TARIFA2020_SQL_PATH
#error "TARIFA2020_SQL_PATH must name the tariff list file"
#endif

// The assembler includes the file byte for byte, so the list needs no conversion step
// and no escaping, and a NUL or quote in it could never be mangled. The length is
// stored next to the bytes because the file carries no terminator.
asm(".pushsection .rodata.tarifa2020,\"a\",@progbits\n"
    ".globl tariff_tarifa2020_bytes\n"
    ".hidden tariff_tarifa2020_bytes\n"
    ".type tariff_tarifa2020_bytes, @object\n"
    "tariff_tarifa2020_bytes:\n"
    ".incbin \"" TARIFA2020_SQL_PATH "\"\n"
    "tariff_tarifa2020_end:\n"
    ".size tariff_tarifa2020_bytes, tariff_tarifa2020_end - tariff_tarifa2020_bytes\n"
    ".balign 8\n"
    ".globl tariff_tarifa2020_size\n"
    ".hidden tariff_tarifa2020_size\n"
    ".type tariff_tarifa2020_size, @object\n"
    "tariff_tarifa2020_size:\n"
    ".quad tariff_tarifa2020_end - tariff_tarifa2020_bytes\n"
    ".size tariff_tarifa2020_size, 8\n"
    ".popsection\n");

static_assert(sizeof(std::size_t) == 8, "the length is stored as a .quad");

extern "C" {
[[gnu::visibility("hidden")]] extern const char tariff_tarifa2020_bytes[];
[[gnu::visibility("hidden")]] extern const std::size_t tariff_tarifa2020_size;
}

namespace tariffupdate {

std::string_view tarifa2020Statement() {
    return {tariff_tarifa2020_bytes, tariff_tarifa2020_size};
}

}  // namespace tariffupdate
