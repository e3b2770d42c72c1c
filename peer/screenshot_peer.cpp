// screenshot_peer.cpp - reassembly of a screenshot upload from the client's 'G' and 'H'
// payloads, the requests a server sends for screenshots, and the remote log receiver's
// opening of a report datagram.
#include "peer/screenshot_peer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace rgpeer {

// Handles a screenshot from request to report: it builds the 'I' and 'O' payloads, gathers the 'G'
// header and 'H' pieces into one buffer, and decodes the log datagram. UploadReceiver holds the
// state: take() feeds it one payload at a time, resendRequest() turns the gaps into the next 'O'
// payload, and digestMatches() gives the final verdict. Pieces may come in any order, but only
// after their header. Opening a report is independent of the upload and needs only the password.
Bytes screenshotRequestPayload(uint32_t maxDelaySeconds, const std::string& request) {
    return textPayload('I', std::to_string(maxDelaySeconds) + " \"" + request + "\"");
}

Bytes resendPayload(char tag, int32_t piece) {
    std::string text = std::string("PNG") + tag;
    // Tag 'B' with piece 3 gives the text "PNGB3", and with a negative piece "PNGB-".
    text += piece < 0 ? std::string("-") : std::to_string(piece);
    return textPayload('O', text);
}

// ---- upload reassembly ---------------------------------------------------------------------
static bool hexByte(const char* p, uint8_t* out) {
    // The first digit is the high half: "A7" gives 10 * 16 + 7 = 167. Lower-case digits are
    // refused, and out is written only on success.
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
        char c = p[k];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= (unsigned)(c - '0');
        else if (c >= 'A' && c <= 'F') v |= (unsigned)(c - 'A' + 10);
        else return false;
    }
    *out = (uint8_t)v;
    return true;
}

bool UploadReceiver::take(const Bytes& payload) {
    error.clear();
    if (payload.empty()) {
        error = "empty payload";
        return false;
    }
    if (payload[0] == 'G') {
        // "G<size> <32 hex digits> <tag><name>" and a NUL.
        size_t end = 1;
        while (end < payload.size() && payload[end]) ++end;
        if (end == payload.size()) {
            error = "header without its NUL";
            return false;
        }
        std::string text((const char*)payload.data() + 1, end - 1);
        size_t sp = text.find(' ');
        // Room is required for the blank, 32 digits, another blank, the tag and at least one name
        // character, which keeps the fixed offsets up to sp + 35 inside the text.
        if (sp == std::string::npos || sp == 0 || text.size() < sp + 1 + 32 + 1 + 2) {
            error = "header not in the form size, digest, tag and name";
            return false;
        }
        char* stop = nullptr;
        unsigned long n = strtoul(text.c_str(), &stop, 10);
        // The number must end exactly at the blank. The 64 MiB limit bounds the buffer allocated
        // below and gives at most 65536 pieces, just what the 16-bit piece index can address.
        if (stop != text.c_str() + sp || n > 64u * 1024 * 1024) {
            error = "header size not a number";
            return false;
        }
        // The digest is parsed into a local copy, and members change only after the last check, so
        // a malformed header leaves a running upload as it was.
        uint8_t d[16];
        for (int i = 0; i < 16; ++i)
            if (!hexByte(text.c_str() + sp + 1 + 2 * i, &d[i])) {
                error = "header digest not hexadecimal";
                return false;
            }
        if (text[sp + 33] != ' ') {
            error = "header digest not followed by a blank";
            return false;
        }
        started = true;
        // The size must be set before have is sized, since pieceCount() reads it. A repeated
        // header discards all pieces received so far.
        size = (uint32_t)n;
        memcpy(digest, d, 16);
        tag = text[sp + 34];
        name = text.substr(sp + 35);
        data.assign(size, 0);
        have.assign(pieceCount(), false);
        return true;
    }
    if (payload[0] == 'H') {
        if (payload.size() < 4) {
            error = "piece shorter than its header";
            return false;
        }
        const uint32_t index = (uint32_t)payload[1] << 8 | payload[2];
        const char pieceTag = (char)payload[3];
        // The piece is dropped, but its tag lets resendRequest() ask for a fresh start.
        if (!started) {
            tag = pieceTag;   // the header was lost: the tag is known from the piece
            error = "piece before its header";
            return false;
        }
        if (pieceTag != tag) {
            error = "piece of another upload";
            return false;
        }
        const size_t m = payload.size() - 4;
        const uint64_t offset = (uint64_t)index * 1024;
        // Every piece but the last must be full: for 2500 bytes, pieces 0 and 1 carry 1024 and
        // piece 2 carries 452. Testing the index first keeps size - offset from wrapping below
        // zero.
        const size_t want = index < pieceCount() ? (size_t)std::min<uint64_t>(1024, size - offset) : 0;
        if (index >= pieceCount() || m != want) {
            error = "piece " + std::to_string(index) + " of " + std::to_string(m) +
                    " bytes does not fit an upload of " + std::to_string(size) + " bytes";
            return false;
        }
        // A duplicate piece simply overwrites its own place.
        memcpy(data.data() + offset, payload.data() + 4, m);
        have[index] = true;
        return true;
    }
    error = std::string("not an upload payload: ") + (char)payload[0];
    return false;
}

// Before any header have is empty and the result is also -1, which is why complete() tests started
// too.
int32_t UploadReceiver::firstMissing() const {
    for (size_t i = 0; i < have.size(); ++i)
        if (!have[i]) return (int32_t)i;
    return -1;
}

