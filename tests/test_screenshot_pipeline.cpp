// Screenshot requests, the pipeline, the upload and the remote report, driven directly on the
// module's state: the slot table and its limits, the delay test, releases, the pieces of an
// upload with their headers, tags, resend requests, and the report datagram opened both by
// hand and by the receiver in peer/.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <string>
#include <vector>

#include "common/md5.h"
#include "common/text.h"
#include "core/core.h"
#include "peer/peer.h"
#include "peer/screenshot_peer.h"
#include "platform/platform.h"
#include "protocol/packet_encoding.h"
#include "screenshot/screenshot.h"
#include "screenshot_host.h"
#include "unit_state.h"

namespace {

using rgpeer::Bytes;
using sshost::host;

// Packets handed to sendToServer, in sending order, so an index is a position in the upload. It is
// a global because the hook is a plain function with no context argument to carry the fixture.
std::vector<Bytes> g_sent;
struct Sent { std::string address; int32_t port; Bytes bytes; };
std::vector<Sent> g_datagrams;

// Stands in for the host's send function. The bytes are copied because the tests look at them long
// after the call that passed the pointer has returned.
intptr_t RG_CDECL sendToServer(int32_t length, const void* bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    g_sent.emplace_back(p, p + length);
    return 0;
}
intptr_t RG_CDECL sendDatagram(const char* address, int32_t port, int32_t length, const void* bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    g_datagrams.push_back({address, port, Bytes(p, p + length)});
    return 0;
}

// Gives a test an empty slot table, a frozen clock and recording send hooks. Tests either enter by
// request() and cl_processScreenshots, or place a slot in mid-pipeline with uploading() and drive
// it with step().
class Pipeline : public ::testing::Test {
protected:
    uint32_t now = 50000;
    // Some tests in derived fixtures call this again inside a loop to start a case from scratch,
    // so it must also work without a TearDown before it. The two lists are cleared here for the
    // same reason.
    void SetUp() override {
        freshModuleState();
        rebuildState(g_screenshot);
        sshost::reset(120, 90);
        host().link.sendToServer = &sendToServer;
        host().link.sendDatagram = &sendDatagram;
        g_sent.clear();
        g_datagrams.clear();
        // With the clock frozen at now, a slot's startTick can be compared for equality.
        plat::setFakeTick(true, now);
    }
    void TearDown() override {
        plat::setFakeTick(false, 0);
        rebuildState(g_screenshot);
        freshModuleState();
    }
    // The length passed counts the closing NUL, so request("") arrives with length 1 and is a
    // different case from a call with length 0.
    void request(const std::string& text) {
        cl_requestScreenshot(&host().link, (int32_t)text.size() + 1, text.c_str());
    }
    // Counts the slots in any state but free, which includes finished slots still waiting for
    // their release.
    int busy() const {
        int n = 0;
        for (const ScreenshotSlot& s : g_screenshot.slots) n += s.state != SS_STATE_FREE;
        return n;
    }
    // A slot in state 3 holding a PNG of n bytes (byte i is i * 7), as the conversion leaves it.
    ScreenshotSlot* uploading(int32_t i, uint32_t n, const char* text = "7 12") {
        ScreenshotSlot* s = &g_screenshot.slots[i];
        // Releasing first lets a loop set up the same slot again and again, with the counters and
        // the capture of the previous round gone.
        cl_releaseScreenshotSlot(s);
        cl_copyText(s->request, sizeof s->request, text);
        // The number and the time are fixed because they show up in the output: 12 becomes
        // 000012.png in the upload header and the report, and the capture time gives the report
        // its hour and minute.
        s->number = 12;
        s->captureTime = 1700000000;
        s->capture = cl_newCaptureRecord();
        // malloc(0) may return null, so an empty PNG still gets a block of one byte.
        s->capture->canvas = static_cast<uint8_t*>(malloc(n ? n : 1));
        // The cast keeps the low byte only: byte 36 is 252, and byte 37 would be 259 and becomes
        // 3.
        for (uint32_t k = 0; k < n; ++k) s->capture->canvas[k] = (uint8_t)(k * 7);
        s->capture->pngSize = n;
        s->state = SS_STATE_UPLOAD;
        return s;
    }
    // Opens packet i and returns what is inside. A sealed frame is expected exactly when a key is
    // given. The index is tested a second time because EXPECT_LT records a failure but does not
    // leave the function, and ASSERT_LT cannot be used where a value is returned.
    Bytes payload(size_t i, const std::string& key = "") {
        EXPECT_LT(i, g_sent.size());
        if (i >= g_sent.size()) return {};
        rgpeer::Frame f = rgpeer::openFrame(key, g_sent[i]);
        EXPECT_TRUE(f.ok) << f.error;
        EXPECT_EQ(f.sealed, !key.empty());
        return f.payload;
    }
    // The tick is handed over as an argument, so upload tests move time through t and leave the
    // fake clock where it is.
    void step(ScreenshotSlot* s, uint32_t t) { cl_uploadStep(&host().link, s, t); }
};

TEST_F(Pipeline, SixRequestsFillFiveSlotsInOrderAndTheSixthIsDropped) {
    // For i = 2 the text is 0 "7 2": the number in front is the delay, the quoted part is what the
    // slot keeps as its request.
    for (int i = 0; i < 6; ++i) request("0 \"7 " + std::to_string(i) + "\"");
    EXPECT_EQ(busy(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_screenshot.slots[i].state, SS_STATE_CAPTURE);
        EXPECT_EQ(std::string(g_screenshot.slots[i].request), "7 " + std::to_string(i));
        EXPECT_EQ(g_screenshot.slots[i].startTick, now);
    }
}

TEST_F(Pipeline, RequestsThatAreEmptyOrBeginWithABlankChangeNothing) {
    // The first two calls have a text but a length of zero or less, the third has a length but no
    // text, so each condition is met on its own.
    cl_requestScreenshot(&host().link, 0, "0 \"7 1\"");
    cl_requestScreenshot(&host().link, -5, "0");
    cl_requestScreenshot(&host().link, 8, nullptr);
    request("");
    request(" 0 \"7 1\"");
    request("\t");   // no tokens at all: not a blank, a local screenshot without delay
    // The tab request got slot 0, which shows that none of the five calls before it had taken a
    // slot.
    EXPECT_EQ(busy(), 1);
    EXPECT_STREQ(g_screenshot.slots[0].request, "");
    EXPECT_EQ(g_screenshot.slots[0].delay, 0u);
}

TEST_F(Pipeline, DelaysAndRequestTexts) {
    struct Case { std::string text; uint32_t maxDelay; std::string request; };
    const std::string longText(1100, 'x');
    // maxDelay is in milliseconds and is an exclusive bound, so 30 in the text gives a delay from
    // 0 to 29999. A maxDelay of 0 stands for a delay of exactly 0. The last row also shows that a
    // request text is cut to 255 characters.
    const Case cases[] = {
        {"0 \"7 1 640 480\"", 0, "7 1 640 480"},
        {"-0-", 0, ""},
        {"abc \"7 1\"", 0, "7 1"},                     // no digits: no delay
        {"30 \"7 2\"", 30000, "7 2"},
        {"3-0 \"7 2\"", 30000, "7 2"},                 // '-' skipped
        {"5 \"7 3 640", 5000, "7 3 640"},              // quote left open: to the end
        {"99999999999 \"7 4\"", 0xFFFFFFFFu, "7 4"},   // a huge delay is the longest one
        {"2 " + longText, 2000, longText.substr(0, 255)},
    };
    for (const Case& c : cases) {
        rebuildState(g_screenshot);
        // Six seeds (1, 38, 75, 112, 149, 186) are tried per text, since a single draw could meet
        // the bound by chance.
        for (uint32_t seed = 1; seed < 200; seed += 37) {
            // Without this release the second seed's request would go to slot 1, and the checks
            // below would read the old slot 0 again.
            cl_releaseScreenshotSlot(&g_screenshot.slots[0]);
            cl_seedRandom(seed);
            request(c.text);
            const ScreenshotSlot& s = g_screenshot.slots[0];
            ASSERT_EQ(s.state, SS_STATE_CAPTURE) << c.text;
            EXPECT_EQ(std::string(s.request), c.request) << c.text;
            // Zero needs its own branch: no unsigned delay is less than 0.
            if (c.maxDelay == 0) EXPECT_EQ(s.delay, 0u) << c.text;
            else EXPECT_LT(s.delay, c.maxDelay) << c.text;
            // Two 15-bit draws joined as hi << 16 | lo reach at most 0x7FFF7FFF. This matters for
            // the huge delay, where the modulo leaves the drawn value as it is.
            EXPECT_LT(s.delay, 0x80000000u) << "two 15-bit draws";
        }
    }
    // The delay is the two draws modulo D.
    cl_releaseScreenshotSlot(&g_screenshot.slots[0]);
    cl_seedRandom(77);
    // The declarators are evaluated from left to right, so the first draw is the high half.
    // Seeding again with 77 makes the request draw the same two numbers.
    const uint32_t hi = (uint32_t)cl_random(), lo = (uint32_t)cl_random();
    cl_seedRandom(77);
    request("30 \"7 1\"");
    EXPECT_EQ(g_screenshot.slots[0].delay, ((hi << 16) | lo) % 30000u);
}

TEST_F(Pipeline, ASlotWaitsForItsDelayEvenAcrossTheTickWrap) {
    // The second start is 256 ticks before the wrap: start + 999 is 743 and start + 1000 is 744,
    // both numerically far below the start tick. The elapsed time must therefore come from a
    // 32-bit subtraction and not from comparing the ticks.
    for (uint32_t start : {50000u, 0xFFFFFF00u}) {
        // The request takes its startTick from the fake clock, so the clock has to be set before
        // the request is made.
        plat::setFakeTick(true, start);
        rebuildState(g_screenshot);
        request("0");
        ScreenshotSlot* s = &g_screenshot.slots[0];
        // Overwrites the delay of 0 that the text "0" gave, so that the moment of release is exact
        // and not random.
        s->delay = 1000;
        cl_processScreenshots(&host().link, start + 999, -1);
        EXPECT_EQ(s->state, SS_STATE_CAPTURE) << "not yet";
        // As an unsigned number the elapsed time here is 0xFFFFFFF6, far above 1000. The slot
        // waits only if the difference is read as signed, which makes it -10.
        cl_processScreenshots(&host().link, start - 10, -1);
        EXPECT_EQ(s->state, SS_STATE_CAPTURE) << "a start tick ahead of now waits";
        cl_processScreenshots(&host().link, start + 1000, -1);
        EXPECT_EQ(s->state, SS_STATE_CONVERT) << "the delay has passed";
    }
}

TEST_F(Pipeline, TheIndexSelectsOneSlot) {
    request("0");
    request("0");
    // Both slots have no delay and are ready, so it is the index alone that holds slot 0 back.
    // With -1, as in the other tests, the call goes through the whole table.
    cl_processScreenshots(&host().link, now, 1);
    EXPECT_EQ(g_screenshot.slots[0].state, SS_STATE_CAPTURE);
    EXPECT_EQ(g_screenshot.slots[1].state, SS_STATE_CONVERT);
}

TEST_F(Pipeline, TwoFinishedSlotsAreReleasedOnePerCall) {
    // Slot 0 comes first in the table and reaches its end during the call, while slot 2 is at its
    // end before the call. The release of slot 0 must still leave slot 2 for the next call.
    uploading(0, 10, "")->state = SS_STATE_FILES;   // finishes at this call
    uploading(2, 10)->state = SS_STATE_FINISHED;    // already finished, as after a failure
    cl_processScreenshots(&host().link, now, -1);
    EXPECT_EQ(g_screenshot.slots[0].state, SS_STATE_FREE) << "released";
    EXPECT_EQ(g_screenshot.slots[2].state, SS_STATE_FINISHED) << "the call ended at the release";
    cl_processScreenshots(&host().link, now, -1);
    EXPECT_EQ(busy(), 0);
}

TEST_F(Pipeline, AReleasedSlotIsAllZeroAndAnUnknownStateFinishes) {
    ScreenshotSlot* s = uploading(2, 3000);
    // The fields are given nonzero values so that the comparison with zero below can fail if the
    // release forgets one.
    s->attempts = 3;
    s->restarts = 4;
    s->uploadTag = 'C';
    s->chunkIndex = 2;
    s->state = 7;   // no step has this state
    cl_processScreenshots(&host().link, now, -1);
    // An object of static storage starts out as zero bytes, so memcmp can compare the whole slot
    // at once and a field added later is covered without changing the test.
    static const ScreenshotSlot zero = {};
    EXPECT_EQ(memcmp(s, &zero, sizeof zero), 0);
}

TEST_F(Pipeline, StartUpWarmUpSlotIsReleasedAtTheFirstCallWhateverTheTick) {
    // The second tick has its top bit set and is negative when read as signed. A finished slot has
    // to be released without any test of its start tick.
    for (uint32_t t0 : {5000u, 0x90000000u}) {
        rebuildState(g_screenshot);
        cl_screenshotWarmUp(&host().link, t0);
        EXPECT_EQ(g_screenshot.slots[0].state, SS_STATE_FINISHED);
        cl_processScreenshots(&host().link, t0 + 1, -1);
        EXPECT_EQ(g_screenshot.slots[0].state, SS_STATE_FREE) << t0;
    }
}

TEST_F(Pipeline, AnUploadOf2500BytesIsAHeaderAndThreePiecesHalfASecondApart) {
    ScreenshotSlot* s = uploading(0, 2500);
    // The counter is compared as a difference, so the test does not depend on its value at the
    // start.
    const int32_t sendsBefore = g_core.sendsThisRound;
    step(s, 1000);
    ASSERT_EQ(g_sent.size(), 2u) << "header and piece 0 in the same call";
    uint8_t d[16];
    cl_md5Digest(s->capture->canvas, 2500, 0, d);
    char hex[33];
    cl_digestToHex(d, hex);
    // The A in front of rg000012.png is the upload tag, which the pieces repeat as their fourth
    // byte. The header ends with a NUL, hence the size() + 1 in the comparison.
    const std::string header = std::string("G2500 ") + hex + " Arg000012.png";
    EXPECT_EQ(payload(0), Bytes((const uint8_t*)header.c_str(), (const uint8_t*)header.c_str() + header.size() + 1));
    step(s, 1499);
    EXPECT_EQ(g_sent.size(), 2u) << "499 ms later: nothing";
    step(s, 1500);
    step(s, 2000);
    ASSERT_EQ(g_sent.size(), 4u);
    // 2500 = 1024 + 1024 + 452, so the last piece is a short one.
    const size_t sizes[] = {1024, 1024, 452};
    // Packet 0 is the header, so piece k is packet 1 + k. A piece starts with four bytes: H, the
    // high and the low byte of its number, and the tag.
    for (uint32_t k = 0; k < 3; ++k) {
        Bytes p = payload(1 + k);
        ASSERT_EQ(p.size(), 4 + sizes[k]);
        EXPECT_EQ(p[0], 'H');
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], k);
        EXPECT_EQ(p[3], 'A');
        EXPECT_EQ(memcmp(p.data() + 4, s->capture->canvas + 1024 * k, sizes[k]), 0);
    }
    EXPECT_EQ(s->state, SS_STATE_UPLOAD);
    // The last piece left at tick 2000, so the slot stays in the upload state until 2500.
    step(s, 2499);
    EXPECT_EQ(s->state, SS_STATE_UPLOAD) << "moves on only 500 ms after the last piece";
    step(s, 2500);
    EXPECT_EQ(s->state, SS_STATE_FILES);
    EXPECT_EQ(g_sent.size(), 4u);
    EXPECT_TRUE(g_datagrams.empty()) << "no remote log configured";
    EXPECT_EQ(g_core.sendsThisRound - sendsBefore, 4) << "every send counts";
    EXPECT_EQ(memcmp(s->digest, d, 16), 0);
}

