// Security information as a host sees it: '1' master updates merged into rgcl.db, 'C'
// security transfers checked, unpacked and stored or merged, the master contact every 30
// minutes and RG_NEXTMASTER, and the drop file. Packets come from peer/.
#include <string.h>
#include <sys/stat.h>

#include "fake_host.h"
#include "peer/master_server.h"

using rgpeer::Bytes;

namespace {

const char kHeader[] = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";
const char kNew[] = "Received New Security Information";
const char kConflict[] = "Security Discrepancy in Master file";
const std::string kD1(32, 'A'), kD2(32, 'B'), kD3(32, 'C');

std::string entry(char cat, char plat, int number, const std::string& value,
                  const std::string& t1 = kD1, const std::string& t2 = kD2) {
    return "<p> F " + std::string(1, cat) + " " + std::string(1, plat) + " " +
           std::to_string(number) + " " + value + " " + t1 + " " + t2 + "\r\n";
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (uint8_t)(seed >> 16);
    }
    return b;
}

}  // namespace

class SecurityInfo : public FakeHost {
protected:
    std::string token;   // the client's token, learnt from its master request

    void SetUp() override {
        FakeHost::SetUp();
        for (int i = 0; i < 16; ++i) link.updateKey[i] = (uint8_t)(0xA5 + 29 * i);
        serverAddress = "203.0.113.5:27960";
    }
    // Start-up with this master database (the writer's header in front).
    void begin(const std::string& records) {
        writeFile(modulePath("rgcl.db"), kHeader + records);
        startUp();
        clearRecords();
    }
    std::string db() const { return readFile(modulePath("rgcl.db")); }
    void update(const std::string& text) {
        packet(rgpeer::masterUpdatePacket(link.updateKey, text));
        pumpUntilIdle(2);
    }
    // RG_NEXTMASTER until the contact reaches a datagram record; returns the datagrams seen.
    void learnToken() {
        for (int i = 0; i < 4 && datagrams.empty(); ++i) {
            console("RG_NEXTMASTER");
            pumpUntilIdle(2);
        }
        ASSERT_FALSE(datagrams.empty()) << "no master request";
        const Bytes& d = datagrams.back().bytes;
        rgpeer::MasterRequest r = rgpeer::parseMasterRequest(d.data(), d.size());
        ASSERT_TRUE(r.ok) << std::string(d.begin(), d.end());
        EXPECT_EQ(r.letter, 'C');
        token = r.token;
        clearRecords();
    }
    // Packets into the queue, with drain rounds between so that it never overflows.
    void send(const std::vector<Bytes>& packets) {
        for (size_t i = 0; i < packets.size(); ++i) {
            packet(packets[i]);
            if (i % 100 == 99) pumpUntilIdle(2);
        }
    }
    void sendFile(uint32_t id, const std::string& name, const Bytes& data, bool pack = false) {
        send(rgpeer::transferPackets(id, name, data, pack, token));
    }
    Bytes header(uint32_t id, uint32_t unpacked, const Bytes& sent, const std::string& name) {
        uint8_t digest[16];
        rgpeer::md5(sent.data(), sent.size(), digest);
        return rgpeer::transferHeader(id, unpacked, (uint32_t)sent.size(), digest, name, token);
    }
    Bytes piece(uint32_t id, uint32_t k, const Bytes& data) {
        size_t o = (size_t)k * 1024, n = data.size() - o < 1024 ? data.size() - o : 1024;
        return rgpeer::transferPiece(id, k, data.data() + o, n, token);
    }
    bool failedWith(const std::string& error, const std::string& name) const {
        return printedContains("(" + error + "): " + name);
    }
};

// ---- '1' master updates ----------------------------------------------------------------------

TEST_F(SecurityInfo, UpdateAddsAnEntryOnceAndAgainAfterAContact) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    const std::string text = "<p> S 2 X 1 0 " + entry('A', 'W', 7, "1F00");
    update(text);
    EXPECT_EQ(countPrinted(kNew), 1);
    EXPECT_EQ(db(), kHeader + std::string("<p> S 2 127.0.0.1 27950 0\r\n") +
                        entry('A', 'W', 7, "1F00"));

    clearRecords();
    update(text);
    EXPECT_TRUE(printed.empty()) << printed[0];

    learnToken();   // a contact: the record's contacts count is 1 now
    update(text);
    EXPECT_EQ(countPrinted(kNew), 1) << "the reset of the contacts count is a change";
    EXPECT_NE(db().find("<p> S 2 127.0.0.1 27950 0\r\n"), std::string::npos);
}

