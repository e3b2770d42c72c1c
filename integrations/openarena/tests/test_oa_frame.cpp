// test_oa_frame.cpp - module frames through a model of the game's command channel: the
// channel's own limits and rewrites (from the engine's behaviour), plus commands lost, cut,
// altered or acknowledged late. Every frame must arrive whole, once and in order.
//
// Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "oa_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the game does to one command on its way: a command over 1022 characters is dropped,
// ';' CR LF become spaces, '%' and bytes above 127 become '.', "//" or "/*" ends the line;
// the receiver splits it at spaces and cuts every argument to 255 characters.
bool gameChannel(const std::string& sent, std::vector<std::string>* args) {
    if (sent.size() > 1022) return false;
    std::string s;
    for (size_t i = 0; i < sent.size(); ++i) {
        unsigned char c = (unsigned char)sent[i];
        if (c == '/' && i + 1 < sent.size() && (sent[i + 1] == '/' || sent[i + 1] == '*')) break;
        if (c == ';' || c == '\r' || c == '\n') c = ' ';
        if (c == '%' || c > 127) c = '.';
        s += (char)c;
    }
    args->clear();
    size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && s[at] == ' ') ++at;
        size_t end = s.find(' ', at);
        if (end == std::string::npos) end = s.size();
        if (end > at) args->push_back(s.substr(at, std::min<size_t>(end - at, 255)));
        at = end;
    }
    return true;
}

struct Side;
struct Wire {
    std::deque<std::string> inFlight;                // commands sent, not yet read
    std::function<bool(std::string&)> mangle;        // returns false to lose the command
    size_t sent = 0, acks = 0, longest = 0, mostInFlight = 0;
    bool rewritten = false;                          // the channel changed a command
};

struct Side {
    RgoaLink link;
    Wire* out = nullptr;
    std::vector<Bytes> got;
};

void emit(void* ctx, const char* command) {
    Side* s = static_cast<Side*>(ctx);
    std::string c = command;
    s->out->sent++;
    if (c.compare(0, 4, "rga ") == 0) s->out->acks++;
    s->out->longest = std::max(s->out->longest, c.size());
    if (s->out->mangle && !s->out->mangle(c)) return;
    s->out->inFlight.push_back(c);
    s->out->mostInFlight = std::max(s->out->mostInFlight, s->out->inFlight.size());
}

void deliver(void* ctx, const uint8_t* bytes, int length) {
    static_cast<Side*>(ctx)->got.emplace_back(bytes, bytes + length);
}

struct Pair : ::testing::Test {
    Wire ab, ba;   // client to server, server to client
    Side a, b;
    uint32_t now = 1000;

    void SetUp() override {
        a.out = &ab;
        b.out = &ba;
        rgoa_init(&a.link, 0x1234, emit, deliver, &a);
        rgoa_init(&b.link, 0x9876, emit, deliver, &b);
    }
    void read(Wire& w, Side& to) {
        while (!w.inFlight.empty()) {
            std::string c = w.inFlight.front();
            w.inFlight.pop_front();
            std::vector<std::string> args;
            if (!gameChannel(c, &args)) continue;
            std::string joined;
            for (auto& s : args) joined += (joined.empty() ? "" : " ") + s;
            if (joined != c) w.rewritten = true;
            std::vector<const char*> argv;
            for (auto& s : args) argv.push_back(s.c_str());
            EXPECT_EQ(rgoa_receive(&to.link, (int)argv.size(), argv.data(), now), 1) << c;
        }
    }
    // One game frame on each side: pump, then read what arrived.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            now += 16;
            rgoa_pump(&a.link, now);
            read(ab, b);
            rgoa_pump(&b.link, now);
            read(ba, a);
        }
    }
    void send(Side& s, const Bytes& f) { ASSERT_EQ(rgoa_send(&s.link, f.data(), (int)f.size(), now), 1); }
};

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)(seed + i * 7);   // every byte value
    return b;
}

TEST_F(Pair, FramesOfOneAnd1110BytesArriveWholeInOrderBothWays) {
    const Bytes one = {0x25}, big = pattern(1110, 0);   // '%' alone; all 256 values
    send(a, one);
    send(a, big);
    send(b, big);
    send(b, one);
    frames(4);
    ASSERT_EQ(b.got.size(), 2u);
    EXPECT_EQ(b.got[0], one);
    EXPECT_EQ(b.got[1], big);
    ASSERT_EQ(a.got.size(), 2u);
    EXPECT_EQ(a.got[0], big);
    EXPECT_EQ(a.got[1], one);
    EXPECT_FALSE(ab.rewritten);   // nothing we send is changed by the channel
    EXPECT_FALSE(ba.rewritten);
    EXPECT_LE(ab.longest, 1022u);
    EXPECT_EQ(rgoa_pending(&a.link), 0);   // acknowledged
    EXPECT_EQ(rgoa_pending(&b.link), 0);
    EXPECT_EQ(a.link.stats.resends + b.link.stats.resends, 0u);
}

TEST_F(Pair, EmptyFrameArrivesAndOversizedFrameIsRefused) {
    Bytes empty, most = pattern(RGOA_MAX_FRAME, 3), over = pattern(RGOA_MAX_FRAME + 1, 3);
    send(a, empty);
    send(a, most);
    EXPECT_EQ(rgoa_send(&a.link, over.data(), (int)over.size(), now), 0);
    frames(3);
    ASSERT_EQ(b.got.size(), 2u);
    EXPECT_TRUE(b.got[0].empty());
    EXPECT_EQ(b.got[1], most);
}