TEST_F(Pipeline, PieceNumbersAboveTwoFiftyFiveUseBothHeaderBytesAndSealing) {
    // A session key that is not empty makes the frames sealed, so payload() needs the same key
    // below.
    cl_copyText(g_core.sessionKey, sizeof g_core.sessionKey, "k3y");
    // 300 * 1024 + 5 = 307205 bytes make 301 pieces: 0 to 299 are full and piece 300 holds the
    // last 5 bytes.
    ScreenshotSlot* s = uploading(0, 300 * 1024 + 5);
    step(s, 1000);
    EXPECT_TRUE(g_sent.empty()) << "the digest of a large file takes more than one call";
    // The tick is the same as in the call before: work on the digest continues at once and does
    // not wait for the sending interval.
    step(s, 1000);
    ASSERT_EQ(g_sent.size(), 2u) << "then the header and piece 0 leave together";
    uint8_t d[16];
    cl_md5Digest(s->capture->canvas, 300 * 1024 + 5, 0, d);
    EXPECT_EQ(memcmp(s->digest, d, 16), 0);
    // Jumps to piece 299 without sending the ones between. With the last send set to tick 0, the
    // piece is due at 2000.
    s->chunkIndex = 299;
    s->lastChunkTick = 0;
    step(s, 2000);
    step(s, 3000);
    ASSERT_EQ(g_sent.size(), 4u);
    Bytes header = payload(0, "k3y");
    char hex[33];
    cl_digestToHex(d, hex);
    EXPECT_EQ(std::string(header.begin(), header.end()), std::string("G307205 ") + hex + " Arg000012.png" + '\0');
    Bytes p299 = payload(2, "k3y"), p300 = payload(3, "k3y");
    // 299 = 1 * 256 + 43, so the high byte is 1 and the low byte 43. Piece 300 has the low byte
    // 44.
    EXPECT_EQ(p299[1], 1);
    EXPECT_EQ(p299[2], 299 - 256);
    EXPECT_EQ(p299.size(), 4u + 1024);
    EXPECT_EQ(p300[2], 300 - 256);
    EXPECT_EQ(p300.size(), 4u + 5);
}

