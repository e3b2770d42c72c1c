// peer.h - the other side of the client module's wire formats, for tests, benchmarks, the
// reference host and server integrators. It shares nothing with the module but the public
// headers in include/ravelgarde/, so that each side is proven against the other.
//
// Sections: game server session (key, sealing, packets to the client, frames from the client,
//           replies)
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "ravelgarde/protocol.h"

namespace rgpeer {

using Bytes = std::vector<uint8_t>;

// ---- game server session: key and sealing ---------------------------------------------
// The session key the client derives from its identity text and the four numbers of the
// server's authentication message (at most 32 characters; empty identity gives an empty key).
std::string deriveSessionKey(const std::string& identity, const int32_t numbers[4]);

uint32_t checkValue(const uint8_t* p, size_t n);                 // over plain payload bytes
void scramble(uint8_t* p, size_t n, const std::string& key);     // XOR with the key; own inverse

// Sealed body: check value (BE), length (BE 16 bits), scrambled payload. Empty key: the
// payload stays plain but header and check value are still written. A payload of 65536 bytes
// or more does not fit the length field: the result is empty and error says why.
Bytes sealBody(const std::string& key, const Bytes& payload, std::string* error = nullptr);

// ---- packets to the client (what the game hands the module as event 13) ------------------
Bytes textPayload(char letter, const std::string& text);          // letter, text, NUL
Bytes rulePayload(const std::string& line);                       // 'K' line NUL
Bytes queryPayload(char second, const std::string& text);         // 'B' second text NUL
// "RG_P", the client's SessionNumber (LE), then the payload (command letter and arguments).
Bytes plainPacket(uint32_t sessionNumber, const Bytes& payload);
// "RG_E" and the sealed body of the payload; empty, with error set, when it cannot be sealed.
Bytes sealedPacket(const std::string& key, const Bytes& payload, std::string* error = nullptr);

// ---- frames from the client ----------------------------------------------------------
struct Frame {
    bool ok = false;               // marker known and, for sealed frames, genuine
    bool sealed = false;           // "RG_E" (true) or "RG_P"
    uint32_t sessionNumber = 0;    // plain frames: the number in the header
    Bytes payload;                 // the plain payload
    std::string error;             // why ok is false
};
Frame openFrame(const std::string& key, const uint8_t* bytes, size_t n);
inline Frame openFrame(const std::string& key, const Bytes& b) {
    return openFrame(key, b.data(), b.size());
}

// ---- replies and requests inside a client's payload ---------------------------------------
enum class ReplyKind {
    Invalid,        // empty payload
    Announce,       // 'J': SessionNumber after a wrong 'P' packet
    BindingList,    // 'A': "[name = command] ... [N key binding match(es) found]"
    CvarList,       // 'Q': "\"name\" ... [N ... found]"
    CvarValue,      // 'L' or 'M': name = "value"
    RuleRequest,    // 'B' 'C' and a number
    Request,        // 'B' and another second letter, with the rest as text
    Kick,           // 'U' and the slot text
    Rcon,           // 'V' and the text
    RegNameList,    // 'R': "\"match\" \"digest\" kind " per registered name
    Other           // any other letter; text holds the rest
};

struct Reply {
    ReplyKind kind = ReplyKind::Invalid;
    char letter = 0;                       // first payload byte
    char second = 0;                       // 'B' requests: the second letter
    bool terminated = false;               // the text ended with a NUL inside the payload
    std::string text;                      // everything after the letter(s), up to the NUL
    uint32_t sessionNumber = 0;            // Announce
    std::vector<std::pair<std::string, std::string>> bindings;   // BindingList
    std::vector<std::string> names;        // CvarList
    std::string summary;                   // lists: the closing "[...]" text
    int32_t count = -1;                    // lists: the number in the summary; RuleRequest
    std::string name, value;               // CvarValue
    struct RegName { std::string match, digest; int kind = 0; };
    std::vector<RegName> regNames;         // RegNameList, in the client's order
};
Reply parseReply(const Bytes& payload);

// ---- registered names -------------------------------------------------------------------
// Printable form of a payload for transcripts: letters as they are, the NUL as \0, other
// bytes as \xNN.
std::string printable(const Bytes& b);

// MD5 (RFC 1321): from the standard chaining words, or from the four given ones.
void md5(const uint8_t* p, size_t n, uint8_t out[16]);
void md5From(const uint32_t start[4], const uint8_t* p, size_t n, uint8_t out[16]);

// The digest a client reports for a registered name's password: MD5 started from the shared
// start words RG_REGNAME_MD5_A..D, as 32 upper-case hexadecimal digits. A server checks a
// player's password against it.
std::string regNamePasswordDigest(const std::string& password);

}  // namespace rgpeer
