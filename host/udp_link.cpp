// udp_link.cpp - real UDP for the module's datagrams, through peer/'s socket (BSD sockets, or
// Winsock in rghost.exe). Sends are reported in the transcript; arrivals are polled once per
// frame and handed to the module as event 13.
#include "host/udp_link.h"

#include "host/sim_game.h"
#include "peer/master_server.h"

static rgpeer::UdpSocket g_socket;
static void (*g_extra)() = nullptr;

static intptr_t RG_CDECL sendDatagram(const char* address, int32_t port, int32_t length,
                                      const void* bytes) {
    if (!address || length < 0 || !bytes) return 1;
    bool sent = g_socket.sendTo(address, (uint16_t)(port & 0xFFFF), (const uint8_t*)bytes,
                                (size_t)length);
    hostSay("datagram of %d bytes to %s:%d over UDP%s", length, address, port & 0xFFFF,
            sent ? "" : " (not sent)");
    return sent ? 0 : 1;
}

static void eachFrame() {
    if (g_extra) g_extra();
    rgpeer::Bytes in;
    std::string from;
    uint16_t fromPort = 0;
    while (g_socket.receive(&in, &from, &fromPort)) {
        hostSay("datagram of %zu bytes from %s:%u, to the module as a packet (event 13)",
                in.size(), from.c_str(), (unsigned)fromPort);
        g_game.packet(in.data(), (int32_t)in.size(), 0);
    }
}

bool udpLinkStart() {
    if (!g_socket.open(0)) {
        hostSay("no UDP socket: datagrams are only reported");
        return false;
    }
    g_game.onSendDatagram = sendDatagram;
    g_game.onFrame = eachFrame;
    hostSay("the game's UDP socket is 127.0.0.1:%u", (unsigned)g_socket.port);
    return true;
}

void udpLinkStop() {
    g_game.onSendDatagram = nullptr;
    g_game.onFrame = nullptr;
    g_socket.close();
}

uint16_t udpLinkPort() { return g_socket.port; }

void udpLinkAlsoEachFrame(void (*work)()) { g_extra = work; }
