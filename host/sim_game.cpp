// sim_game.cpp - the simulated game behind the reference host's callbacks.
//
// The callbacks answer the module's queries from the game's cvars, key bindings and server
// information, print what the module prints, and hand packets for the server to the scripted
// server of the demo.
#include "host/sim_game.h"

#include "host/scene.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctype.h>

#include <fstream>
#include <sstream>
#include <string>

// Stands in for the game on both sides of the module interface. init fills the state and the link
// of callbacks; frames, event, consoleLine and packet then call into the module with that link,
// and the module can call back through it while such a call is running. The callbacks get no
// context argument, so they work on the one g_game and on cursors kept in this file. Nothing is
// locked, so they must be called from the host's thread. init has to run before the module is
// called.
SimGame g_game;

void hostSay(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    printf("host| ");
    vprintf(fmt, ap);
    printf("\n");
    va_end(ap);
    fflush(stdout);
}

// Case-insensitive substring test, as the game's own searches behave.
static bool containsNoCase(const std::string& text, const std::string& needle) {
    if (needle.size() > text.size()) return false;
    for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && tolower((unsigned char)text[i + k]) ==
                                        tolower((unsigned char)needle[k]))
            ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

static bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && containsNoCase(a, b);
}

// Cuts the text at 255 bytes and adds the terminator, so buf needs room for 256 bytes.
static void answer(char* buf, const std::string& s) {
    size_t n = s.size() < 255 ? s.size() : 255;
    memcpy(buf, s.data(), n);
    buf[n] = 0;
}

static size_t g_cvarCursor = 0, g_changedCursor = 0, g_searchCursor = 0;
// g_returned keeps the name whose pointer cbQuery returns; the pointer holds until the next
// RG_Q_CVAR_NEXT or RG_Q_CVAR_CHANGED query replaces it.
static std::string g_searchText, g_returned;

static intptr_t RG_CDECL cbExecNamed(const char* name, char* arg) {
    hostSay("named request %s \"%s\"", name ? name : "", arg ? arg : "");
    if (name && strcmp(name, "set_cl_ravelgarde") == 0) g_game.setCvar("cl_ravelgarde", arg);
    return 0;
}