TEST_F(Pipeline, TagsRunFromAToZAndAgain) {
    std::string tags;
    for (int i = 0; i < 27; ++i) {
        // The slot is released and filled anew in each round, yet the tags move on, so the next
        // letter is kept outside the slot. The slot gets its letter at the first upload step.
        ScreenshotSlot* s = uploading(0, 10);
        step(s, 1000);
        tags += (char)s->uploadTag;
    }
    EXPECT_EQ(tags, "ABCDEFGHIJKLMNOPQRSTUVWXYZA");
}

TEST_F(Pipeline, ResendRequests) {
    // Each case starts at piece 9, so a chunkAfter of 9 means that the request did not move the
    // upload. restartsAfter tells the ignored requests apart: one that names the slot's tag during
    // its upload is counted even when it comes too late to have an effect.
    struct Case { const char* text; int32_t restartsBefore; int32_t state; uint32_t chunkAfter; int32_t restartsAfter; };
    const Case cases[] = {
        {"PNGA-", 0, SS_STATE_UPLOAD, 0, 1},           // start over with the header
        {"PNGA2", 0, SS_STATE_UPLOAD, 2, 1},           // continue with piece 2
        {"PNGA-7", 0, SS_STATE_UPLOAD, 0, 1},          // '-' first: start over
        {"PNGA12x", 5, SS_STATE_UPLOAD, 12, 6},
        {"PNGA3", 18, SS_STATE_UPLOAD, 3, 19},         // the 19th request still counts
        {"PNGA3", 19, SS_STATE_UPLOAD, 9, 20},         // the 20th and later change nothing
        {"PNGA3", 40, SS_STATE_UPLOAD, 9, 41},
        {"PNGB3", 0, SS_STATE_UPLOAD, 9, 0},           // no slot holds B
        {"PNG[3", 0, SS_STATE_UPLOAD, 9, 0},           // outside A..Z
        {"PNG", 0, SS_STATE_UPLOAD, 9, 0},
        {"pngA3", 0, SS_STATE_UPLOAD, 9, 0},           // the prefix is compared exactly
        {"PNGA3", 0, SS_STATE_FILES, 9, 0},            // the upload is over
    };
    for (const Case& c : cases) {
        // 20000 bytes are 20 pieces, numbered 0 to 19, so the pieces asked for below all exist.
        ScreenshotSlot* s = uploading(1, 20000);
        s->uploadTag = 'A';
        s->chunkIndex = 9;
        s->restarts = c.restartsBefore;
        s->state = c.state;
        host().printed.clear();
        cl_onUploadResend(&host().link, c.text);
        EXPECT_EQ(s->chunkIndex, c.chunkAfter) << c.text;
        EXPECT_EQ(s->restarts, c.restartsAfter) << c.text;
        // Only a wrong prefix is reported to the host. A text that starts with PNG but has no tag,
        // or one that no slot holds, is dropped without a message.
        const bool invalid = strncmp(c.text, "PNG", 3) != 0;
        EXPECT_EQ(host().printed.size(), invalid ? 1u : 0u) << c.text;
        if (invalid) EXPECT_EQ(host().printed[0], std::string("Invalid Restart Packet: ") + c.text);
    }
    // There is nothing to compare here; the check is that the call returns.
    cl_onUploadResend(&host().link, nullptr);   // no text at all
}

