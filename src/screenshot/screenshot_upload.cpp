// screenshot_upload.cpp - the upload of a server screenshot and its remote report.
//
// The PNG goes back to the game server through the packet channel: a 'G' header with the
// size, the MD5 digest, a tag letter and the file name, then 'H' pieces of 1024 bytes, each
// naming its piece number and the tag. The header and piece 0 leave in the same call; every
// further piece waits at least 500 ms, so an upload never floods the game's connection. The
// server asks for lost pieces again with 'O' ("PNG", tag, '-' or a piece number).
//
// When the player has configured a remote log receiver, the finished upload is reported to
// it in one datagram: the user name and "KVLC" in plain text, then the rest of the report
// scrambled with the keyed digest of rg_LogPw, so that only the receiver can read it.
#include <string.h>

#include "common/md5.h"
#include "common/text.h"
#include "common/tokenizer.h"
#include "core/core.h"
#include "platform/platform.h"
#include "protocol/packet_encoding.h"
#include "screenshot/screenshot.h"

void cl_screenshotHostText(HostLink* link, int32_t code, const char* key, char* out) {
    memset(out, 0, SS_TEXT_SIZE);
    cl_copyText(out, SS_TEXT_SIZE, key);
    if (cl_hostQuery(link, code, out) != 0 && code != RG_Q_SERVER_ADDR) out[0] = 0;
    out[SS_TEXT_SIZE - 1] = 0;
}

// One slice of the digest of the slot's PNG; true once the digest is complete.
static bool digestSlice(ScreenshotSlot* slot, const uint8_t* data, uint32_t size) {
    if (slot->digestState == 2) return true;
    if (slot->digestState == 0) {
        slot->digestWork.Reset(0);
        slot->digestDone = 0;
        slot->digestState = 1;
    }
    const uint32_t rest = size - slot->digestDone;
    const uint32_t n = rest < (uint32_t)SS_DIGEST_SLICE ? rest : (uint32_t)SS_DIGEST_SLICE;
    slot->digestWork.Update(data + slot->digestDone, n);
    slot->digestDone += n;
    if (slot->digestDone < size) return false;
    slot->digestWork.Finish();
    memcpy(slot->digest, slot->digestWork.digest, 16);
    slot->digestState = 2;
    return true;
}

static void sendHeader(HostLink* link, ScreenshotSlot* slot) {
    if (slot->uploadTag == 0) {
        slot->uploadTag = 'A' + (int32_t)((uint32_t)g_screenshot.uploadTagCounter % 26u);
        g_screenshot.uploadTagCounter = (int32_t)((uint32_t)g_screenshot.uploadTagCounter + 1u);
    }
    char header[RG_MAX_PAYLOAD];
    char hex[33];
    cl_digestToHex(slot->digest, hex);
    size_t n = cl_formatText(header, sizeof header, "%c%u %s %c%s", 'G', (unsigned)slot->pngSize,
                             hex, (char)slot->uploadTag, slot->uploadName);
    cl_sendServerPacket(link, header, (int32_t)n + 1);
    slot->digestState = 0;   // a start over takes the digest afresh
}

static void sendPiece(HostLink* link, ScreenshotSlot* slot) {
    const uint32_t offset = slot->chunkIndex * SS_PIECE_BYTES;
    const uint32_t rest = slot->pngSize - offset;
    const uint32_t m = rest < (uint32_t)SS_PIECE_BYTES ? rest : (uint32_t)SS_PIECE_BYTES;
    uint8_t piece[4 + SS_PIECE_BYTES];
    piece[0] = 'H';
    piece[1] = (uint8_t)(slot->chunkIndex >> 8);
    piece[2] = (uint8_t)slot->chunkIndex;
    piece[3] = (uint8_t)slot->uploadTag;
    memcpy(piece + 4, slot->uploadData + offset, m);
    cl_sendServerPacket(link, piece, (int32_t)(4 + m));
}

static bool remoteLogConfigured() {
    const Settings& s = g_core.settings;
    return s.logAddrResolved[0] && s.logUser[0] && s.logPw[0] && s.logPort > 0;
}

