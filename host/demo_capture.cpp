// demo_capture.cpp - the screenshot part of the demo, done by the module as a game would see
// it. The scripted server asks for a screenshot with a delay ('I'), receives the upload piece
// by piece, drops one piece and asks for it again ('O'), and saves the PNG under
// rghost-out/server/ once its MD5 matches the header. A remote log receiver from peer/ listens
// on a loopback UDP port and prints the report it opens. Then the player takes a local
// screenshot with rg_GetSs; the module saves it under rg/scrnshot/, and rghost compares it at
// sampled points with the scene as it was shown (frozen for the capture).
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "host/demo.h"
#include "host/demo_server.h"
#include "host/module_loader.h"
#include "host/scene.h"
#include "host/sim_game.h"
#include "host/udp_link.h"
#include "peer/master_server.h"
#include "peer/screenshot_peer.h"

namespace {

#if defined(_WIN32)
const char kSep[] = "\\";
#else
const char kSep[] = "/";
#endif
rgpeer::UploadReceiver g_upload;
rgpeer::UdpSocket g_logReceiver;
const char kLogPassword[] = "s3cret";
int g_reports = 0;
int g_pieces = 0;
bool g_dropped = false, g_askedAgain = false;
std::string g_savedLocal;   // full path the module printed for the local screenshot

std::string hex(const uint8_t d[16]) {
    char out[33];
    for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02X", d[i]);
    return out;
}

// The server's side of the upload; every other payload goes on to the demo server.
bool onPayload(const rgpeer::Bytes& p) {
    if (p.empty() || (p[0] != 'G' && p[0] != 'H')) return false;
    if (p[0] == 'G') {
        g_upload.take(p);
        printf("srv | <- sealed upload header: %u bytes, MD5 %s, tag %c, name %s\n", g_upload.size,
               hex(g_upload.digest).c_str(), g_upload.tag, g_upload.name.c_str());
        return true;
    }
    const uint32_t index = (uint32_t)p[1] << 8 | p[2];
    ++g_pieces;
    if (index == 1 && !g_dropped) {   // lost on the way
        g_dropped = true;
        printf("srv | <- piece %u of %u bytes: dropped, as if lost on the way\n", index,
               (unsigned)p.size() - 4);
        return true;
    }
    if (!g_upload.take(p)) printf("srv | <- piece refused: %s\n", g_upload.error.c_str());
    if (index + 1 == g_upload.pieceCount() && !g_upload.complete() && !g_askedAgain) {
        g_askedAgain = true;
        rgpeer::Bytes again = g_upload.resendRequest();
        printf("srv | last piece in, piece %d missing: asking for it again\n", g_upload.firstMissing());
        g_server.sendSealed(again);
    }
    return true;
}

void pollLogReceiver() {
    rgpeer::Bytes in;
    std::string from;
    uint16_t port = 0;
    while (g_logReceiver.receive(&in, &from, &port)) {
        rgpeer::RemoteReport r = rgpeer::openRemoteReport(kLogPassword, in.data(), in.size());
        ++g_reports;
        if (!r.ok) {
            hostSay("remote log: a datagram of %zu bytes that does not open: %s", in.size(),
                    r.error.c_str());
            continue;
        }
        std::string text;   // bytes outside printable ASCII as \xNN
        for (unsigned char c : r.text) {
            char b[8];
            snprintf(b, sizeof b, c >= 32 && c < 127 ? "%c" : "\\x%02X", c);
            text += b;
        }
        hostSay("remote log: report of user %s opened: %s", r.user.c_str(), text.c_str());
    }
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

bool readFile(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string s = ss.str();
    out->assign(s.begin(), s.end());
    return true;
}

// The rows of an 8-bit RGB PNG without filters, as the module writes them.
bool pngRows(const std::vector<uint8_t>& png, uint32_t* W, uint32_t* H, std::vector<uint8_t>* rows) {
    if (png.size() < 33 || memcmp(png.data() + 1, "PNG", 3) != 0) return false;
    *W = be32(&png[16]);
    *H = be32(&png[20]);
    std::vector<uint8_t> stream;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t n = be32(&png[at]);
        if (at + 12 + (size_t)n > png.size()) return false;
        if (memcmp(&png[at + 4], "IDAT", 4) == 0)
            stream.insert(stream.end(), png.begin() + at + 8, png.begin() + at + 8 + n);
        at += 12 + n;
    }
    rows->assign((size_t)(3 * *W + 1) * *H, 0);
    uLongf got = (uLongf)rows->size();
    return uncompress(rows->data(), &got, stream.data(), (uLong)stream.size()) == Z_OK &&
           got == rows->size();
}

bool near(const uint8_t* a, const uint8_t* b) {
    for (int k = 0; k < 3; ++k)
        if (a[k] > b[k] + 8 || b[k] > a[k] + 8) return false;   // a 16-bit desktop rounds
    return true;
}

// Sampled points of the picture (at 10, 10 in the canvas) against the scene, the picture's
// first pixel being scene pixel (ox, oy).
void compare(const std::vector<uint8_t>& rows, uint32_t W, uint32_t H, const std::vector<uint8_t>& scene,
             int32_t ox, int32_t oy, int* checked, int* matched) {
    *checked = *matched = 0;
    const size_t K = 3 * (size_t)W + 1;
    for (int32_t i = 0; i + 10 < (int32_t)H - 96; i += 13)
        for (int32_t j = 0; j + 10 < (int32_t)W - 10; j += 17) {
            const int32_t x = ox + j, y = oy + i;
            if (x < 0 || y < 0 || x >= g_scene.width || y >= g_scene.height) continue;
            ++*checked;
            *matched += near(&scene[((size_t)y * g_scene.width + x) * 3],
                             &rows[(size_t)(10 + i) * K + 1 + 3 * (size_t)(10 + j)]);
        }
}

void onPrint(const char* text) {
    const char prefix[] = "Screenshot saved to ";
    if (strncmp(text, prefix, sizeof prefix - 1) == 0) g_savedLocal = text + sizeof prefix - 1;
}

int serverScreenshot() {
    hostSay("--- the server asks for a screenshot (delay up to 2 s); the upload comes in pieces ---");
    if (!g_logReceiver.open(0)) {
        hostSay("no loopback UDP for the remote log receiver: no report expected");
    } else {
        hostSay("a remote log receiver listens on 127.0.0.1:%u (UDP)", (unsigned)g_logReceiver.port);
        g_game.consoleLine("rg_LogPort " + std::to_string(g_logReceiver.port));
        udpLinkAlsoEachFrame(pollLogReceiver);
    }
    g_game.consoleLine("rg_SsLog 1");
    g_game.consoleLine("rg_Sleep 20");
    g_game.frames(4);
    g_server.onPayload = onPayload;
    // The check number is the third number of the server's last authentication message (the
    // module keeps it in the HostLink); screenshot 7, 320 x 240 at the centre, every pixel.
    const std::string check = std::to_string((uint32_t)g_game.link.sessionParams[2]);
    g_server.sendSealed(rgpeer::screenshotRequestPayload(2, check + " 7 320 240 50 50 1"));
    for (int i = 0; i < 60 * 60 && !(g_upload.complete() && g_reports > 0); ++i) g_game.frames(1);
    if (g_logReceiver.port)
        for (int i = 0; i < 120 && g_reports == 0; ++i) g_game.frames(1);
    g_game.frames(10);
    g_server.onPayload = nullptr;

    if (!g_upload.complete()) {
        hostSay("server screenshot: FAILED, the upload is incomplete (first missing piece %d)",
                g_upload.firstMissing());
        return 1;
    }
    const bool good = g_upload.digestMatches();
    const std::string dir = g_game.homePath + "server";
    makeDir(dir.c_str());
    const std::string path = dir + "/" + g_upload.name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write((const char*)g_upload.data.data(), (std::streamsize)g_upload.data.size());
    f.close();
    hostSay("server screenshot: %u bytes in %u pieces (%d received, one asked for again), MD5 %s "
            "the header's; saved as %s", g_upload.size, g_upload.pieceCount(), g_pieces,
            good ? "matches" : "DOES NOT MATCH", path.c_str());
    if (g_logReceiver.port && g_reports == 0) {
        hostSay("remote log: no report arrived");
        return 1;
    }
    return good && f ? 0 : 1;
}

int localScreenshot() {
    hostSay("--- the player takes a local screenshot with rg_GetSs; the scene holds still ---");
    g_game.onPrint = onPrint;
    g_game.sceneFrozen = true;
    const std::vector<uint8_t> seen = g_scene.rgb;
    // Larger than the window: the picture is the whole window, from its first pixel.
    g_game.consoleLine("rg_SsOptions 768 608 50 50 1");
    g_game.consoleLine("rg_GetSs");
    for (int i = 0; i < 600 && g_savedLocal.empty(); ++i) g_game.frames(1);
    g_game.sceneFrozen = false;
    g_game.onPrint = nullptr;
    if (g_savedLocal.empty()) {
        hostSay("local screenshot: FAILED, the module saved none");
        return 1;
    }
    std::string path = g_savedLocal;
#if !defined(_WIN32)
    for (char& c : path)
        if (c == '\\') c = '/';
#endif
    std::vector<uint8_t> png, rows;
    uint32_t W = 0, H = 0;
    if (!readFile(path, &png) || !pngRows(png, &W, &H, &rows)) {
        hostSay("local screenshot: %s is not a PNG the module would write", path.c_str());
        return 1;
    }
    hostSay("local screenshot: %ux%u PNG of %zu bytes in %s", W, H, png.size(), path.c_str());
    int checked = 0, matched = 0;
    int32_t cx, cy, wl, wt;
    if (sceneWindowOrigins(&cx, &cy, &wl, &wt)) {   // DirectDraw reads the whole window
        compare(rows, W, H, seen, wl - cx, wt - cy, &checked, &matched);
        if (checked > 0 && matched == checked) {
            hostSay("scene capture: %d of %d sampled points match the scene", matched, checked);
            hostSay("local screenshot: the window read through DirectDraw");
            return 0;
        }
    }
    int ddChecked = checked, ddMatched = matched;
    compare(rows, W, H, seen, 0, 0, &checked, &matched);
    if (checked > 0 && matched == checked) {
        hostSay("scene capture: %d of %d sampled points match the scene", matched, checked);
        hostSay("local screenshot: the scene read through the renderer");
        return 0;
    }
    bool black = true;   // the failure picture: no picture could be read
    for (uint32_t j = 0; j < 3 * 16 && black; ++j) black = rows[(size_t)20 * (3 * W + 1) + 1 + 3 * 20 + j] == 0;
#if defined(_WIN32)
    if (black && !sceneWindowOrigins(&cx, &cy, &wl, &wt)) {   // headless: no window to read
        hostSay("scene capture: the failure picture, as there is no window to read");
        return 0;
    }
#endif
    hostSay("scene capture: the picture does not match the scene (%d of %d through DirectDraw, "
            "%d of %d through the renderer)", ddMatched, ddChecked, matched, checked);
    return 1;
}

}  // namespace

int demoScreenshots() {
    int rc = serverScreenshot();
    rc |= localScreenshot();
    udpLinkAlsoEachFrame(nullptr);
    g_logReceiver.close();
    hostSay("--- screenshots: the server's copy in %sserver%s%s, the player's in %srg%sscrnshot, "
            "the log in %srg%srgsslog.htm ---", g_game.homePath.c_str(), kSep, g_upload.name.c_str(),
            g_game.homePath.c_str(), kSep, g_game.homePath.c_str(), kSep);
    return rc;
}
