// fuzz_security_transfer.cpp - sequences of 'C' bodies with periodic steps between them.
//
// Input: records of [1-byte control][2-byte big-endian length][body]. Bit 0 of the control
// asks for a periodic step after the body, bit 1 moves the clock 70 s on, and a control of
// 0xFF turns the record into a well-formed transfer built with peer/ (the body is the file:
// its first byte chooses a name, bit 0 of the second packs it) whose pieces come in the
// order the following bytes give, so that the digest, unpacking and storing paths are reached.
// The ClientToken is fixed.
//
// Checked: the master table stays within its bounds; every open transfer keeps its fields
// consistent; nothing is written outside the module directory, and nothing but files in it.
#include <vector>

#include "peer/master_server.h"
#include "platform/platform.h"
#include "security_fuzz_dir.h"

static uint32_t g_tick = 1000000;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdir::setUp();
    cl_copyText(g_core.clientToken, sizeof g_core.clientToken, "k3y!T0ken#");
    return 0;
}

static void feed(const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> body(packet.begin() + 4, packet.end());   // after "RG_C"
    cl_handleTransferPacket(&fuzzdir::link(), body.data(), (int32_t)body.size());
}

static void step() {
    plat::setFakeTick(true, g_tick);
    cl_processSecurityTransfers(&fuzzdir::link(), g_tick);
}

static void checkTransfers() {
    for (int32_t i = 0; i < g_master.transfers.count; ++i) {
        const SecurityTransfer* t = g_master.transfers.Get<SecurityTransfer>(i);
        fuzzdir::check(strnlen(t->name, sizeof t->name) < sizeof t->name, "name terminated");
        if (t->id == 0) continue;
        fuzzdir::check(t->sentSize > 0 && t->sentSize <= TRANSFER_SIZE_LIMIT, "sent size");
        fuzzdir::check(t->unpackedSize <= TRANSFER_SIZE_LIMIT, "unpacked size");
        fuzzdir::check(t->pieceCount == (t->sentSize + 1023) / 1024, "piece count");
        fuzzdir::check(t->state == -1 || t->state == 1, "state");
    }
}

static void wellFormed(const uint8_t* p, size_t n) {
    static const char* const kNames[] = {"notes.txt", "maps\\a.txt", "rgcl.db", "x.tmp",
                                         "..\\up.txt", "evil.cfg", "dll\\x.dll", "nodir\\x"};
    if (n < 2) return;
    std::string name = kNames[p[0] % 8];
    bool pack = p[1] & 1;
    rgpeer::Bytes file(p + 2, p + n);
    static uint32_t id = 0x10000;
    std::vector<rgpeer::Bytes> packets =
        rgpeer::transferPackets(++id, name, file, pack, g_core.clientToken);
    feed(packets[0]);
    // Pieces in an order drawn from the file's own bytes; one may come twice.
    for (size_t i = 1; i < packets.size(); ++i) {
        size_t k = 1 + (i * 7 + (file.empty() ? 0 : file[i % file.size()])) % (packets.size() - 1);
        feed(packets[i % 5 == 4 ? k : i]);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    fuzzdir::resetTable();
    size_t at = 0;
    while (at + 3 <= size) {
        uint8_t control = data[at];
        size_t n = (size_t)data[at + 1] << 8 | data[at + 2];
        at += 3;
        if (n > size - at) n = size - at;
        if (control == 0xFF) {
            wellFormed(data + at, n);
            for (int i = 0; i < 8; ++i) step();
        } else {
            std::vector<uint8_t> body(data + at, data + at + n);
            cl_handleTransferPacket(&fuzzdir::link(), body.data(), (int32_t)body.size());
            if (control & 2) g_tick += 70000;
            if (control & 1) step();
        }
        at += n;
        checkTransfers();
    }
    for (int i = 0; i < 4; ++i) step();
    fuzzdir::checkTable();
    cl_releaseSecurityTransfers();
    fuzzdir::checkAndClean();
    return 0;
}