int32_t cl_buildRemoteReport(HostLink* link, const ScreenshotSlot* slot, uint8_t* out) {
    const Settings& s = g_core.settings;
    char address[SS_TEXT_SIZE], hostname[SS_TEXT_SIZE], name[SS_TEXT_SIZE];
    cl_screenshotHostText(link, RG_Q_SERVER_ADDR, "", address);
    cl_screenshotHostText(link, RG_Q_SERVERINFO, "sv_hostname", hostname);
    cl_readHostCvar(link, "name", name, sizeof name);
    const plat::LocalTime t = plat::localTimeAt(slot->captureTime);
    const size_t idLength = strnlen(link->identity, sizeof link->identity);
    const char* idTail = idLength < 4 ? "????" : link->identity + idLength - 4;
    char idText[5];
    cl_copyTextN(idText, sizeof idText, idTail, 4);
    char hex[33];
    cl_digestToHex(slot->digest, hex);

    char* text = reinterpret_cast<char*>(out);
    const size_t length = cl_formatText(
        text, SS_REPORT_MAX, "%s KVLC%s RGSIG%02u:%02u \"%s\" (%s) Server=%s %s %06ld.png (%u bytes) %s",
        s.logUser, s.logUser, t.hour, t.minute, name, idText, address, hostname,
        (long)slot->number, (unsigned)slot->pngSize, hex);
    const size_t L = length + 1;
    const size_t u = strnlen(s.logUser, sizeof s.logUser);
    out[u] = 0;
    out[2 * u + 5] = 0;
    const size_t p = strnlen(s.logPw, sizeof s.logPw);
    for (size_t i = 0; u + 5 + i < L; ++i) out[u + 5 + i] ^= s.logKey[(i % p) % 16];
    return (int32_t)L;
}

void cl_uploadStep(HostLink* link, ScreenshotSlot* slot, uint32_t now) {
    CaptureRecord* r = slot->capture;
    if (!r || !r->canvas) {   // nothing to deliver
        slot->state = SS_STATE_FINISHED;
        return;
    }
    if (!slot->request[0]) {
        if (digestSlice(slot, r->canvas, r->pngSize)) slot->state = SS_STATE_FILES;
        return;
    }
    // The interval is waited out before the header too: an upload that starts over sends
    // its header once, in the call that sends piece 0.
    if (slot->lastChunkTick != 0 && now - slot->lastChunkTick < SS_PIECE_INTERVAL) return;
    if (slot->chunkIndex == 0) {
        slot->uploadData = r->canvas;
        slot->pngSize = r->pngSize;
        cl_formatText(slot->uploadName, sizeof slot->uploadName, "rg%06ld.png", (long)slot->number);
        if (!digestSlice(slot, slot->uploadData, slot->pngSize)) return;
        sendHeader(link, slot);
    }
    // 64 bits: a piece number asked for from outside must not wrap back into the file.
    if (slot->uploadName[0] && slot->uploadData &&
        (uint64_t)slot->chunkIndex * SS_PIECE_BYTES < slot->pngSize) {
        sendPiece(link, slot);
        slot->lastChunkTick = now;
        ++slot->chunkIndex;
        return;
    }
    if (remoteLogConfigured()) {
        uint8_t report[SS_REPORT_MAX];
        const int32_t L = cl_buildRemoteReport(link, slot, report);
        if (cl_hostSendDatagram(link, g_core.settings.logAddrResolved, g_core.settings.logPort, L,
                                report))
            cl_countSend();
    }
    slot->state = SS_STATE_FILES;
}

void cl_onUploadResend(HostLink* link, const char* text) {
    if (!text) text = "";
    if (strncmp(text, "PNG", 3) != 0) {
        cl_printMessage(link, "Invalid Restart Packet: %s", text);
        return;
    }
    const uint8_t tag = (uint8_t)text[3];
    if (tag == 0) return;   // ends after "PNG": no slot
    for (ScreenshotSlot& s : g_screenshot.slots) {
        // Only an upload in progress can be asked for again.
        if (s.state != SS_STATE_UPLOAD || s.uploadTag != (int32_t)tag) continue;
        const int32_t before = s.restarts;
        s.restarts = (int32_t)((uint32_t)s.restarts + 1u);
        if (before < 0 || before >= SS_RESTART_LIMIT) continue;
        s.chunkIndex = text[4] == '-' ? 0u : (uint32_t)cl_readDigits(text + 4);
    }
}