TEST_F(Pipeline, AnUploadStartedOverSendsItsHeaderOnceWithPieceZero) {
    ScreenshotSlot* s = uploading(0, 3000);
    step(s, 1000);
    // The upload has now sent the header, piece 0 and piece 1, the last of them at 1500. That send
    // still sets the pace after the restart, so the next one is due at 2000.
    step(s, 1500);
    ASSERT_EQ(g_sent.size(), 3u);
    cl_onUploadResend(&host().link, "PNGA-");
    step(s, 1600);
    step(s, 1800);
    EXPECT_EQ(g_sent.size(), 3u) << "the interval holds for the header too";
    step(s, 2000);
    ASSERT_EQ(g_sent.size(), 5u);
    EXPECT_EQ(payload(3)[0], 'G');
    EXPECT_EQ(payload(4)[2], 0);
    // A piece asked for beyond the file ends the upload, as if every piece were out.
    cl_onUploadResend(&host().link, "PNGA9999999");
    step(s, 2500);
    step(s, 3000);
    EXPECT_EQ(s->state, SS_STATE_FILES);
    EXPECT_EQ(g_sent.size(), 5u);
}

TEST_F(Pipeline, ALocalScreenshotIsNeverUploaded) {
    // The log settings are filled in so that the missing report has one cause left, the empty
    // request text. The digest is still expected, though nothing is sent.
    g_core.settings = Settings();
    cl_copyText(g_core.settings.logUser, 32, "ab");
    cl_copyText(g_core.settings.logPw, 32, "pw");
    cl_copyText(g_core.settings.logAddrResolved, 128, "127.0.0.1");
    g_core.settings.logPort = 9;
    ScreenshotSlot* s = uploading(0, 2500, "");
    step(s, 1000);
    EXPECT_EQ(s->state, SS_STATE_FILES);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_TRUE(g_datagrams.empty());
    uint8_t d[16];
    cl_md5Digest(s->capture->canvas, 2500, 0, d);
    EXPECT_EQ(memcmp(s->digest, d, 16), 0);
}

