// module_files.cpp - packed module files, security entries, transfers and version checks on
// the server's side. The reader here is written apart from the client's, so each checks the
// other.
#include "peer/module_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

namespace rgpeer {

// Each snprintf writes two digits and a NUL that the next pair overwrites; the last NUL lands in
// hex[32]. The digits are upper case, which matters because unpackModuleFile compares digests as
// text.
std::string standardMd5Hex(const uint8_t* p, size_t n) {
    uint8_t d[16];
    md5(p, n, d);
    char hex[33];
    for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02X", (unsigned)d[i]);
    return hex;
}

// Takes two digests, one of the whole library and one without its first byte. An empty library
// gets the digest of no data for both, since size() - 1 would wrap around.
ModuleEntryInfo moduleEntryOf(const Bytes& library) {
    ModuleEntryInfo e;
    e.length = (uint32_t)library.size();
    e.whole = standardMd5Hex(library.data(), library.size());
    e.tail = library.empty() ? standardMd5Hex(nullptr, 0)
                             : standardMd5Hex(library.data() + 1, library.size() - 1);
    return e;
}

// The version is written in decimal but the length in hex, so 4096 bytes appear as 1000.
std::string masterEntryLine(char category, int32_t version, const ModuleEntryInfo& e) {
    char line[160];
    snprintf(line, sizeof line, "<p> F %c W %d %X %s %s\r\n", category, version, e.length,
             e.whole.c_str(), e.tail.c_str());
    return line;
}

// Writes the form unpackModuleFile reads: a header paragraph with S, both sizes in hex and two
// digests of the compressed bytes, then the data as hex paragraphs. Returns an empty string if
// zlib fails.
std::string packModuleFile(const Bytes& library, size_t digitsPerParagraph) {
    uLongf room = compressBound((uLong)library.size());
    Bytes packed(room);
    if (compress(packed.data(), &room, library.data(), (uLong)library.size()) != Z_OK) return "";
    // compress has replaced room, until now the upper bound, with the real size.
    packed.resize(room);
    // Below 2 the inner loop would never take a byte and the outer one would not end.
    if (digitsPerParagraph < 2) digitsPerParagraph = 2;
    if (digitsPerParagraph > 2040) digitsPerParagraph = 2040;
    char head[160];
    snprintf(head, sizeof head, "<p> S%lX %lX %s %s</p>\r\n", (unsigned long)packed.size(),
             (unsigned long)library.size(), standardMd5Hex(packed.data(), packed.size()).c_str(),
             standardMd5Hex(packed.data() + 1, packed.size() - 1).c_str());
    std::string out = "<html><body>\r\n";
    out += head;
    static const char kHex[] = "0123456789ABCDEF";
    size_t i = 0;
    while (i < packed.size()) {
        out += "<p>";
        // A byte is never split between paragraphs, so an odd limit rounds down: 5 digits hold two
        // bytes.
        for (size_t d = 0; d + 2 <= digitsPerParagraph && i < packed.size(); d += 2, ++i) {
            out += kHex[packed[i] >> 4];
            out += kHex[packed[i] & 15];
        }
        out += "</p>\r\n";
    }
    out += "</body></html>\r\n";
    return out;
}

static int hexOf(char c, bool anyCase) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (anyCase && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The paragraphs of a text: what follows each "<p>" (any case) up to the next '<'.
static std::vector<std::string> paragraphs(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    // After a match the search resumes just behind the tag, so the '<' that ends one paragraph can
    // itself open the next. Closing tags fail the test for 'p' and are stepped over.
    while ((at = text.find('<', at)) != std::string::npos) {
        if (at + 2 < text.size() && (text[at + 1] == 'p' || text[at + 1] == 'P') &&
            text[at + 2] == '>') {
            size_t end = text.find('<', at + 3);
            out.push_back(text.substr(at + 3, end == std::string::npos ? std::string::npos
                                                                       : end - at - 3));
            at = at + 3;
        } else {
            ++at;
        }
    }
    return out;
}

// Checks the header, the compressed length and both digests before zlib runs. The library is
// written only at the very end, so a failure leaves it untouched; both library and error may be
// null.
bool unpackModuleFile(const std::string& text, Bytes* library, std::string* error) {
    auto failWith = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::vector<std::string> paras = paragraphs(text);
    if (paras.empty()) return failWith("no header paragraph");
    std::string h = paras[0];
    size_t s = h.find_first_not_of(" \t\r\n");
    if (s == std::string::npos || h[s] != 'S') return failWith("the header lacks its S");
    std::vector<std::string> tokens;
    size_t at = s + 1;
    // The first token must follow the S directly, so a blank there gives an empty token and fails.
    // Blanks are skipped only before the other three, and text after the fourth is ignored.
    while (tokens.size() < 4) {
        if (tokens.size() > 0) at = h.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos || at >= h.size()) return failWith("a header token is missing");
        size_t end = h.find_first_of(" \t\r\n", at);
        tokens.push_back(h.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (tokens.back().empty()) return failWith("a header token is missing");
        at = end == std::string::npos ? h.size() : end;
    }
    unsigned long compressedLength = strtoul(tokens[0].c_str(), nullptr, 16);
    unsigned long unpackedLength = strtoul(tokens[1].c_str(), nullptr, 16);
    if (tokens[2].size() != 32 || tokens[3].size() != 32)
        return failWith("a header digest is not 32 digits long");
    Bytes data;
    for (size_t p = 1; p < paras.size(); ++p) {
        int pending = -1;
        for (char c : paras[p]) {
            int d = hexOf(c, false);
            // Anything but 0-9 and A-F is skipped, so line breaks inside a paragraph do no harm;
            // lower-case letters are skipped as well.
            if (d < 0) continue;
            if (pending < 0) pending = d;
            else {
                data.push_back((uint8_t)(pending << 4 | d));
                pending = -1;
            }
        }
        // Pairs do not carry over to the next paragraph. A lone last digit becomes the high half
        // of a byte: "ABC" gives AB and C0.
        if (pending >= 0) data.push_back((uint8_t)(pending << 4));
    }
    if (data.size() != compressedLength)
        return failWith("the data holds " + std::to_string(data.size()) + " bytes, the header says " +
                        std::to_string(compressedLength));
    if (standardMd5Hex(data.data(), data.size()) != tokens[2] ||
        standardMd5Hex(data.data() + 1, data.size() - 1) != tokens[3])
        return failWith("the digests of the compressed data differ from the header");
    // At least one byte, so that zlib gets a real buffer even for an unpacked length of 0; the
    // resize below cuts it to what was produced.
    Bytes out(unpackedLength ? unpackedLength : 1);
    uLongf got = (uLongf)unpackedLength;
    if (uncompress(out.data(), &got, data.data(), (uLong)data.size()) != Z_OK)
        return failWith("zlib cannot unpack the data into the unpacked length");
    out.resize(got);
    if (library) *library = out;
    return true;
}

Bytes transferHeader(size_t size, const std::string& digest, const std::string& name) {
    return textPayload('G', std::to_string(size) + " " + digest + " " + name);
}

// The index goes high byte first: piece 258 starts with 'H', 1, 2.
Bytes transferPiece(uint16_t index, const uint8_t* data, size_t n) {
    Bytes out{'H', (uint8_t)(index >> 8), (uint8_t)index};
    out.insert(out.end(), data, data + n);
    return out;
}

std::vector<Bytes> transferPayloads(const std::string& name, const std::string& file) {
    std::vector<Bytes> out;
    const uint8_t* p = (const uint8_t*)file.data();
    out.push_back(transferHeader(file.size(), standardMd5Hex(p, file.size()), name));
    // Pieces are numbered from 0 and all but the last hold 1024 bytes: 2500 bytes give 1024, 1024
    // and 452. An empty file yields the header alone.
    for (size_t off = 0, i = 0; off < file.size(); off += 1024, ++i)
        out.push_back(transferPiece((uint16_t)i, p + off,
                                    file.size() - off < 1024 ? file.size() - off : 1024));
    return out;
}

Bytes versionCheckPayload(int32_t serverVersion, int32_t clientVersion, int32_t agentVersion,
                          const int32_t params[4]) {
    char text[160];
    snprintf(text, sizeof text, "w %d %d %d %d %d %d %d", serverVersion, clientVersion,
             agentVersion, params[0], params[1], params[2], params[3]);
    return textPayload('C', text);
}

// The separating space is written only when there is an argument, so code 5 alone gives "5".
Bytes agentCallPayload(int32_t code, const std::string& argument) {
    return textPayload('N', std::to_string(code) + (argument.empty() ? "" : " " + argument));
}

// Reads up to the first NUL and refuses a payload without one. "OUPD" alone is accepted with the
// other fields at their defaults; otherwise the fifth character is the kind and the rest a piece
// number, where -1 asks to stop.
UpdateRequest parseUpdateRequest(const Bytes& payload) {
    UpdateRequest r;
    std::string s(payload.begin(), payload.end());
    size_t nul = s.find('\0');
    if (nul == std::string::npos) return r;
    s.resize(nul);
    if (s.compare(0, 4, "OUPD") != 0) return r;
    r.ok = true;
    if (s.size() == 4) return r;
    r.kind = s[4];
    std::string number = s.substr(5);
    if (number == "-1") r.stop = true;
    else r.piece = atoi(number.c_str());
    return r;
}

// Accepts 'E' or 'F', then "w ", a number and a final NUL, and maps 'E' to category 'A' and 'F' to
// 'C'. The outputs are set only on success.
bool parseFileRequest(const Bytes& payload, char* category, int32_t* version) {
    if (payload.size() < 4 || (payload[0] != 'E' && payload[0] != 'F') || payload[1] != 'w' ||
        payload[2] != ' ' || payload.back() != 0)
        return false;
    *category = payload[0] == 'E' ? 'A' : 'C';
    *version = atoi((const char*)payload.data() + 3);
    return true;
}

}  // namespace rgpeer