// Each case loses or damages exactly one command of the first frame; the frames after it
// arrive early. Resends put everything through whole, once and in order.
struct Damage {
    const char* name;
    std::function<bool(std::string&)> once;   // applied to the first matching command
    bool onAcks;                              // damage the receiver's acknowledgements instead
    int times;                                // how many matching commands
};

TEST_F(Pair, LostCutAlteredOrUnacknowledgedCommandsAreMadeGood) {
    const Damage cases[] = {
        {"lost piece", [](std::string&) { return false; }, false, 1},
        {"argument cut", [](std::string& c) { c.resize(c.size() - 100); return true; }, false, 1},
        {"hex altered", [](std::string& c) { c.back() = c.back() == '0' ? '1' : '0'; return true; }, false, 1},
        {"too long for the channel", [](std::string& c) { c += std::string(600, 'a'); return true; }, false, 1},
        {"every acknowledgement lost", [](std::string&) { return false; }, true, 3},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        ab = Wire();
        ba = Wire();
        a = Side();
        b = Side();
        SetUp();
        int damaged = 0;
        Wire& w = d.onAcks ? ba : ab;
        w.mangle = [&](std::string& c) {
            if (damaged == d.times || c.compare(0, 4, d.onAcks ? "rga " : "rgf ") != 0)
                return true;
            ++damaged;
            return d.once(c);
        };
        std::vector<Bytes> frames3 = {pattern(1110, 1), pattern(40, 2), pattern(1, 3)};
        for (auto& f : frames3) send(a, f);
        frames(3);
        if (!d.onAcks) {
            EXPECT_LT(b.got.size(), 3u);
        }
        frames(3 * (RGOA_RESEND_MS / 16) + 3);   // up to three rounds of resends
        ASSERT_EQ(b.got.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(b.got[i], frames3[i]);
        EXPECT_EQ(rgoa_pending(&a.link), 0);
        EXPECT_GE(a.link.stats.resends, 1u);
        if (d.onAcks) {
            EXPECT_GE(b.link.stats.duplicates, 1u);
        } else {
            EXPECT_GE(b.link.stats.refused + b.link.stats.early, 1u);
        }
    }
}

TEST_F(Pair, ManyFramesStayWithinTheWindowAndTheChannelsLimit) {
    std::vector<Bytes> sent;
    for (int i = 0; i < RGOA_QUEUE; ++i) {
        sent.push_back(pattern(1110 - (size_t)i * 30, (uint8_t)i));
        send(a, sent.back());
    }
    Bytes extra = pattern(5, 9);
    EXPECT_EQ(rgoa_send(&a.link, extra.data(), (int)extra.size(), now), 0);   // queue full
    // The game drops a client with more than 64 unacknowledged commands; read nothing for a
    // while to see the most that can pile up.
    rgoa_pump(&a.link, now);
    rgoa_pump(&a.link, now + 16);
    EXPECT_LE(ab.inFlight.size(), 64u);
    frames(40);
    ASSERT_EQ(b.got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(b.got[i], sent[i]) << i;
    EXPECT_LE(ba.acks, sent.size() / 4);   // one acknowledgement per burst, not per frame
}

TEST_F(Pair, ARestartedSenderIsRecognisedByItsNewSession) {
    send(a, pattern(10, 1));
    send(a, pattern(20, 2));
    frames(3);
    ASSERT_EQ(b.got.size(), 2u);
    rgoa_init(&a.link, 0x5555, emit, deliver, &a);   // the cgame was loaded again
    send(a, pattern(30, 3));
    frames(3);
    ASSERT_EQ(b.got.size(), 3u);
    EXPECT_EQ(b.got[2], pattern(30, 3));
    EXPECT_EQ(rgoa_pending(&a.link), 0);
}

TEST_F(Pair, MalformedCommandsAreRefusedAndOthersAreNotOurs) {
    const std::vector<std::vector<const char*>> bad = {
        {"rgf", "1", "1", "0", "1", "1"},                                  // no data
        {"rgf", "x", "1", "0", "1", "1", "0", "00"},                       // not a number
        {"rgf", "1", "1", "0", "2", "1", "0", "00"},                       // count does not fit
        {"rgf", "1", "1", "1", "1", "1", "0", "00"},                       // index past count
        {"rgf", "1", "1", "0", "1", "1201", "0", "00"},                    // too long
        {"rgf", "1", "1", "0", "1", "1", "0", "0g"},                       // not hex
        {"rgf", "1", "1", "0", "1", "1", "0", "0A"},                       // upper case
        {"rgf", "1", "1", "0", "1", "2", "0", "00"},                       // short
        {"rgf", "0", "1", "0", "1", "1", "0", "00"},                       // session 0
        {"rgf", "1", "1", "0", "1", "1", "99999999999", "00"},             // above 32 bits
        {"rga", "1"},                                                      // no sequence
    };
    for (auto& argv : bad) EXPECT_EQ(rgoa_receive(&b.link, (int)argv.size(), argv.data(), now), 1);
    EXPECT_EQ(b.link.stats.refused, bad.size());
    EXPECT_TRUE(b.got.empty());
    const char* other[] = {"say", "hello"};
    EXPECT_EQ(rgoa_receive(&b.link, 2, other, now), 0);
    EXPECT_EQ(rgoa_receive(&b.link, 0, other, now), 0);
}

}  // namespace
