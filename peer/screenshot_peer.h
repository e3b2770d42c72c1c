// screenshot_peer.h - the server's and the player's receiving side of a screenshot: the game
// server reassembles an upload from the client's 'G' header and 'H' pieces and asks for
// missing pieces with 'O'; the player's remote log receiver opens the report datagram the
// client sends after an upload.
//
// Sections: requests to the client | upload reassembly | remote log receiver
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "peer/peer.h"

namespace rgpeer {

// ---- requests to the client ------------------------------------------------------------
// 'I' payload: the largest delay in seconds, then the request text in quotes (check number,
// screenshot number, width, height, x %, y %, sample rate).
Bytes screenshotRequestPayload(uint32_t maxDelaySeconds, const std::string& request);
// 'O' payload: "PNG", the tag, then '-' (start over) or the piece number.
Bytes resendPayload(char tag, int32_t piece);   // piece < 0: '-'

// ---- upload reassembly ---------------------------------------------------------------------
struct UploadReceiver {
    bool started = false;          // a 'G' header was taken
    uint32_t size = 0;             // PNG bytes, from the header
    uint8_t digest[16] = {};       // MD5 from the header
    char tag = 0;                  // upload tag 'A'..'Z'
    std::string name;              // file name, "rg%06ld.png"
    Bytes data;                    // size bytes; pieces land at piece number * 1024
    std::vector<bool> have;        // one per piece
    std::string error;             // why the last payload was refused

    // One opened payload of the client. A 'G' header starts (or starts over) an upload; an
    // 'H' piece of the same tag fills its place. False, with error, for anything else or a
    // piece that does not fit the header's size.
    bool take(const Bytes& payload);
    uint32_t pieceCount() const { return (size + 1023) / 1024; }
    int32_t firstMissing() const;  // -1 when every piece is there
    bool complete() const { return started && firstMissing() < 0; }
    bool digestMatches() const;    // complete, and the MD5 of data equals the header's
    // The resend request for what is missing: '-' when the header is missing (pieces came
    // and named the tag), else the first missing piece. Empty when nothing is missing or no
    // tag is known.
    Bytes resendRequest() const;
};

// ---- remote log receiver -----------------------------------------------------------------------
struct RemoteReport {
    bool ok = false;               // the datagram opened with the password and parsed
    std::string error;             // why ok is false
    std::string user;              // the plain user name in front
    std::string text;              // the opened rest: "RGSIG..." up to the closing NUL
    uint32_t hour = 0, minute = 0; // capture time
    std::string player;            // the player's name
    std::string identity;          // last four characters of the client's identity
    std::string server, hostname;  // server address and its sv_hostname
    long number = 0;               // screenshot number
    uint32_t pngSize = 0;          // bytes of the PNG
    std::string digest;            // 32 upper-case hexadecimal digits
};
// The report key: the MD5 of the password started from the remote log seed.
void remoteLogKey(const std::string& password, uint8_t key[16]);
RemoteReport openRemoteReport(const std::string& password, const uint8_t* p, size_t n);

}  // namespace rgpeer
