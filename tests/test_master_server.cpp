// The master server of peer/ on real loopback UDP against the module: the module's request
// datagram goes out through a real socket, the server learns the token from it and answers
// with a '1' update and a packed 'C' transfer, which come back as event 13 packets.
#include <string.h>

#include <chrono>
#include <thread>

#include "common/md5.h"
#include "fake_host.h"
#include "peer/master_server.h"

using rgpeer::Bytes;

namespace {

std::string hex(const uint8_t d[16]) {
    char out[33];
    cl_digestToHex(d, out);
    return out;
}

}  // namespace

TEST(PeerSecurity, DigestMatchesTheModulesOwn) {
    uint8_t d[16];
    rgpeer::md5((const uint8_t*)"abc", 3, d);
    EXPECT_EQ(hex(d), "900150983CD24FB0D6963F7D28E17F72");
    for (size_t n : {0u, 55u, 56u, 63u, 64u, 65u, 1000u, 4099u}) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)(i * 31 + 7);
        uint8_t mine[16];
        rgpeer::md5(b.data(), b.size(), d);
        cl_md5Digest(b.data(), (int32_t)n, 0, mine);
        EXPECT_EQ(hex(d), hex(mine)) << n;
    }
}

TEST(PeerSecurity, RequestDatagrams) {
    struct Case { std::string bytes; bool ok; std::string token; };
    const Case cases[] = {
        {std::string("RGMQ abcdefgh C\0", 16), true, "abcdefgh"},
        {std::string("RGMQ a!b#c$d%e&f'g( C\0", 22), true, "a!b#c$d%e&f'g("},
        {std::string("RGMQ abcdefgh C", 15), false, ""},          // no NUL
        {std::string("RGMQ abc C\0", 11), false, ""},             // token too short
        {std::string("RGMQ abcdefgh\0", 14), false, ""},
        {std::string("XXXX abcdefgh C\0", 16), false, ""},
    };
    for (const Case& c : cases) {
        rgpeer::MasterRequest r =
            rgpeer::parseMasterRequest((const uint8_t*)c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.ok, c.ok) << c.bytes;
        if (c.ok) EXPECT_EQ(r.token, c.token);
    }
}

using MasterServerUdp = FakeHost;

TEST_F(MasterServerUdp, ContactUpdateAndTransferOverLoopback) {
    rgpeer::MasterServer server;
    if (!server.start(0)) GTEST_SKIP() << "no loopback UDP socket on this machine";
    rgpeer::UdpSocket game;   // the game's own socket: datagrams leave and arrive here
    ASSERT_TRUE(game.open(0));
    for (int i = 0; i < 16; ++i) link.updateKey[i] = (uint8_t)(i * 17 + 3);
    memcpy(server.updateKey, link.updateKey, 16);
    const std::string entry = "<p> F A W 1290 1F400 " + std::string(32, 'D') + " " +
                              std::string(32, 'E') + "\r\n";
    server.updateText = "<p> S 2 127.0.0.1 " + std::to_string(server.socket.port) + " 0 " + entry;
    std::string notes(20000, '.');
    notes += "master notes\n";
    server.files.push_back({"notes.txt", Bytes(notes.begin(), notes.end()), true});

    serverAddress = "203.0.113.5:27960";
    writeFile(modulePath("rgcl.db"),
              "<p> S 2 127.0.0.1 " + std::to_string(server.socket.port) + " 0\r\n");
    startUp();
    size_t forwarded = 0;
    for (int i = 0; i < 4 && server.requests == 0; ++i) {
        console("RG_NEXTMASTER");
        pumpUntilIdle(2);
        for (; forwarded < datagrams.size(); ++forwarded) {
            const Datagram& d = datagrams[forwarded];
            EXPECT_EQ(d.address, "127.0.0.1");
            ASSERT_TRUE(game.sendTo(d.address, (uint16_t)d.port, d.bytes.data(), d.bytes.size()));
        }
        for (int wait = 0; wait < 200 && forwarded && server.requests == 0; ++wait) {
            server.poll();
            if (!server.requests) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_EQ(server.requests, 1);
    EXPECT_EQ(server.clientToken.size() >= 8 && server.clientToken.size() <= 15, true);

    // Everything the server sent arrives at the game's socket and goes to the module.
    Bytes in;
    std::string from;
    uint16_t fromPort = 0;
    int packets = 0;
    while (game.receiveWait(&in, &from, &fromPort, 500)) {
        EXPECT_EQ(fromPort, server.socket.port);
        packet(in);
        ++packets;
    }
    EXPECT_EQ(packets, 1 + 1 + 1);   // the update, the transfer's header and its one piece
    pumpUntilIdle(6);
    EXPECT_NE(readFile(modulePath("rgcl.db")).find(entry), std::string::npos);
    EXPECT_TRUE(printedContains("Received New Security Information"));
    EXPECT_EQ(readFile(modulePath("notes.txt")), notes);
    game.close();
    server.stop();
}