// ---- remote report ----------------------------------------------------------------------------
struct ReportCase { const char* user; const char* pw; const char* identity; const char* tail; };

class Report : public Pipeline {
protected:
    // Fills in the four settings a report needs and derives the log key from the password. An
    // empty password gets no key.
    void configure(const char* user, const char* pw, const char* addr, int32_t port) {
        Settings& st = g_core.settings;
        cl_copyText(st.logUser, sizeof st.logUser, user);
        cl_copyText(st.logPw, sizeof st.logPw, pw);
        cl_copyText(st.logAddr, sizeof st.logAddr, addr);
        cl_resolveLogAddrForTest();
        st.logPort = port;
        if (pw[0]) cl_md5Digest(pw, (int32_t)strlen(pw), RG_LOG_KEY_SEED, st.logKey);
    }
    // The tests use numeric addresses, so copying the text takes the place of a name lookup.
    static void cl_resolveLogAddrForTest() {
        Settings& st = g_core.settings;
        cl_copyText(st.logAddrResolved, sizeof st.logAddrResolved, st.logAddr);
    }
    // Runs an upload of n bytes to its end; returns the datagrams sent.
    void upload(uint32_t n) {
        ScreenshotSlot* s = uploading(0, n);
        // Steps of 500 match the sending interval, so no call is wasted: 2500 bytes are sent at
        // 1000, 1500 and 2000, and the state changes at 2500. The upper bound ends the loop if the
        // upload never finishes.
        for (uint32_t t = 1000; s->state == SS_STATE_UPLOAD && t < 100000; t += 500) step(s, t);
        EXPECT_EQ(s->state, SS_STATE_FILES);
    }
};

