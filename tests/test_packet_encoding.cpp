// Framing and sealing of packets, checked against the server side in peer/ and against a few
// fixed byte vectors that pin the wire format.
#include <gtest/gtest.h>

#include <string.h>

#include "core/core.h"
#include "peer/peer.h"
#include "protocol/packet_encoding.h"

namespace {

using rgpeer::Bytes;

// The module's encoding reads g_core of the statically linked sources; each test sets it.
struct Encoding : ::testing::Test {
    void SetUp() override {
        g_core.sessionKey[0] = 0;
        // Plain frames carry this number low byte first, so it appears in them as 0x44 0x33 0x22
        // 0x11.
        g_core.sessionNumber = 0x11223344;
    }
    void TearDown() override { g_core.sessionKey[0] = 0; }
    // strcpy checks no length, so the key and its terminator must fit g_core.sessionKey; the
    // longest key used here has 32 characters.
    void setKey(const char* key) { strcpy(g_core.sessionKey, key); }
    // A negative n stands for the payload's own size. The total that comes back counts the header
    // as well as the payload, so the returned vector is the whole frame.
    Bytes frame(const Bytes& payload, int32_t n = -1) {
        uint8_t out[RG_FRAME_BUFFER];
        int32_t total = cl_framePacket(out, payload.data(), n < 0 ? (int32_t)payload.size() : n);
        return Bytes(out, out + total);
    }
};

Bytes payloadOf(size_t n) {
    Bytes p(n);
    for (size_t i = 0; i < n; ++i) p[i] = (uint8_t)(i * 37 + 11);   // signed and unsigned bytes
    return p;
}

TEST(EncodingVectors, CheckValueAndSessionKeyArePinned) {
    const uint8_t abc[] = {'a', 'b', 'c', 0};
    const uint8_t high[] = {0xff, 0x80, 0x7f};
    EXPECT_EQ(cl_checkValue(abc, 4), 0xe04b48c1u);
    EXPECT_EQ(cl_checkValue(abc, 0), RG_CHECK_SEED);
    EXPECT_EQ(cl_checkValue(high, 3), 0x5e48e918u);   // bytes read as signed
    EXPECT_EQ(rgpeer::checkValue(high, 3), 0x5e48e918u);

    const int32_t numbers[4] = {1, 2, 3, 4};
    const uint8_t key[] = {0x52, 0x96, 0xa0, 0xe5, 0xeb, 0x3c, 0x3c, 0x76,
                           0xaf, 0x9c, 0xcd, 0x2d, 0x02, 0x6d, 0x0d, 0x61};
    std::string peerKey = rgpeer::deriveSessionKey("PlayerIdentity01", numbers);
    EXPECT_EQ(Bytes(peerKey.begin(), peerKey.end()), Bytes(key, key + sizeof key));
    const uint32_t un[4] = {1, 2, 3, 4};
    cl_deriveSessionKey("PlayerIdentity01", un);
    EXPECT_EQ(peerKey, std::string(g_core.sessionKey));

    const int32_t other[4] = {-5, 0x01020304, (int32_t)0xdeadbeef, 7};
    EXPECT_EQ(rgpeer::deriveSessionKey("abc", other), std::string("\x72\x32\x1a"));
    // A plain TEST has no TearDown, and cl_deriveSessionKey left a key in g_core that would
    // otherwise stay set for whatever runs next outside the fixture.
    g_core.sessionKey[0] = 0;
}

TEST_F(Encoding, SealedFrameIsPinned) {
    setKey("abc");
    // Marker, four check bytes, the length 4 with its high byte first, then the payload XORed with
    // the repeating key: 'Q' 0x51 ^ 'a' 0x61 = 0x30, 'h' ^ 'b' = 0x0a, 'i' ^ 'c' = 0x0a, and the
    // closing 0 meets 'a' again and shows it as 0x61.
    const Bytes expected = {'R', 'G', '_', 'E', 0xdc, 0x4b, 0x42, 0x75, 0x00, 0x04,
                            0x30, 0x0a, 0x0a, 0x61};
    EXPECT_EQ(frame({'Q', 'h', 'i', 0}), expected);
    EXPECT_EQ(rgpeer::sealedPacket("abc", {'Q', 'h', 'i', 0}), expected);
}

TEST_F(Encoding, PlainWithoutKeyAndForJ) {
    Bytes plain = frame({'Q', 'x', 0});
    EXPECT_EQ(plain, (Bytes{'R', 'G', '_', 'P', 0x44, 0x33, 0x22, 0x11, 'Q', 'x', 0}));
    // Once a key is set, the first payload byte decides: 'J' still goes out plain with the session
    // number, while 'Q' is sealed, 10 header bytes and 3 of payload making 13.
    setKey("k3y");
    Bytes j = frame({'J', 1, 2, 3, 4, 0});
    EXPECT_EQ(j, (Bytes{'R', 'G', '_', 'P', 0x44, 0x33, 0x22, 0x11, 'J', 1, 2, 3, 4, 0}));
    Bytes sealed = frame({'Q', 'x', 0});
    ASSERT_EQ(sealed.size(), 13u);
    EXPECT_EQ(sealed[3], 'E');
    Bytes empty = frame({}, 0);   // no first byte, so not 'J': sealed, length 0
    EXPECT_EQ(empty.size(), 10u);
    EXPECT_EQ(empty[3], 'E');
}

TEST_F(Encoding, ModuleSealsPeerOpensAndBack) {
    for (const char* key : {"", "k", "abc", "0123456789abcdef0123456789abcdef"}) {
        setKey(key);
        for (size_t n : {1u, 2u, 7u, 1099u, 1100u, 1101u, 4000u}) {
            SCOPED_TRACE(std::string("key ") + key + " n " + std::to_string(n));
            Bytes p = payloadOf(n);
            p[0] = 'Q';
            Bytes f = frame(p);
            // The client's framing cuts a payload at RG_MAX_PAYLOAD. sealBody does not, so the way
            // back below expects all n bytes, 4000 included.
            size_t sent = n > RG_MAX_PAYLOAD ? RG_MAX_PAYLOAD : n;
            EXPECT_EQ(f.size(), sent + (*key ? RG_SEALED_HEADER : RG_PLAIN_HEADER));
            rgpeer::Frame opened = rgpeer::openFrame(key, f);
            ASSERT_TRUE(opened.ok) << opened.error;
            EXPECT_EQ(opened.sealed, *key != 0);
            EXPECT_EQ(opened.payload, Bytes(p.begin(), p.begin() + (long)sent));

            // The server seals, the module opens.
            Bytes body = rgpeer::sealBody(key, p);
            // 6 is the offset of the payload: four check bytes and two length bytes come before
            // it, as a body has no RG_ marker. The bytes are unscrambled in place, which is why
            // body itself is compared afterwards.
            ASSERT_EQ(cl_unsealPayload(body.data(), (int32_t)body.size()), 6);
            EXPECT_EQ(Bytes(body.begin() + 6, body.end()), p);
        }
    }
}

TEST_F(Encoding, ThreeCharacterKeyUsesItsFirstCharacterEveryThirdByte) {
    setKey("xyz");
    Bytes f = frame(Bytes(7, 0));
    ASSERT_EQ(f.size(), 17u);
    const Bytes scrambled(f.begin() + 10, f.end());
    EXPECT_EQ(scrambled, (Bytes{'x', 'y', 'z', 'x', 'y', 'z', 'x'}));
}

TEST_F(Encoding, AnyChangedByteOrLengthIsRejectedAndLeavesTheBytesAlone) {
    setKey("abc");
    const Bytes good = rgpeer::sealBody("abc", rgpeer::textPayload('A', "hello, server"));
    for (size_t i = 0; i < good.size(); ++i) {
        Bytes bad = good;
        bad[i] ^= 0x01;
        EXPECT_EQ(cl_unsealPayload(bad.data(), (int32_t)bad.size()), 0) << "byte " << i;
        // bad went through an unseal that works in place, so the expected bytes are built anew
        // from good with the same bit flipped.
        Bytes again = good;
        again[i] ^= 0x01;
        EXPECT_EQ(bad, again) << "a failed attempt must not change the packet, byte " << i;
    }
    // Length field one more or one less than the payload present.
    for (int delta : {-1, +1}) {
        Bytes bad = good;
        int32_t n = (bad[4] << 8 | bad[5]) + delta;
        bad[4] = (uint8_t)(n >> 8);
        bad[5] = (uint8_t)n;
        EXPECT_EQ(cl_unsealPayload(bad.data(), (int32_t)bad.size()), 0);
    }
    // Too short for the header, and no data at all.
    EXPECT_EQ(cl_unsealPayload(Bytes(good.begin(), good.begin() + 5).data(), 5), 0);
    EXPECT_EQ(cl_unsealPayload(nullptr, 0), 0);
    // Sealed under another key.
    Bytes other = rgpeer::sealBody("abd", rgpeer::textPayload('A', "hello, server"));
    EXPECT_EQ(cl_unsealPayload(other.data(), (int32_t)other.size()), 0);
}

TEST_F(Encoding, EmptyKeyStillVerifiesTheCheckValue) {
    Bytes plainBody = rgpeer::sealBody("", {'A', 'h', 'i', 0});
    EXPECT_EQ(cl_unsealPayload(plainBody.data(), (int32_t)plainBody.size()), 6);
    EXPECT_EQ(plainBody[6], 'A');
    // Byte 7 is the 'h' behind the six header bytes and the 'A'. An empty key scrambles nothing,
    // so the same buffer can be tried again, and it is the check value that refuses it.
    plainBody[7] = 'H';
    EXPECT_EQ(cl_unsealPayload(plainBody.data(), (int32_t)plainBody.size()), 0);
}

TEST_F(Encoding, SealWithoutKeyOrOverlongLeavesTheBufferAlone) {
    uint8_t buf[16];
    memset(buf, 0xAB, sizeof buf);
    cl_sealPayload(buf, 10);
    for (uint8_t b : buf) EXPECT_EQ(b, 0xAB);
    setKey("abc");
    // The buffer has just 16 bytes, so the refusal must come from the length alone, before the
    // payload is touched. 65536 is the first length that 16 bits cannot hold.
    cl_sealPayload(buf, 65536);
    for (uint8_t b : buf) EXPECT_EQ(b, 0xAB);
}

}  // namespace
