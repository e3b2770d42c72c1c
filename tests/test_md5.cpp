// test_md5.cpp - MD5 against the RFC 1321 vectors and md5sum, the seeded and explicit
// starting states, piecewise feeding, the hex text and the digest service the host gets.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "ravelgarde/protocol.h"
#include "common/md5.h"

namespace {

std::string hexOf(const uint8_t digest[16]) {
    char text[33];
    cl_digestToHex(digest, text);
    return text;
}

std::string digestHex(const std::string& message, uint32_t seed = 0) {
    uint8_t d[16];
    cl_md5Digest(message.data(), (int32_t)message.size(), seed, d);
    return hexOf(d);
}

// Bytes that differ from position to position, so a misplaced word or byte shows.
std::string pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = (char)((i * 37 + 11) & 255);
    return s;
}

struct Vector {
    std::string message;
    const char* hex;
};

const std::vector<Vector>& rfcVectors() {
    static const std::vector<Vector> v = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    return v;
}

}  // namespace

TEST(Md5, RfcVectors) {
    for (const Vector& v : rfcVectors()) EXPECT_EQ(digestHex(v.message), v.hex) << v.message;
}

// Lengths around the point where the padding no longer fits the last block (values from md5sum).
TEST(Md5, PaddingBoundaries) {
    const struct { size_t length; const char* hex; } cases[] = {
        {55, "D872AA0473A24DA995CE4AC518ADE767"},
        {56, "E23567645846677C205DE80F9779081B"},
        {63, "4775B66278A8FC132FF80923378216CD"},
        {64, "71E123B70C7AA64826FCFE472694CD1C"},
        {65, "5949948F26E35203661075214FAA3966"},
    };
    for (const auto& c : cases) EXPECT_EQ(digestHex(pattern(c.length)), c.hex) << c.length;
}

// Any split of a message into pieces, zero-length ones included, gives the one-call digest.
TEST(Md5, PiecesOfEverySizeGiveTheSameDigest) {
    const std::string message = pattern(300);
    const std::string whole = digestHex(message);
    const std::vector<std::vector<size_t>> splits = {
        {1},            // one byte at a time
        {0, 1, 0},      // zero-length pieces in between
        {3},
        {63},           // each piece crosses a block boundary
        {64},
        {65},
        {60, 8},        // a piece that completes a buffered block and starts the next
        {7, 130, 0},    // whole blocks taken while bytes are buffered
        {300},
    };
    for (const auto& sizes : splits) {
        Md5Context ctx;
        ctx.Reset(0);
        size_t at = 0;
        for (size_t i = 0; at < message.size(); ++i) {
            size_t n = std::min(sizes[i % sizes.size()], message.size() - at);
            ctx.Update(message.data() + at, n);
            at += n;
        }
        ctx.Update(message.data(), 0);
        ctx.Finish();
        EXPECT_EQ(hexOf(ctx.digest), whole) << "first piece size " << sizes[0];
    }
}

// Seed 1 moves each starting word by its multiplier; the value was checked against an
// independent MD5 model. ResetTo with the same words must agree.
TEST(Md5, SeededAndExplicitStart) {
    const char* kSeed1Abc = "EB5F8A825513FEFE6604E28A4E26CE34";
    EXPECT_EQ(digestHex("abc", 1), kSeed1Abc);

    Md5Context ctx;
    ctx.ResetTo(0x67452301u + RG_MD5_SEED_MUL_A, 0xEFCDAB89u + RG_MD5_SEED_MUL_B,
                0x98BADCFEu + RG_MD5_SEED_MUL_C, 0x10325476u + RG_MD5_SEED_MUL_D);
    ctx.Update("abc", 3);
    ctx.Finish();
    EXPECT_EQ(hexOf(ctx.digest), kSeed1Abc);

    ctx.ResetTo(0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u);   // the standard words
    ctx.Update("abc", 3);
    ctx.Finish();
    EXPECT_EQ(hexOf(ctx.digest), "900150983CD24FB0D6963F7D28E17F72");

    // The host passes seeds as signed numbers: -1 is seed 0xFFFFFFFF, and seed times each
    // multiplier wraps modulo 2^32 (value from the same independent model).
    EXPECT_STREQ(cl_keyedDigestText("abc", 3, -1), "7B1AE6702CD5A9D8261AAA17954C929D");

    // Reset after a finished computation starts over.
    ctx.Reset(1);
    ctx.Update("abc", 3);
    ctx.Finish();
    EXPECT_EQ(hexOf(ctx.digest), kSeed1Abc);
}

TEST(Md5, HexTextIsUpperCaseHighNibbleFirst) {
    const uint8_t digest[16] = {0x00, 0x01, 0x9A, 0xF0, 0x0F, 0xAB, 0xCD, 0xEF,
                                0x10, 0x23, 0x45, 0x67, 0x89, 0xFE, 0xDC, 0xFF};
    char text[34];
    memset(text, '#', sizeof text);
    cl_digestToHex(digest, text);
    EXPECT_EQ(std::string(text), "00019AF00FABCDEF1023456789FEDCFF");
    EXPECT_EQ(text[33], '#');   // nothing written past the NUL
}

TEST(Md5, KeyedDigestTextIsOneOverwrittenBuffer) {
    const char* first = cl_keyedDigestText("abc", 3, 0);
    EXPECT_EQ(std::string(first), "900150983CD24FB0D6963F7D28E17F72");
    const char* second = cl_keyedDigestText("abc", 3, 1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::string(first), "EB5F8A825513FEFE6604E28A4E26CE34");
    EXPECT_EQ(strlen(first), 32u);
    EXPECT_EQ(strspn(first, "0123456789ABCDEF"), 32u);
}

// Lengths from the host are not trusted: negative or with no bytes, the empty message.
TEST(Md5, BadLengthsDigestTheEmptyMessage) {
    const std::string empty = "D41D8CD98F00B204E9800998ECF8427E";
    EXPECT_EQ(std::string(cl_keyedDigestText("abc", -1, 0)), empty);
    EXPECT_EQ(std::string(cl_keyedDigestText("abc", INT32_MIN, 0)), empty);
    EXPECT_EQ(std::string(cl_keyedDigestText(nullptr, 16, 0)), empty);
}

using DigestService = FakeHost;

TEST_F(DigestService, StartUpHandsTheHostTheKeyedDigest) {
    EXPECT_EQ(link.digestService, nullptr);
    startUp();
    ASSERT_NE(link.digestService, nullptr);
    EXPECT_STREQ(link.digestService("abc", 3, 0), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_STREQ(link.digestService("abc", 3, 1), "EB5F8A825513FEFE6604E28A4E26CE34");
    EXPECT_STREQ(link.digestService("abc", -5, 7), cl_keyedDigestText("", 0, 7));
}