TEST_F(Report, TheDatagramOfATwoCharacterUserOpensWithTheKey) {
    const ReportCase cases[] = {
        {"ab", "pw", "PlayerIdentity01", "ty01"},
        {"someone", "a much longer password!", "abc", "????"},   // 3 characters: ????
        {"u", "0123456789abcdefXYZ", "abcd", "abcd"},            // password above 16 characters
    };
    for (const ReportCase& c : cases) {
        SetUp();
        configure(c.user, c.pw, "127.0.0.1", 27999);
        cl_copyText(host().link.identity, sizeof host().link.identity, c.identity);
        // The quote and the blank inside the name check that the receiver does not end the
        // player's name at the first quote it meets.
        host().playerName = "Pl\"ay er";
        upload(2500);
        ASSERT_EQ(g_datagrams.size(), 1u) << c.user;
        const Sent& d = g_datagrams[0];
        EXPECT_EQ(d.address, "127.0.0.1");
        EXPECT_EQ(d.port, 27999);
        const size_t u = strlen(c.user);
        // The user, a NUL and KVLC take u + 5 bytes, and the scrambled part begins with the user
        // and a NUL again, u + 1 bytes. Together that is 2u + 6, and the report text must follow.
        ASSERT_GT(d.bytes.size(), 2 * u + 6);
        EXPECT_EQ(std::string((const char*)d.bytes.data(), u), c.user);
        EXPECT_EQ(d.bytes[u], 0);
        EXPECT_EQ(std::string((const char*)d.bytes.data() + u + 1, 4), "KVLC");

        // Opened by hand as the receiver would: byte u+5+i XOR key[(i mod p) mod 16].
        uint8_t key[16];
        cl_md5Digest(c.pw, (int32_t)strlen(c.pw), RG_LOG_KEY_SEED, key);
        Bytes rest(d.bytes.begin() + u + 5, d.bytes.end());
        // The position runs over the password's length first and over the 16 key bytes second.
        // With 19 characters the key bytes go 0 to 15, then 0, 1, 2, and start again at i = 19;
        // with "pw" only key bytes 0 and 1 are used.
        for (size_t i = 0; i < rest.size(); ++i) rest[i] ^= key[(i % strlen(c.pw)) % 16];
        const plat::LocalTime t = plat::localTimeAt(1700000000);
        uint8_t digest[16];
        cl_md5Digest(g_screenshot.slots[0].capture->canvas, 2500, 0, digest);
        char hex[33];
        cl_digestToHex(digest, hex);
        char expected[512];
        snprintf(expected, sizeof expected,
                 "%s%cRGSIG%02u:%02u \"Pl\"ay er\" (%s) Server=203.0.113.5:27960 Test Server "
                 "000012.png (2500 bytes) %s", c.user, 0, t.hour, t.minute, c.tail, hex);
        // The expected text has a NUL after the user, where a plain string conversion would stop.
        // The length is therefore the u + 1 bytes up to and including that NUL plus the strlen of
        // what follows.
        const std::string want(expected, u + 1 + strlen(expected + u + 1));
        EXPECT_EQ(std::string((const char*)rest.data(), rest.size() - 1), want);
        EXPECT_EQ(rest.back(), 0) << "the closing NUL is scrambled too";

        rgpeer::RemoteReport r = rgpeer::openRemoteReport(c.pw, d.bytes.data(), d.bytes.size());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.user, c.user);
        EXPECT_EQ(r.player, "Pl\"ay er");
        EXPECT_EQ(r.identity, c.tail);
        EXPECT_EQ(r.server, "203.0.113.5:27960");
        EXPECT_EQ(r.hostname, "Test Server");
        EXPECT_EQ(r.number, 12);
        EXPECT_EQ(r.pngSize, 2500u);
        EXPECT_EQ(r.digest, hex);
        EXPECT_EQ(r.hour, t.hour);
        EXPECT_FALSE(rgpeer::openRemoteReport("wrong", d.bytes.data(), d.bytes.size()).ok);
    }
}

