// hidden_text.cpp - the scrambled texts and the one buffer they are assembled into.
#include "common/hidden_text.h"

namespace hidden {

static volatile uint8_t g_keys[4] = {kKeys[0], kKeys[1], kKeys[2], kKeys[3]};
static char g_buffer[1024];
int32_t g_length = 0;

const char* assemble(const uint8_t* bytes, size_t n) {
    if (n > sizeof g_buffer) n = sizeof g_buffer;
    // XOR undoes itself, so the key index and position constant must match scramble() exactly;
    // changing one side alone garbles the text.
    for (size_t i = 0; i < n; ++i)
        g_buffer[i] = (char)(bytes[i] ^ g_keys[i % 4] ^ positionConstant(i));
    // Matters only when a text was cut to the buffer size and lost its own NUL.
    g_buffer[sizeof g_buffer - 1] = 0;
    // n includes the scrambled NUL: "abc" arrives as 4 bytes and gives 3.
    g_length = n > 0 ? (int32_t)(n - 1) : 0;
    return g_buffer;
}

}  // namespace hidden

// The constexpr local forces scramble() to run during compilation, leaving only the XOR for run
// time.
#define RG_HIDDEN(name, text)                                          \
    const char* hid_##name() {                                         \
        static constexpr auto s = hidden::scramble(text);              \
        return hidden::assemble(s.bytes, sizeof s.bytes);              \
    }
#include "common/hidden_texts.def"
#undef RG_HIDDEN
