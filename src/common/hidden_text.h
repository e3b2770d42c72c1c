// hidden_text.h - texts kept out of the module's plain data.
//
// Each text is scrambled at compile time: byte i is XORed with one of four module-wide key
// bytes and with a constant that belongs to position i. At run time hid_Name() writes the
// plain text into one shared buffer and returns it; the next hid_ call overwrites it, so a
// caller uses the text at once. The key bytes are read through a volatile array, which keeps
// the compiler from folding the plain text back into the binary.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ravelgarde/protocol.h"

namespace hidden {

constexpr uint8_t kKeys[4] = {0x5C, 0xA3, 0x17, 0xE9};
constexpr uint8_t positionConstant(size_t i) { return (uint8_t)(i * 0x3B + 0xA7); }

template <size_t N> struct Scrambled { uint8_t bytes[N]; };

template <size_t N> constexpr Scrambled<N> scramble(const char (&text)[N]) {
    Scrambled<N> s{};
    for (size_t i = 0; i < N; ++i)
        s.bytes[i] = (uint8_t)((uint8_t)text[i] ^ kKeys[i % 4] ^ positionConstant(i));
    return s;
}

const char* assemble(const uint8_t* bytes, size_t n);   // into the shared buffer
extern int32_t g_length;                                 // length of the last assembled text

}  // namespace hidden

#define RG_HIDDEN(name, text) const char* hid_##name();
#include "common/hidden_texts.def"
#undef RG_HIDDEN