TEST_F(Report, NoReportUnlessAllFourSettingsAreSet) {
    struct Case { const char* user; const char* pw; const char* addr; int32_t port; };
    // Each row lacks exactly one setting, so each of the four is shown to be enough to stop the
    // report.
    const Case cases[] = {{"", "pw", "127.0.0.1", 9}, {"ab", "", "127.0.0.1", 9},
                          {"ab", "pw", "", 9}, {"ab", "pw", "127.0.0.1", 0}};
    for (const Case& c : cases) {
        SetUp();
        configure(c.user, c.pw, c.addr, c.port);
        upload(100);
        EXPECT_TRUE(g_datagrams.empty()) << c.user << "/" << c.pw << "/" << c.addr << "/" << c.port;
    }
}

TEST_F(Report, LongHostTextsStayInsideTheDatagram) {
    // The user has 31 characters, which with the NUL fill 32 bytes. Together with the
    // 300-character host texts this makes the datagram as long as the test can get it.
    configure("abcdefghijklmnopqrstuvwxyz01234", "pw", "127.0.0.1", 9);
    host().hostname = std::string(300, 'h');
    host().address = std::string(300, 'a');
    host().playerName = std::string(300, 'n');
    upload(100);
    ASSERT_EQ(g_datagrams.size(), 1u);
    EXPECT_LE(g_datagrams[0].bytes.size(), (size_t)SS_REPORT_MAX);
    rgpeer::RemoteReport r = rgpeer::openRemoteReport("pw", g_datagrams[0].bytes.data(),
                                                      g_datagrams[0].bytes.size());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.hostname, std::string(255, 'h')) << "host texts are cut to 255 characters";
}

