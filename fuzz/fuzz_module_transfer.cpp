// fuzz_module_transfer.cpp - sequences of 'G' headers and 'H' pieces of a module file
// transfer, with the clock moving between them, into a module directory of its own.
// Input: records of one selector byte, one length byte and that many bytes.
#include <stdio.h>

#include "agent/agent.h"
#include "agent_fuzz_dir.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    agentfuzz::moduleDir();
    uint32_t now = 5000;
    plat::setFakeTick(true, now);
    size_t at = 0;
    while (at + 2 <= size) {
        uint8_t selector = data[at], n = data[at + 1];
        at += 2;
        if (n > size - at) n = (uint8_t)(size - at);
        const uint8_t* p = data + at;
        at += n;
        switch (selector % 4) {
            case 0: {                                 // a header from the bytes
                char text[300];
                memcpy(text, p, n);
                text[n] = 0;
                cl_onTransferHeader(agentfuzz::link(), text);
                break;
            }
            case 1: {                                 // a well-formed header of a small file
                char text[80];
                snprintf(text, sizeof text, "%u %s w%c.htm", 1u + (n ? p[0] : 0) * 40u,
                         "0123456789ABCDEF0123456789ABCDEF", n > 1 ? 'a' + p[1] % 26 : 'a');
                cl_onTransferHeader(agentfuzz::link(), text);
                break;
            }
            case 2: cl_onTransferPiece(agentfuzz::link(), p, n); break;
            default: now += (uint32_t)(n ? p[0] : 1) * 100u; plat::setFakeTick(true, now); break;
        }
    }
    cl_discardTransfer();
    return 0;
}