TEST_F(SecurityInfo, ContradictionChangesNothing) {
    const std::string records = "<p> S 2 127.0.0.1 27950 0\r\n" + entry('A', 'W', 7, "1F00");
    begin(records);
    std::string before = db();
    struct Case { const char* what; std::string line; };
    const Case cases[] = {
        {"other digest", entry('A', 'W', 7, "1F00", kD3)},
        {"other second digest", entry('A', 'W', 7, "1F00", kD1, kD3)},
        {"other value", entry('A', 'W', 7, "1F01")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearRecords();
        update("<p> S 2 X 1 0 " + c.line + entry('C', 'W', 1, "5"));
        EXPECT_EQ(printed, std::vector<std::string>{kConflict});
        EXPECT_EQ(db(), before);
    }
}

TEST_F(SecurityInfo, OneNewEntryPerListAndPacket) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    const std::string text = "<p> S 2 X 1 0 " + entry('A', 'W', 1, "10") + entry('A', 'W', 2, "20") +
                             entry('A', 'W', 3, "30") + entry('S', 'M', 9, "90");
    for (int round = 1; round <= 4; ++round) {
        clearRecords();
        update(text);
        std::string d = db();
        EXPECT_EQ(countPrinted(kNew), round <= 3 ? 1 : 0) << round;
        EXPECT_EQ(d.find(entry('A', 'W', 2, "20")) != std::string::npos, round >= 2) << round;
        EXPECT_EQ(d.find(entry('A', 'W', 3, "30")) != std::string::npos, round >= 3) << round;
        EXPECT_NE(d.find(entry('S', 'M', 9, "90")), std::string::npos) << "other lists at once";
    }
}

TEST_F(SecurityInfo, FullListLosesItsLowestNumber) {
    std::string records = "<p> S 2 127.0.0.1 27950 0\r\n";
    const int numbers[8] = {14, 9, 30, 5, 22, 17, 41, 8};
    for (int n : numbers) records += entry('C', 'W', n, "1");
    begin(records);
    update("<p> S 2 X 1 0 " + entry('C', 'W', 50, "2"));
    std::string expected = "<p> S 2 127.0.0.1 27950 0\r\n";
    for (int n : numbers) expected += n == 5 ? entry('C', 'W', 50, "2") : entry('C', 'W', n, "1");
    EXPECT_EQ(db(), kHeader + expected);
}

TEST_F(SecurityInfo, NewKindsFillTheTableToFour) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n<p> S 3 127.0.0.3 3 0\r\n<p> S 4 127.0.0.4 4 0\r\n");
    update("<p> S 5 127.0.0.5 5 0 " + entry('A', 'L', 1, "1"));
    EXPECT_EQ(countPrinted(kNew), 1);
    EXPECT_NE(db().find("<p> S 5 127.0.0.5 5 0\r\n" + entry('A', 'L', 1, "1")), std::string::npos);
    std::string four = db();
    clearRecords();
    update("<p> S 6 127.0.0.6 6 0 " + entry('A', 'L', 2, "1"));
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(db(), four);
}

TEST_F(SecurityInfo, AlternateHostsOnlyWithSomethingNewAndNeverAThird) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    const std::string hosts = "<p> M 10.0.0.1 1 <p> M 10.0.0.2 2 <p> M 10.0.0.3 3 ";
    update("<p> S 2 X 1 0 " + hosts);
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(db().find("<p> M"), std::string::npos);

    const std::string text = "<p> S 2 X 1 0 " + hosts + entry('A', 'W', 1, "1") +
                             entry('A', 'W', 2, "2") + entry('A', 'W', 3, "3");
    for (int round = 1; round <= 3; ++round) update(text);
    std::string d = db();
    EXPECT_NE(d.find("<p> M 10.0.0.1 1\r\n<p> M 10.0.0.2 2\r\n<p> F"), std::string::npos) << d;
    EXPECT_EQ(d.find("10.0.0.3"), std::string::npos) << d;
}