// buf carries the question in and the answer out, so the question is copied before answer
// overwrites it. In the lookups 0 means answered and 1 not found; the two cvar walks instead
// return a pointer to the name, with 0 as the end.
static intptr_t RG_CDECL cbQuery(int32_t code, char* buf) {
    std::string in(buf, strnlen(buf, 256));
    switch (code) {
        case RG_Q_CVAR: {
            if (in == "fs_homepath") { answer(buf, g_game.homePath); return 0; }
            SimCvar* c = g_game.cvar(in);
            if (!c) return 1;
            answer(buf, c->value);
            return 0;
        }
        case RG_Q_SERVERINFO:
            for (auto& kv : g_game.serverInfo)
                if (kv.first == in) { answer(buf, kv.second); return 0; }
            return 1;
        case RG_Q_SERVER_ADDR: answer(buf, g_game.serverAddress); return 0;
        // The question is a start index and a text: with the keys from init, "3 +moveup" finds key
        // 8, MOUSE2, and asking again from 9 finds no more. Keys without a command are passed
        // over.
        case RG_Q_BIND_FIND: {
            long start = strtol(in.c_str(), nullptr, 10);
            size_t sp = in.find(' ');
            std::string text = sp == std::string::npos ? "" : in.substr(sp + 1);
            for (size_t i = start < 0 ? 0 : (size_t)start; i < g_game.keys.size(); ++i)
                if (!g_game.keys[i].command.empty() &&
                    containsNoCase(g_game.keys[i].command, text)) {
                    answer(buf, std::to_string(i));
                    return 0;
                }
            return 1;
        }
        case RG_Q_BIND_COMMAND:
        case RG_Q_BIND_NAME: {
            long i = strtol(in.c_str(), nullptr, 10);
            if (i < 0 || (size_t)i >= g_game.keys.size()) return 1;
            answer(buf, code == RG_Q_BIND_NAME ? g_game.keys[i].name : g_game.keys[i].command);
            return 0;
        }
        // Each call gives the next match: "cl_" yields cl_ravelgarde, then cl_maxpackets, then 1.
        // The answer replaces the text in buf, so the caller must write the text again before each
        // call, or the search restarts with the name just found.
        case RG_Q_CVAR_SEARCH: {
            if (in != g_searchText) { g_searchText = in; g_searchCursor = 0; }
            while (g_searchCursor < g_game.cvars.size()) {
                const SimCvar& c = g_game.cvars[g_searchCursor++];
                if (containsNoCase(c.name, in)) {
                    answer(buf, c.name);
                    return 0;
                }
            }
            g_searchText.clear();
            buf[0] = 0;
            return 1;
        }
        // Walks the whole list, with the name returned and the flags in buf. The call that returns
        // 0 also rewinds the cursor, so the next walk starts at the first cvar.
        case RG_Q_CVAR_NEXT: {
            if (g_cvarCursor >= g_game.cvars.size()) { g_cvarCursor = 0; return 0; }
            const SimCvar& c = g_game.cvars[g_cvarCursor++];
            answer(buf, std::to_string(c.flags));
            g_returned = c.name;
            return (intptr_t)g_returned.c_str();
        }
        // Walks only the cvars that differ from their default, with the value in buf. After init
        // these are com_maxfps and cg_drawfps.
        case RG_Q_CVAR_CHANGED:
            while (g_changedCursor < g_game.cvars.size()) {
                const SimCvar& c = g_game.cvars[g_changedCursor++];
                if (c.value != c.defaultValue) {
                    answer(buf, c.value);
                    g_returned = c.name;
                    return (intptr_t)g_returned.c_str();
                }
            }
            g_changedCursor = 0;
            return 0;
        case RG_Q_DIAG_A:
        case RG_Q_DIAG_B: answer(buf, "host diagnostics"); return 0x5A5A;
        default: return 1;
    }
}

static intptr_t RG_CDECL cbPrint(const char* text, int32_t) {
    printf("rg  | %s\n", text ? text : "");
    fflush(stdout);
    if (g_game.onPrint) g_game.onPrint(text ? text : "");
    return 0;
}

static intptr_t RG_CDECL cbSendToServer(int32_t length, const void* bytes) {
    if (g_game.onSendToServer && length >= 0)
        g_game.onSendToServer(static_cast<const uint8_t*>(bytes), length);
    else
        hostSay("packet of %d bytes for the server (no server connected)", length);
    return 0;
}

static intptr_t RG_CDECL cbSendDatagram(const char* address, int32_t port, int32_t length,
                                        const void* bytes) {
    if (g_game.onSendDatagram) return g_game.onSendDatagram(address, port, length, bytes);
    hostSay("datagram of %d bytes to %s:%d", length, address ? address : "", port & 0xFFFF);
    return 0;
}

void SimGame::init(const std::string& home) {
    homePath = home;
    cvars = {
        {"cl_ravelgarde", "1", "1", 0},  {"name", "Player^7One", "Player^7One", 0},
        {"sensitivity", "5", "5", 1},    {"cl_maxpackets", "30", "30", 1},
        {"com_maxfps", "125", "85", 1},  {"r_picmip", "1", "1", 1},
        {"cg_fov", "90", "90", 1},       {"snd_volume", "0.8", "0.8", 1},
        {"rate", "25000", "25000", 1},   {"my_script", "vstr jump", "vstr jump", 128},
        {"sv_password", "", "", 64},     {"cg_drawfps", "1", "0", 1},
    };
    keys = {{"TAB", "+scores"}, {"ENTER", ""}, {"SPACE", "+moveup"}, {"W", "+forward"},
            {"S", "+back"},     {"A", "+moveleft"}, {"D", "+moveright"},
            {"MOUSE1", "+attack"}, {"MOUSE2", "+moveup"}, {"F11", "screenshot"}};
    serverInfo = {{"mapname", "q3dm17"}, {"gamename", "baseq3"},
                  {"sv_hostname", "Ravelgarde Demo Server"}};
    memset(&link, 0, sizeof link);
    link.magic = RG_HOSTLINK_MAGIC;
    snprintf(link.identity, sizeof link.identity, "%s", "DEMO-IDENTITY-0042");
    for (int i = 0; i < 16; ++i) link.updateKey[i] = (uint8_t)(0x31 + i);
    link.execNamed = cbExecNamed;
    link.query = cbQuery;
    link.print = cbPrint;
    link.sendToServer = cbSendToServer;
    link.sendDatagram = cbSendDatagram;
    link.rendererQuery = &sceneRendererQuery;   // the scene, read bottom row first
    // Rendered before the window opens, because sceneWindowOpen paints at once.
    sceneRender(frameCount);
    if (sceneWindowOpen()) hostSay("the scene is shown in a window");
}

