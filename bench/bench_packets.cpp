// bench_packets.cpp - the cost of framing and sealing a full 1100-byte payload as every
// outgoing packet pays it, and of opening a sealed server packet, beside a plain copy of the
// same bytes as the floor any framing pays.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "common/text.h"
#include "core/core.h"
#include "peer/peer.h"
#include "protocol/packet_encoding.h"

namespace {

intptr_t RG_CDECL sendNowhere(int32_t length, const void* bytes) {
    benchmark::DoNotOptimize(bytes);
    return length;
}

std::vector<uint8_t> fullPayload() {
    std::vector<uint8_t> p(RG_MAX_PAYLOAD);
    for (size_t i = 0; i < p.size(); ++i) p[i] = (uint8_t)(i * 131 + 7);
    p[0] = 'H';
    return p;
}

void useKey(const char* key) { cl_copyText(g_core.sessionKey, sizeof g_core.sessionKey, key); }

const char kKey[] = "0123456789abcdefghijklmnopqrstuv";   // the longest key, 32 characters

void BM_SendSealed(benchmark::State& state) {
    HostLink link{};
    link.sendToServer = sendNowhere;
    useKey(kKey);
    std::vector<uint8_t> p = fullPayload();
    for (auto _ : state) {
        g_core.sendsThisRound = 0;
        benchmark::DoNotOptimize(cl_sendServerPacket(&link, p.data(), (int32_t)p.size()));
    }
    useKey("");
    state.SetBytesProcessed(state.iterations() * (int64_t)p.size());
}
BENCHMARK(BM_SendSealed);

void BM_SendPlain(benchmark::State& state) {
    HostLink link{};
    link.sendToServer = sendNowhere;
    useKey("");
    std::vector<uint8_t> p = fullPayload();
    for (auto _ : state) {
        g_core.sendsThisRound = 0;
        benchmark::DoNotOptimize(cl_sendServerPacket(&link, p.data(), (int32_t)p.size()));
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)p.size());
}
BENCHMARK(BM_SendPlain);

void BM_Unseal(benchmark::State& state) {
    useKey(kKey);
    const std::vector<uint8_t> body = rgpeer::sealBody(kKey, fullPayload());
    std::vector<uint8_t> work = body;
    for (auto _ : state) {
        // The bytes are unscrambled in place; unsealing the result again fails and puts
        // them back, so alternate between a genuine and a restored copy.
        memcpy(work.data(), body.data(), body.size());
        benchmark::DoNotOptimize(cl_unsealPayload(work.data(), (int32_t)work.size()));
    }
    useKey("");
    state.SetBytesProcessed(state.iterations() * (int64_t)RG_MAX_PAYLOAD);
}
BENCHMARK(BM_Unseal);

// The floor: zeroing the frame buffer and copying the payload into it.
void BM_CopyFloor(benchmark::State& state) {
    std::vector<uint8_t> p = fullPayload();
    uint8_t frame[RG_FRAME_BUFFER];
    for (auto _ : state) {
        memset(frame, 0, sizeof frame);
        memcpy(frame + RG_SEALED_HEADER, p.data(), p.size());
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)p.size());
}
BENCHMARK(BM_CopyFloor);

}  // namespace