TEST_F(SecurityInfo, UpdateBodiesOfAnySizeAndAWrongKey) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    std::string before = db();
    packet({'R', 'G', '_', '1'});   // no body at all
    uint8_t wrong[16];
    for (int i = 0; i < 16; ++i) wrong[i] = (uint8_t)(link.updateKey[i] ^ 0x20);
    packet(rgpeer::masterUpdatePacket(wrong, "<p> S 2 X 1 0 " + entry('A', 'W', 1, "1")));
    pumpUntilIdle(2);
    EXPECT_EQ(db(), before);

    // 65535 bytes: only the first 1400 are read, so an entry behind them never arrives.
    std::string text = "<p> S 2 X 1 0 " + entry('A', 'W', 1, "1");
    text += std::string(1400 - text.size() - 2, ' ') + entry('A', 'W', 2, "2");
    text.resize(65535, 'z');
    update(text);
    EXPECT_EQ(countPrinted(kNew), 1);
    EXPECT_NE(db().find(entry('A', 'W', 1, "1")), std::string::npos);
    EXPECT_EQ(db().find(entry('A', 'W', 2, "2")), std::string::npos);
}

TEST_F(SecurityInfo, RefusedWriteKeepsTheOldDatabase) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    std::string before = db();
    ASSERT_EQ(mkdir(modulePath("rgcl.db.tmp").c_str(), 0755), 0);   // the temporary file cannot be made
    update("<p> S 2 X 1 0 " + entry('A', 'W', 1, "1"));
    EXPECT_EQ(countPrinted(kNew), 1);
    EXPECT_EQ(db(), before);
}

// ---- 'C' security transfers ------------------------------------------------------------------------

TEST_F(SecurityInfo, PiecesInAnyOrderAndPiecesCountedNotToldApart) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    learnToken();
    Bytes file = pattern(2500, 1);
    struct Case { const char* what; std::vector<uint32_t> pieces; bool stored; };
    const Case cases[] = {
        {"2 0 1", {2, 0, 1}, true},
        {"1 2 0", {1, 2, 0}, true},
        {"2 twice, 1 never", {0, 2, 2}, false},
    };
    uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearRecords();
        std::string name = "file" + std::to_string(id) + ".bin";
        packet(header(id, 2500, file, name));
        for (uint32_t k : c.pieces) packet(piece(id, k, file));
        pumpUntilIdle(4);
        if (c.stored) {
            EXPECT_EQ(readFile(modulePath(name)), std::string(file.begin(), file.end()));
            EXPECT_TRUE(printed.empty());
        } else {
            EXPECT_FALSE(fileExists(modulePath(name)));
            EXPECT_TRUE(failedWith("digest mismatch", name)) << lastPrinted();
        }
        ++id;
    }
}

TEST_F(SecurityInfo, MissingPieceExpires120sAfterTheHeader) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    learnToken();
    Bytes file = pattern(2500, 2);
    for (uint32_t wait : {100000u, 130000u}) {
        SCOPED_TRACE(wait);
        uint32_t id = wait;
        std::string name = "late" + std::to_string(wait) + ".bin";
        packet(header(id, 2500, file, name));
        packet(piece(id, 0, file));
        packet(piece(id, 2, file));
        pumpUntilIdle(2);
        advance(wait);
        pumpUntilIdle(2);
        packet(piece(id, 1, file));
        pumpUntilIdle(4);
        EXPECT_EQ(fileExists(modulePath(name)), wait < 120000);
    }
}

TEST_F(SecurityInfo, SizesPackingAndDigests) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    learnToken();
    Bytes text = bytesOf(std::string(3000, 'x') + "end of the packed text\n");

    sendFile(1, "small.bin", pattern(200, 3));   // sentSize bytes 00 00 00 C8: one piece
    Bytes h = header(2, 200, pattern(200, 3), "small2.bin");
    EXPECT_EQ(h[16], 0x00 ^ (uint8_t)token[(12 + 8) % token.size()]);
    sendFile(3, "packed.txt", text, true);
    sendFile(4, "megabyte.bin", pattern(1 << 20, 4), true);   // several steps of work
    Bytes bad = rgpeer::transferPackets(5, "bad.bin", pattern(3000, 5), false, token)[0];
    send({bad});
    Bytes other = pattern(3000, 6);
    for (uint32_t k = 0; k < 3; ++k) packet(piece(5, k, other));
    pumpUntilIdle(100);   // the megabyte takes some 30 periodic steps

    EXPECT_EQ(readFile(modulePath("small.bin")).size(), 200u);
    EXPECT_EQ(readFile(modulePath("packed.txt")), std::string(text.begin(), text.end()));
    Bytes mb = pattern(1 << 20, 4);
    EXPECT_EQ(readFile(modulePath("megabyte.bin")), std::string(mb.begin(), mb.end()));
    EXPECT_FALSE(fileExists(modulePath("bad.bin")));
    EXPECT_TRUE(failedWith("digest mismatch", "bad.bin"));
    EXPECT_EQ(printed.size(), 1u);
}