// The pointer leads into the cvars vector, so it must not be kept across a setCvar that adds an
// entry.
SimCvar* SimGame::cvar(const std::string& name) {
    for (SimCvar& c : cvars)
        if (equalsNoCase(c.name, name)) return &c;
    return nullptr;
}

// An existing cvar keeps its default and flags, and the flags argument is ignored. A new one takes
// its value as default, so it counts as changed only after a later call sets another value.
void SimGame::setCvar(const std::string& name, const std::string& value, int flags) {
    if (SimCvar* c = cvar(name)) c->value = value;
    else cvars.push_back({name, value, value, flags});
}

// The picture is drawn and presented before the pump runs, so a capture made inside ca reads the
// current frame. With sceneFrozen set, the picture and frameCount stand still while the module is
// still pumped.
void SimGame::frames(int count) {
    for (int i = 0; i < count; ++i) {
        if (!sceneFrozen) sceneRender(++frameCount);
        scenePresent();
        const char* err = module.ca(&link, 8);
        if (err) hostSay("ca: %s", err);
        if (onFrame) onFrame();
        sleepMs(16);
    }
}

// The size passed on counts the 256 spare zero bytes: a text of 5 characters is sent as 261 bytes.
intptr_t SimGame::event(int32_t code, const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.resize(bytes.size() + 256, 0);   // room for completion to extend the text
    intptr_t r = module.cb(&link, code, (int32_t)bytes.size(), bytes.data(), 0);
    if (code == RG_EV_COMPLETE) hostSay("completed to \"%s\"", bytes.data());
    return r;
}

void SimGame::consoleLine(const std::string& line) {
    printf("> %s\n", line.c_str());
    fflush(stdout);
    std::vector<char> bytes(line.begin(), line.end());
    bytes.push_back(0);
    // The length includes the terminator: "abc" is passed as 4 bytes. A nonzero result is taken as
    // a pointer to text.
    intptr_t r = module.cb(&link, RG_EV_CONSOLE, (int32_t)bytes.size(), bytes.data(), 0);
    if (r) hostSay("cb: %s", (const char*)r);
}

void SimGame::packet(const uint8_t* bytes, int32_t length, int32_t retries) {
    // The module gets a writable copy, so what it does to the bytes cannot touch the caller's
    // packet. The length is the exact packet size, with no terminator.
    std::vector<uint8_t> copy(bytes, bytes + length);
    intptr_t r = module.cb(&link, RG_EV_PACKET, length, copy.data(), retries);
    if (r) hostSay("cb: %s", (const char*)r);
}

void showModuleFile(const char* name) {
    // Binary mode keeps the reported size equal to the size on disk; a carriage return at a line's
    // end is dropped only for printing.
    std::ifstream f(g_game.homePath + "rg/" + name, std::ios::binary);
    if (!f) {
        hostSay("file rg/%s: missing", name);
        return;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    hostSay("file rg/%s (%zu bytes):", name, ss.str().size());
    std::istringstream in(ss.str());
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        printf("    %s\n", line.c_str());
    }
}
