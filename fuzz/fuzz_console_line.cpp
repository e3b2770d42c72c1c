// fuzz_console_line.cpp - arbitrary console input through the tokenizer, name completion and
// the dispatcher. The input is split at line feeds; each line goes to the dispatcher in a
// buffer of exactly its received length, as the event queue hands it over.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "command_fuzz_host.h"
#include "commands/completion.h"
#include "commands/dispatcher.h"
#include "common/tokenizer.h"

// Both tokenizer modes on the text: every token lies inside it, and cut mode gives the text
// back byte for byte.
static void checkTokenizer(const std::vector<char>& text) {
    std::vector<char> t(text);
    const char* begin = t.data();
    const char* end = begin + t.size();
    for (bool cut : {false, true}) {
        ArgList a;
        a.Tokenize(t.data(), cut);
        if (a.count < 0 || a.count > ARG_MAX_TOKENS) abort();
        for (int32_t i = 0; i < a.count; ++i) {
            const char* s = a.Token(i);
            if (s < begin || s + a.TokenLength(i) >= end) abort();
            if (cut && strlen(s) != (size_t)a.TokenLength(i)) abort();
        }
        if (a.Token(-1)[0] || a.Token(ARG_MAX_TOKENS)[0] || a.TokenLength(a.count)) abort();
        a.TokenEquals(0, "rg_Ver");
        cl_readDigits(a.Token(1));
        a.Release();
        if (memcmp(t.data(), text.data(), t.size()) != 0) abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    HostLink* link = fuzzhost::reset();
    std::vector<char> whole(data, data + size);
    whole.push_back(0);
    checkTokenizer(whole);

    std::vector<uint8_t> bytes(data, data + size);
    fuzzhost::avoidLookups(bytes.data(), bytes.size());
    size_t pos = 0;
    while (pos <= bytes.size()) {
        size_t stop = pos;
        while (stop < bytes.size() && bytes[stop] != '\n') ++stop;
        std::vector<char> line(bytes.begin() + (long)pos, bytes.begin() + (long)stop);
        line.push_back(0);
        std::vector<char> completion(line);
        size_t spare = size > 0 ? data[0] % 24 : 0;
        completion.resize(strnlen(completion.data(), completion.size()) + 1 + spare, 0);
        cl_completeName(link, completion.data(), (int32_t)completion.size());
        cl_dispatchLine(link, (int32_t)line.size(), line.data(), 0);
        pos = stop + 1;
    }
    return 0;
}