TEST_F(SecurityInfo, PackedDataThatDoesNotFitItsSize) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    learnToken();
    Bytes file = bytesOf(std::string(100000, 'a'));   // packs to a few hundred bytes
    Bytes packed = rgpeer::zlibPack(file);
    struct Case { const char* name; uint32_t unpacked; Bytes sent; };
    Bytes cut(packed.begin(), packed.end() - 10);
    const Case cases[] = {
        {"bomb.txt", 50000, packed},        // more data than announced
        {"short.txt", 200000, packed},      // the data fills less than announced
        {"cut.txt", 100000, cut},           // the stream ends early
        {"plain.txt", 100001, file},        // not a zlib stream at all
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        packet(header(id, c.unpacked, c.sent, c.name));
        for (uint32_t k = 0; (size_t)k * 1024 < c.sent.size(); ++k) packet(piece(id, k, c.sent));
        ++id;
    }
    pumpUntilIdle(12);
    for (const Case& c : cases) {
        EXPECT_TRUE(failedWith("unpacking failed", c.name)) << c.name;
        EXPECT_FALSE(fileExists(modulePath(c.name))) << c.name;
    }
}

TEST_F(SecurityInfo, NamesATransferMayBeStoredUnder) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    learnToken();
    mkdir(modulePath("dll").c_str(), 0755);
    mkdir(modulePath("htm").c_str(), 0755);
    mkdir(modulePath("maps").c_str(), 0755);
    console("rg_RegNameFn maps\\names.dat");
    struct Case { const char* name; const char* stored; };   // stored: where it lands, or null
    const Case cases[] = {
        {"notes.txt", "notes.txt"},
        {"maps\\arena.txt", "maps/arena.txt"},
        {"..\\up.txt", nullptr},
        {"maps\\..\\..\\up2.txt", nullptr},
        {"C:up3.txt", nullptr},
        {"\\abs.txt", nullptr},
        {"/abs2.txt", nullptr},
        {"dll\\x.dll", nullptr},
        {"dll\\x.txt", nullptr},
        {"HTM\\x.htm", nullptr},
        {"rgcl.cfg", nullptr},
        {"evil.cfg", nullptr},
        {"maps\\auto.CFG", nullptr},
        {"rgag.dll", nullptr},
        {"rgclnew.dll", nullptr},
        {"tool.exe", nullptr},
        {"lib.so", nullptr},
        {"rgcl2.db", nullptr},
        {"RGCLSEC.DB", nullptr},
        {"rgcllog.cfg", nullptr},
        {"regname.dat", nullptr},
        {"regname1.dat", nullptr},
        {"rgclev.log", nullptr},
        {"RGAGPKT.LOG", nullptr},
        {"rgsslog.htm", nullptr},
        {"maps\\rgcl.log", nullptr},
        {"maps\\rgclnotes.txt", "maps/rgclnotes.txt"},
        {"MAPS\\NAMES.DAT", nullptr},   // the registered names, wherever rg_RegNameFn puts them
        {"evil.cfg.", nullptr},
        {"evil.cfg ", nullptr},
        {"REGNAM~1.DAT", nullptr},
    };
    uint32_t id = 1;
    Bytes data = bytesOf("bind x quit\n");
    for (const Case& c : cases) sendFile(id++, c.name, data);
    pumpUntilIdle(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            EXPECT_EQ(readFile(modulePath(c.stored)), "bind x quit\n");
        } else {
            EXPECT_TRUE(failedWith("name not allowed", c.name));
        }
    }
    EXPECT_FALSE(fileExists(homePath + "up.txt"));
    EXPECT_FALSE(fileExists(homePath + "up2.txt"));
    EXPECT_FALSE(fileExists(modulePath("rgcl.cfg")));
    EXPECT_FALSE(fileExists(modulePath("evil.cfg")));
    EXPECT_FALSE(fileExists(modulePath("dll/x.dll")));
    EXPECT_FALSE(fileExists(modulePath("htm/x.htm")));
    EXPECT_EQ(readFile(modulePath("rgcl2.db")).find("bind x"), std::string::npos);
}

