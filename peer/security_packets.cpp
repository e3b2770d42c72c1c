// security_packets.cpp - what master servers and game servers send a client as security
// information: '1' master updates and 'C' security transfers, and the client's request
// datagram they answer.
#include <string.h>

#include <zlib.h>

#include "peer/master_server.h"

namespace rgpeer {

// Builds complete datagrams in memory and parses one kind of request, keeping no state between
// calls. transferPackets drives a transfer: it optionally packs the file, digests the result, then
// emits one header followed by numbered pieces. Header and piece bodies both start with a
// big-endian id and a four-letter tag, and both go through finish, which scrambles the body before
// adding the plain prefix.
static void putBE32(Bytes& b, uint32_t v) {
    b.push_back((uint8_t)(v >> 24));
    b.push_back((uint8_t)(v >> 16));
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}

// compress overwrites n, at first the worst-case size, with the real length, so the second resize
// trims the buffer. An empty result means failure.
Bytes zlibPack(const Bytes& data) {
    uLongf n = compressBound((uLong)data.size());
    Bytes out(n);
    if (compress(out.data(), &n, data.data(), (uLong)data.size()) != Z_OK) return Bytes();
    out.resize(n);
    return out;
}

Bytes masterUpdatePacket(const uint8_t key[16], const std::string& text) {
    Bytes b = {'R', 'G', '_', '1'};
    for (size_t i = 0; i < text.size(); ++i) b.push_back((uint8_t)text[i] ^ key[i % 16]);
    return b;
}

void scrambleTransferBody(uint8_t* body, size_t n, const std::string& token) {
    if (token.empty()) return;
    // The id in bytes 0 to 3 stays readable. With a 10-character token, body[4] uses token[12 %
    // 10], which is token[2]. XOR undoes itself, so a second call with the same token restores the
    // body.
    for (size_t p = 4; p < n; ++p) body[p] ^= (uint8_t)token[(p + 8) % token.size()];
}

static Bytes finish(Bytes body, const std::string& token) {
    scrambleTransferBody(body.data(), body.size(), token);
    Bytes packet = {'R', 'G', '_', 'C'};
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

Bytes transferHeader(uint32_t id, uint32_t unpackedSize, uint32_t sentSize,
                     const uint8_t digest[16], const std::string& name, const std::string& token) {
    Bytes body;
    putBE32(body, id);
    body.insert(body.end(), {'K', 'V', 'F', 'H'});
    putBE32(body, unpackedSize);
    putBE32(body, sentSize);
    body.insert(body.end(), digest, digest + 16);
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    return finish(body, token);
}

Bytes transferPiece(uint32_t id, uint32_t number, const uint8_t* data, size_t n,
                    const std::string& token) {
    Bytes body;
    putBE32(body, id);
    body.insert(body.end(), {'K', 'V', 'F', 'B'});
    putBE32(body, number);
    body.insert(body.end(), data, data + n);
    return finish(body, token);
}

std::vector<Bytes> transferPackets(uint32_t id, const std::string& name, const Bytes& file,
                                   bool pack, const std::string& token) {
    Bytes sent = pack ? zlibPack(file) : file;
    uint8_t digest[16];
    // The digest covers the bytes as sent, so it must follow packing.
    md5(sent.data(), sent.size(), digest);
    std::vector<Bytes> out;
    out.push_back(transferHeader(id, (uint32_t)file.size(), (uint32_t)sent.size(), digest, name,
                                 token));
    // 2500 bytes give pieces 0, 1 and 2 of 1024, 1024 and 452 bytes.
    for (size_t o = 0, k = 0; o < sent.size(); o += 1024, ++k) {
        size_t n = sent.size() - o < 1024 ? sent.size() - o : 1024;
        out.push_back(transferPiece(id, (uint32_t)k, sent.data() + o, n, token));
    }
    return out;
}

MasterRequest parseMasterRequest(const uint8_t* p, size_t n) {
    MasterRequest r;
    if (!p || n < 8 || p[n - 1] != 0 || memcmp(p, "RGMQ ", 5) != 0) return r;
    std::string text((const char*)p + 5, n - 6);
    size_t sp = text.rfind(' ');
    // Exactly one character must follow the last space: "12345678 A" has sp 8 and size 10.
    if (sp == std::string::npos || sp == 0 || sp + 2 != text.size()) return r;
    r.token = text.substr(0, sp);
    r.letter = text[sp + 1];
    r.ok = r.token.find('\0') == std::string::npos && r.token.size() >= 8 &&
           r.token.size() <= 15;
    return r;
}

}  // namespace rgpeer