bool UploadReceiver::digestMatches() const {
    if (!complete()) return false;
    uint8_t d[16];
    md5(data.data(), data.size(), d);
    return memcmp(d, digest, 16) == 0;
}

Bytes UploadReceiver::resendRequest() const {
    if (!tag) return {};
    // This test must precede firstMissing(), whose -1 without a header would read as nothing
    // missing.
    if (!started) return resendPayload(tag, -1);
    const int32_t missing = firstMissing();
    if (missing < 0) return {};
    return resendPayload(tag, missing);
}

// ---- remote log receiver -------------------------------------------------------------------------
void remoteLogKey(const std::string& password, uint8_t key[16]) {
    const uint32_t seed = RG_LOG_KEY_SEED;
    // Each standard MD5 start word is shifted by its own multiple of the seed, wrapping at 32
    // bits, so the key differs from the password's ordinary MD5.
    const uint32_t start[4] = {0x67452301u + seed * RG_MD5_SEED_MUL_A,
                               0xefcdab89u + seed * RG_MD5_SEED_MUL_B,
                               0x98badcfeu + seed * RG_MD5_SEED_MUL_C,
                               0x10325476u + seed * RG_MD5_SEED_MUL_D};
    md5From(start, (const uint8_t*)password.data(), password.size(), key);
}

RemoteReport openRemoteReport(const std::string& password, const uint8_t* p, size_t n) {
    RemoteReport r;
    if (password.empty()) {
        r.error = "no password";
        return r;
    }
    size_t u = 0;
    while (u < n && p[u]) ++u;
    // The user name, its NUL and the four letters must all fit. With a three-character name, KVLC
    // sits at 4 to 7 and the scrambled part starts at 8.
    if (u == 0 || u + 5 > n || memcmp(p + u + 1, "KVLC", 4) != 0) {
        r.error = "not a report: no user name and KVLC in front";
        return r;
    }
    r.user.assign((const char*)p, u);
    uint8_t key[16];
    remoteLogKey(password, key);
    Bytes rest(p + u + 5, p + n);
    const size_t k = password.size();
    // The index wraps at the password length first and then at 16: a 5-character password uses key
    // bytes 0 to 4, and a 20-character one uses 0 to 15, then 0 to 3, before starting over.
    for (size_t i = 0; i < rest.size(); ++i) rest[i] ^= key[(i % k) % 16];
    // The opened part must repeat the user name with its NUL and end in a second NUL; this is how
    // a wrong password is noticed. The size test also keeps the text length below from wrapping.
    if (rest.empty() || rest.back() != 0 || rest.size() < u + 2 ||
        memcmp(rest.data(), r.user.data(), u) != 0 || rest[u] != 0) {
        r.error = "the report does not open with this password";
        return r;
    }
    r.text.assign((const char*)rest.data() + u + 1, rest.size() - u - 2);
    const std::string& t = r.text;
    unsigned h = 0, m = 0;
    // Both time fields need two digits, because the blank and quote are expected at 10 and 11 and
    // the player name at 12.
    if (t.compare(0, 5, "RGSIG") != 0 || sscanf(t.c_str(), "RGSIG%2u:%2u \"", &h, &m) != 2 ||
        t.size() < 13 || t[10] != ' ' || t[11] != '"') {
        r.error = "report text does not begin with RGSIG and the time";
        return r;
    }
    r.hour = h;
    r.minute = m;
    const size_t server = t.find(") Server=");
    // Seven characters lie between the name and this marker: quote, blank, parenthesis and four of
    // identity. With an empty name the marker is at 19, the smallest position accepted.
    if (server == std::string::npos || server < 12 + 7 || t.compare(server - 7, 3, "\" (") != 0) {
        r.error = "report text lacks the player, the identity and the server";
        return r;
    }
    r.player = t.substr(12, server - 7 - 12);
    r.identity = t.substr(server - 4, 4);
    // From the end: " <number>.png (<size> bytes) <digest>".
    if (t.size() < 33 || t[t.size() - 33] != ' ') {
        r.error = "report text lacks the digest";
        return r;
    }
    r.digest = t.substr(t.size() - 32);
    const size_t bytesEnd = t.size() - 33;
    const size_t open = t.rfind(" (", bytesEnd);
    if (open == std::string::npos || t.compare(bytesEnd - 7, 7, " bytes)") != 0) {
        r.error = "report text lacks the size";
        return r;
    }
    r.pngSize = (uint32_t)strtoul(t.c_str() + open + 2, nullptr, 10);
    // The search runs backwards and the match must touch the size's " (", so a ".png" inside the
    // hostname is not mistaken for the file name.
    const size_t png = t.rfind(".png", open);
    const size_t numberStart = t.rfind(' ', png);
    if (png == std::string::npos || numberStart == std::string::npos || png + 4 != open) {
        r.error = "report text lacks the screenshot number";
        return r;
    }
    r.number = strtol(t.c_str() + numberStart + 1, nullptr, 10);
    const std::string between = t.substr(server + 9, numberStart - (server + 9));
    // Only the first blank separates: "a:1 Big Map" gives server "a:1" and hostname "Big Map";
    // without a blank the hostname is empty.
    const size_t sp = between.find(' ');
    r.server = sp == std::string::npos ? between : between.substr(0, sp);
    r.hostname = sp == std::string::npos ? "" : between.substr(sp + 1);
    // Fields are filled as parsing proceeds, so after a failure some may already be set; callers
    // must test ok first.
    r.ok = true;
    return r;
}

}  // namespace rgpeer
