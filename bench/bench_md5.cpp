// bench_md5.cpp - our MD5 beside OpenSSL's on the same 1 MiB buffer, in the same run.
//
// Md5/Ours and Md5/OpenSsl report bytes per second each. Md5/Ratio times the two in turns
// within every iteration, so clock changes hit both alike, and reports the speed ratio
// ours / OpenSSL as the counter "ours_per_openssl".
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <stdint.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "common/md5.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;

const std::vector<uint8_t>& buffer() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kBufferSize);
        uint32_t x = 0x12345678;
        for (uint8_t& v : b) {   // xorshift: bytes without a pattern a compressor would see
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            v = (uint8_t)x;
        }
        return b;
    }();
    return bytes;
}

// OpenSSL's MD5 through EVP, with the algorithm fetched once and one reused context.
struct OpenSslMd5 {
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~OpenSslMd5() {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
    }
    bool Digest(const void* bytes, size_t n, uint8_t out[16]) {
        unsigned int len = 0;
        return md && ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
               EVP_DigestUpdate(ctx, bytes, n) == 1 && EVP_DigestFinal_ex(ctx, out, &len) == 1 &&
               len == 16;
    }
};

void oursDigest(uint8_t out[16]) {
    cl_md5Digest(buffer().data(), (int32_t)buffer().size(), 0, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
}

bool openSslDigest(OpenSslMd5& ossl, uint8_t out[16]) {
    bool ok = ossl.Digest(buffer().data(), buffer().size(), out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    return ok;
}

void BM_Md5Ours(benchmark::State& state) {
    uint8_t out[16];
    for (auto _ : state) oursDigest(out);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBufferSize);
}

void BM_Md5OpenSsl(benchmark::State& state) {
    OpenSslMd5 ossl;
    uint8_t out[16];
    for (auto _ : state)
        if (!openSslDigest(ossl, out)) {
            state.SkipWithError("OpenSSL MD5 unavailable");
            break;
        }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBufferSize);
}

void BM_Md5Ratio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    OpenSslMd5 ossl;
    uint8_t ours[16], theirs[16];
    if (!openSslDigest(ossl, theirs)) {
        state.SkipWithError("OpenSSL MD5 unavailable");
        return;
    }
    oursDigest(ours);
    if (memcmp(ours, theirs, 16) != 0) {
        state.SkipWithError("the two digests differ");
        return;
    }
    Clock::duration oursTime{}, theirTime{};
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        oursDigest(ours);
        Clock::time_point t1 = Clock::now();
        openSslDigest(ossl, theirs);
        Clock::time_point t2 = Clock::now();
        oursTime += t1 - t0;
        theirTime += t2 - t1;
    }
    const double mib = (double)state.iterations() * (double)kBufferSize / (1 << 20);
    const double oursSec = std::chrono::duration<double>(oursTime).count();
    const double theirSec = std::chrono::duration<double>(theirTime).count();
    state.counters["ours_MiB/s"] = mib / oursSec;
    state.counters["openssl_MiB/s"] = mib / theirSec;
    state.counters["ours_per_openssl"] = theirSec / oursSec;
}

}  // namespace

BENCHMARK(BM_Md5Ours)->Name("Md5/Ours/1MiB")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Md5OpenSsl)->Name("Md5/OpenSsl/1MiB")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Md5Ratio)->Name("Md5/Ratio/1MiB")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
