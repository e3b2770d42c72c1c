// master_server.h - the master servers' side of the security information: '1' master updates
// scrambled with an update key, 'C' security transfers (header and pieces, optionally packed
// with zlib, scrambled with the client's token), the request datagram a client sends, a small
// UDP socket, and a master server that answers requests on a loopback UDP port.
//
// Sections: digest and packing | packets to the client | requests | UDP | master server
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "peer/peer.h"

namespace rgpeer {

// ---- digest and packing ------------------------------------------------------------------
Bytes zlibPack(const Bytes& data);                               // zlib stream, default level

// ---- packets to the client (the game hands each to the module as event 13) -----------------
// "RG_1" and the master text (no NUL) XORed with key byte i % 16.
Bytes masterUpdatePacket(const uint8_t key[16], const std::string& text);

// 'C' bodies are scrambled from offset 4 on: byte p XOR token[(p + 8) % token length].
void scrambleTransferBody(uint8_t* body, size_t n, const std::string& token);
// "RG_C", id (BE), "KVFH", unpackedSize (BE), sentSize (BE), digest, name and NUL.
Bytes transferHeader(uint32_t id, uint32_t unpackedSize, uint32_t sentSize,
                     const uint8_t digest[16], const std::string& name, const std::string& token);
// "RG_C", id (BE), "KVFB", piece number (BE), up to 1024 data bytes.
Bytes transferPiece(uint32_t id, uint32_t number, const uint8_t* data, size_t n,
                    const std::string& token);
// A whole file: the header and every piece in order. Packed: the data goes zlib-compressed
// (unpackedSize is the file's size, sentSize the packed size).
std::vector<Bytes> transferPackets(uint32_t id, const std::string& name, const Bytes& file,
                                   bool pack, const std::string& token);

// ---- requests from the client ----------------------------------------------------------------
struct MasterRequest {
    bool ok = false;          // "RGMQ token C" with its NUL
    std::string token;        // the client's token
    char letter = 0;          // 'C'
};
MasterRequest parseMasterRequest(const uint8_t* p, size_t n);

// ---- UDP -----------------------------------------------------------------------------------
struct UdpSocket {
    intptr_t fd = -1;                                    // the socket, -1 while closed
    uint16_t port = 0;                                   // local port after open
    bool open(uint16_t localPort);                       // 127.0.0.1, 0 picks a free port
    void close();
    bool sendTo(const std::string& address, uint16_t port, const uint8_t* p, size_t n);
    // One waiting datagram, or false at once when there is none.
    bool receive(Bytes* out, std::string* fromAddress, uint16_t* fromPort);
    // As receive, waiting up to ms milliseconds for one.
    bool receiveWait(Bytes* out, std::string* fromAddress, uint16_t* fromPort, int ms);
};

// ---- master server ------------------------------------------------------------------------------
struct MasterFile {
    std::string name;          // the name it is stored under (or "rgcl.db" for a master text)
    Bytes data;                // its contents
    bool pack = false;         // sent packed with zlib
};

struct MasterServer {
    UdpSocket socket;                   // where requests arrive and answers leave
    uint8_t updateKey[16] = {};         // the key its '1' updates are scrambled with
    std::string updateText;             // master text sent as a '1' update; empty: none
    std::vector<MasterFile> files;      // sent as 'C' transfers after every request
    uint32_t nextId = 1;                // id of the next transfer
    std::string clientToken;            // learnt from the last request
    int requests = 0;                   // genuine requests answered
    std::vector<std::string> log;       // one line per request and answer, for transcripts

    bool start(uint16_t port = 0);      // listen on 127.0.0.1
    void stop() { socket.close(); }
    // Reads every waiting datagram; a genuine request is answered to its sender with the
    // update and the transfers. Returns the number of requests answered.
    int poll();
};

}  // namespace rgpeer