// ---- files -------------------------------------------------------------------------------------
class Files : public Pipeline {
protected:
    std::string dir;
    void SetUp() override {
        // The base fixture resets the module state first; the directory is then set on top of it.
        Pipeline::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/rgfiles.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // File names are appended directly to dir, so it must end with a slash.
        dir = std::string(tmpl) + "/";
        mkdir((dir + "scrnshot").c_str(), 0755);
        cl_copyText(g_core.moduleDir, sizeof g_core.moduleDir, dir.c_str());
        g_core.moduleDirSettled = true;
    }
    void TearDown() override {
        // If mkdtemp failed, dir is still empty and there is nothing to remove.
        if (!dir.empty()) system(("rm -rf '" + dir + "'").c_str());
        Pipeline::TearDown();
    }
    // A file that does not exist reads as an empty string; the check for the unsaved screenshot
    // relies on this.
    std::string read(const std::string& name) {
        std::ifstream f(dir + name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // One file step of a slot holding n bytes of value v; local when text is empty.
    void fileStep(uint32_t n, uint8_t v, const char* text = "") {
        ScreenshotSlot* s = uploading(4, n, text);
        memset(s->capture->canvas, v, n);
        // The present time replaces the fixed one from uploading(), to agree with name(), which
        // builds the file name from today's month and day.
        s->captureTime = (int32_t)plat::calendarTime();
        s->state = SS_STATE_FILES;
        // The file step may need more than one call. Three is the limit, so a slot that never
        // finishes fails the check below and does not hang the test.
        for (int calls = 0; calls < 3 && s->state == SS_STATE_FILES; ++calls) cl_fileStep(&host().link, s);
        EXPECT_EQ(s->state, SS_STATE_FINISHED);
        cl_releaseScreenshotSlot(s);
    }
    std::string name(int k) {
        const plat::LocalTime t = plat::localTime();
        char n[64];
        snprintf(n, sizeof n, "scrnshot/%02u%02u_%03d.png", t.month, t.day, k);
        return n;
    }
};

TEST_F(Files, EveryFileStepTakesANumberAndTheNumbersWrapAfter999) {
    fileStep(100, 0x11);                 // 000, local
    // This setting stays at 0 for the rest of the test, yet the later local screenshots are still
    // written: it holds back only the one with a request text.
    g_core.settings.ssSave = 0;
    fileStep(100, 0x22, "7 12");         // 001, not saved
    fileStep(100, 0x33);                 // 002
    EXPECT_EQ(read(name(0)), std::string(100, '\x11'));
    EXPECT_EQ(read(name(1)), "");
    EXPECT_EQ(read(name(2)), std::string(100, '\x33'));
    // Jumping to 999 saves the steps between. The next file is 999, and the one after it has
    // counter 1000 and the name 000.
    g_screenshot.fileCounter = 999;      // as after 999 file steps
    fileStep(50, 0x44);
    EXPECT_EQ(read(name(999)), std::string(50, '\x44'));
    fileStep(60, 0x55);                  // the 1001st: 000 again, replacing the first
    EXPECT_EQ(read(name(0)), std::string(60, '\x55'));
    // The counter itself keeps growing; only the number in the file name wraps.
    EXPECT_EQ(g_screenshot.fileCounter, 1001);
    std::string log = read("rgsslog.htm");
    EXPECT_NE(log.find("(Not Saved) rg000012.png"), std::string::npos);
    size_t lines = 0;
    // Skips the two characters of each match so the search moves on. The five file steps leave one
    // line each, the unsaved one included.
    for (size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 5u);
}

TEST(HtmlEscape, OutsideTextsBecomeCharacterReferences) {
    struct Case { const char* in; size_t cap; const char* out; };
    // cap includes the closing NUL. "a&lt;" has 5 characters and needs a cap of 6; with 5 the
    // whole reference is left out and "a" remains.
    const Case cases[] = {
        {"plain text", 64, "plain text"},
        {"<b>\"A&B\"</b>", 64, "&lt;b&gt;&quot;A&amp;B&quot;&lt;/b&gt;"},
        {"a<b", 5, "a"},          // a reference is never cut in half
        {"a<b", 6, "a&lt;"},
        {"", 4, ""},
    };
    for (const Case& c : cases) {
        char out[80];
        // The buffer is larger than the largest cap and filled with Z, so out[cap] exists and
        // shows any write beyond the limit.
        memset(out, 'Z', sizeof out);
        const size_t n = cl_escapeHtml(out, c.cap, c.in);
        EXPECT_STREQ(out, c.out) << c.in;
        EXPECT_EQ(n, strlen(c.out));
        EXPECT_EQ(out[c.cap], 'Z') << "nothing written past cap";
    }
    char one[1];
    // A cap of 1 has room for the NUL alone.
    EXPECT_EQ(cl_escapeHtml(one, 1, "<"), 0u);
    EXPECT_EQ(one[0], 0);
}

}  // namespace
