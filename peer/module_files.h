// module_files.h - the server's side of the agent and client module files: the packed module
// file (a zlib-compressed library written as hexadecimal digits in "<p>" paragraphs, with its
// lengths and MD5 digests in the header paragraph), the security entry a master file carries
// for a library, the 'G' header and 'H' pieces that send a file, the 'C' version check, the
// 'N' agent call, and the client's "OUPD" requests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "peer/peer.h"

namespace rgpeer {

std::string standardMd5Hex(const uint8_t* p, size_t n);   // 32 upper-case digits

// ---- libraries and their security entries -------------------------------------------------
struct ModuleEntryInfo {
    uint32_t length = 0;   // bytes of the library
    std::string whole;     // MD5 of the library
    std::string tail;      // MD5 of the library without its first byte
};
ModuleEntryInfo moduleEntryOf(const Bytes& library);
// The master-file line of the entry: "<p> F <category> W <version> <length hex> <whole> <tail>".
std::string masterEntryLine(char category, int32_t version, const ModuleEntryInfo& e);

// ---- packed module files -----------------------------------------------------------------------
// Packs a library: header paragraph, then data paragraphs of at most digitsPerParagraph digits
// (each paragraph stays below 2048 characters), each closed by "</p>" and a line break.
std::string packModuleFile(const Bytes& library, size_t digitsPerParagraph = 2000);
// Unpacks and verifies a packed file as the client does: header, data, both digests of the
// compressed data, zlib. False with error set when anything is wrong.
bool unpackModuleFile(const std::string& text, Bytes* library, std::string* error);

// ---- transfers ---------------------------------------------------------------------------------
// 'G' header payload: "<size> <32-digit MD5> <name>" and its NUL.
Bytes transferHeader(size_t size, const std::string& digest, const std::string& name);
Bytes transferPiece(uint16_t index, const uint8_t* data, size_t n);   // 'H', index high byte first
// The header and every 1024-byte piece of a file.
std::vector<Bytes> transferPayloads(const std::string& name, const std::string& file);

// ---- version check and agent calls ---------------------------------------------------------------
// 'C' text: "w <server> <client> <agent> <n0> <n1> <n2> <n3>".
Bytes versionCheckPayload(int32_t serverVersion, int32_t clientVersion, int32_t agentVersion,
                          const int32_t params[4]);
Bytes agentCallPayload(int32_t code, const std::string& argument);   // 'N' "<code> <argument>"

// ---- the client's requests -----------------------------------------------------------------------
struct UpdateRequest {
    bool ok = false;        // an "OUPD" payload
    char kind = 0;          // 'A' agent, 'C' client, 0 when none was named
    bool stop = false;      // "-1": the client holds no transfer
    int32_t piece = 0;      // the first piece wanted again
};
UpdateRequest parseUpdateRequest(const Bytes& payload);
// "E" or "F", 'w', a blank and the version: the client asks for a packed file.
bool parseFileRequest(const Bytes& payload, char* category, int32_t* version);

}  // namespace rgpeer