TEST_F(SecurityInfo, MasterTextTransfersMergeIntoTheSecondFile) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    learnToken();
    std::string before = db();
    std::string text = "<p> S 2 X 1 0 " + entry('A', 'W', 3, "33");
    sendFile(1, "rgcl.db", bytesOf(text), true);
    sendFile(2, "scratch.tmp", bytesOf("never stored"));
    sendFile(3, "x.rgcl.db", bytesOf(std::string("<p> S 2 X 1 0\0junk", 18)));
    pumpUntilIdle(6);
    EXPECT_NE(readFile(modulePath("rgcl2.db")).find(entry('A', 'W', 3, "33")), std::string::npos);
    EXPECT_EQ(db(), before) << "rgcl.db is rewritten only by '1' updates";
    EXPECT_FALSE(fileExists(modulePath("scratch.tmp")));
    EXPECT_TRUE(failedWith("master text not readable", "x.rgcl.db"));
    EXPECT_EQ(printed.size(), 2u) << "the new-information message and one failure";
}

TEST_F(SecurityInfo, HostileHeadersAndPieces) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    learnToken();
    Bytes file = pattern(2048, 7);
    uint8_t digest[16];
    rgpeer::md5(file.data(), file.size(), digest);
    // Headers above the limit are ignored, so the same id can start a sane transfer later.
    packet(rgpeer::transferHeader(1, 2048, 0xFFFFFFFFu, digest, "huge.bin", token));
    packet(rgpeer::transferHeader(2, 0x80000000u, 2048, digest, "huge2.bin", token));
    packet(rgpeer::transferHeader(3, 2048, 0, digest, "empty.bin", token));
    pumpUntilIdle(2);
    for (uint32_t id : {1u, 2u, 3u}) {
        std::string name = "sane" + std::to_string(id) + ".bin";
        packet(rgpeer::transferHeader(id, 2048, 2048, digest, name, token));
        // A piece number whose offset passes 2^32 would wrap to offset 1024.
        packet(rgpeer::transferPiece(id, 0x400001u, file.data() + 1024, 1024, token));
        packet(piece(id, 0, file));
        pumpUntilIdle(4);
        EXPECT_FALSE(fileExists(modulePath(name)));
        packet(piece(id, 1, file));
        pumpUntilIdle(4);
        EXPECT_EQ(readFile(modulePath(name)), std::string(file.begin(), file.end())) << name;
    }
    // Short bodies, a piece for an unknown id, unknown tags, a piece of more than 1024 bytes.
    packet({'R', 'G', '_', 'C'});
    packet({'R', 'G', '_', 'C', 0, 0, 0, 9, 'K'});
    packet(rgpeer::transferPiece(77, 0, file.data(), 100, token));
    Bytes big(1500, 1);
    packet(rgpeer::transferHeader(8, 1500, 1500, digest, "big.bin", token));
    packet(rgpeer::transferPiece(8, 0, big.data(), big.size(), token));
    pumpUntilIdle(4);
    EXPECT_FALSE(fileExists(modulePath("big.bin")));
    EXPECT_TRUE(printed.empty()) << printed[0];
}

TEST_F(SecurityInfo, FailedStoresLeaveNothingHalfWritten) {
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    learnToken();
    ASSERT_EQ(mkdir(modulePath("taken.txt").c_str(), 0755), 0);   // the target is a directory
    sendFile(1, "taken.txt", pattern(5000, 8));
    sendFile(2, "nodir\\x.txt", pattern(10, 9));
    pumpUntilIdle(6);
    EXPECT_TRUE(failedWith("file written incompletely", "taken.txt"));
    EXPECT_TRUE(failedWith("file not openable", "nodir\\x.txt"));
    EXPECT_FALSE(fileExists(modulePath("taken.txt.tmp")));
    EXPECT_FALSE(fileExists(modulePath("nodir")));
}

// ---- master contact ----------------------------------------------------------------------------

TEST_F(SecurityInfo, ContactRotationEveryThirtyMinutes) {
    begin("<p> S 2 127.0.0.2 90000 0\r\n<p> S 0 \r\n<p> S 1 127.0.0.1 1 0\r\n"
          "<p> S 3 127.0.0.3 27953 0\r\n");
    setTick(2000000);   // past the first 30 minutes: the next periodic step contacts
    std::vector<std::string> seen;
    for (int period = 0; period < 8; ++period) {
        clearRecords();
        pumpUntilIdle(2);
        std::string what = "none";
        if (!datagrams.empty()) what = datagrams[0].address + ":" + std::to_string(datagrams[0].port);
        for (auto& n : named)
            if (n.first == "CL_RequestMasterRG") what = "host";
        EXPECT_LE(datagrams.size() + (what == "host"), 1u);
        seen.push_back(what);
        clearRecords();
        advance(1799000 - 2000);   // not yet due
        pumpUntilIdle(2);
        EXPECT_TRUE(datagrams.empty() && named.empty()) << period;
    }
    // Whatever index start-up drew, the records come in turn; port 90000 goes out as 24464.
    const std::vector<std::string> order = {"127.0.0.2:24464", "host", "none", "127.0.0.3:27953"};
    size_t start = 0;
    while (start < 4 && order[start] != seen[0]) ++start;
    ASSERT_LT(start, 4u) << seen[0];
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], order[(start + i) % 4]) << i;
    std::string second = readFile(modulePath("rgcl2.db"));
    EXPECT_NE(second.find("<p> S 2 127.0.0.2 90000 2\r\n"), std::string::npos) << second;
    EXPECT_NE(second.find("<p> S 3 127.0.0.3 27953 2\r\n"), std::string::npos) << second;
}

TEST_F(SecurityInfo, NextMasterContactsAtOnceAndOnlyOnce) {
    begin("<p> S 2 127.0.0.2 27952 0\r\n<p> S 3 127.0.0.3 27953 0\r\n<p> S 4 127.0.0.4 27954 0\r\n"
          "<p> S 5 127.0.0.5 27955 0\r\n");
    EXPECT_EQ(cb(&link, RG_EV_CONSOLE, 14, (void*)"RG_NEXTMASTER", 0), 0);
    EXPECT_EQ(cb(&link, RG_EV_CONSOLE, 14, (void*)"RG_NEXTMASTER", 0), 0);
    pumpUntilIdle(6);
    ASSERT_EQ(datagrams.size(), 1u);
    const Bytes& d = datagrams[0].bytes;
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.back(), 0) << "the request travels with its NUL";
    EXPECT_TRUE(rgpeer::parseMasterRequest(d.data(), d.size()).ok);
    EXPECT_TRUE(printedContains(datagrams[0].address));
}

// ---- drop file ---------------------------------------------------------------------------------

TEST_F(SecurityInfo, DropFileTakenInOnceAtStartUp) {
    writeFile(modulePath("rgclsec.db"), "<p> S 2 X 1 0 " + entry('C', 'L', 4, "44"));
    begin("<p> S 2 127.0.0.1 27950 0\r\n");
    EXPECT_FALSE(fileExists(modulePath("rgclsec.db")));
    EXPECT_NE(readFile(modulePath("rgcl2.db")).find(entry('C', 'L', 4, "44")), std::string::npos);

    writeFile(modulePath("rgclsec.db"), "<p> S 2 X 1 0 " + entry('C', 'L', 5, "55"));
    serverAddress = "203.0.113.9:27960";   // a server change runs the periodic steps anew
    pumpUntilIdle(6);
    EXPECT_TRUE(fileExists(modulePath("rgclsec.db"))) << "once per lifetime";
}

TEST_F(SecurityInfo, DropFilesThatCannotBeTakenIn) {
    struct Case { const char* what; int kind; };   // 0 directory, 1 empty, 2 too large, 3 NUL
    const Case cases[] = {{"directory", 0}, {"empty", 1}, {"too large", 2}, {"a NUL byte", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::string path = modulePath("rgclsec.db");
        std::string text = "<p> S 2 X 1 0 " + entry('C', 'L', 4, "44");
        if (c.kind == 0) ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        if (c.kind == 1) writeFile(path, "");
        if (c.kind == 2) writeFile(path, text + std::string(70000, ' '));
        if (c.kind == 3) writeFile(path, text + std::string(1, '\0'));
        begin("<p> S 2 127.0.0.1 27950 0\r\n");
        EXPECT_EQ(fileExists(path), c.kind == 0) << "deleted unless it is a directory";
        EXPECT_FALSE(fileExists(modulePath("rgcl2.db")));
        EXPECT_TRUE(printed.empty());
    }
}
