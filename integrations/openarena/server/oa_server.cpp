// oa_server.cpp - the server's anti-cheat component: one framed link per client, the
// module's frames opened with peer/, rule requests answered, queries sent and their replies
// shown, a screenshot asked for, its upload reassembled, checked and saved (see oa_server.h).
//
// Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
#include "oa_server.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "oa_frame.h"
#include "peer/module_files.h"
#include "peer/peer.h"
#include "peer/screenshot_peer.h"

namespace {

struct Query {
    char letter;          // second letter of the 'B' packet
    std::string text;     // its text
};

struct Client {
    bool active = false;          // entered the game
    RgoaLink link;                // framed channel to its module
    std::string key;              // session key; empty: sealed packets carry plain payloads
    uint32_t number = 0;          // the module's SessionNumber, learnt from a plain frame
    std::string identity;         // the player's identity text, from its userinfo
    int32_t params[4] = {0, 0, 0, 0};   // the four session numbers of the authentication
    bool checkSent = false;       // the authentication message went out
    uint32_t checkSentAt = 0;     // when
    bool authenticated = false;   // its confirmation came sealed with the key: packets sealed
    bool authGivenUp = false;     // no confirmation in time: the session goes on unsealed
    bool rulesPending = false;    // a rule request waits for the authentication
    uint32_t rulesAt = 0;         // when the rule list was last sent; 0 never
    bool queried = false;         // the queries went out
    int index = 0;                // slot number, for the emit callback
    uint32_t queriedAt = 0;       // when the queries went out
    // the screenshot asked of this client
    bool shotAsked = false;       // the request went out
    bool shotDone = false;        // saved, or given up
    uint32_t shotAskedAt = 0;     // when the request went out
    uint32_t lastPieceAt = 0;     // when the last upload payload came
    int32_t askedAgainFor = -1;   // piece of the last resend request; -1 none
    uint32_t askedAgainAt = 0;    // when that request went out
    bool droppedOne = false;      // the piece given by "droppiece" was dropped once
    int piecesIn = 0, resendRequests = 0;
    int uploadPayloads = 0;       // upload payloads (header and pieces) that came
    int sealedPieces = 0;         // those of them that came sealed
    rgpeer::UploadReceiver upload;
};

// The screenshot request of the configuration ("screenshot" line); number 0: none.
struct ShotConfig {
    uint32_t afterMs = 0;         // after the queries
    uint32_t maxDelay = 0;        // seconds, the client's random delay at most
    long number = 0;              // screenshot number
    std::string area;             // "width height x% y% rate"
    int32_t dropPiece = -1;       // a piece dropped once on arrival, to exercise a resend
};

// The authentication message of the configuration ("authenticate" line); off: none sent.
struct AuthConfig {
    bool on = false;
    int32_t clientVersion = 0;    // the client module version the server requires
    int32_t agentVersion = 0;     // the agent version the server requires
};
const int32_t kServerVersion = 1203;   // this component's version, told in the message
const uint32_t kAuthWaitMs = 5000;     // how long the rules wait for the confirmation

RgsrvGame g_game;
AuthConfig g_auth;
std::vector<std::string> g_rules;
std::vector<Query> g_queries;
std::vector<std::string> g_passwords;   // passwords whose digests the server recognises
Client g_clients[RGSRV_MAX_CLIENTS];
uint32_t g_now = 0;
uint32_t g_sessionSeed = 0x2F6B1D37u;
ShotConfig g_shot;
bool g_shotTaken[RGSRV_MAX_CLIENTS];   // a screenshot was asked of this slot during the map

void say(int client, const std::string& text) {
    char line[1200];
    snprintf(line, sizeof line, "rgsrv: client %d %s", client, text.c_str());
    if (g_game.print) g_game.print(line);
}

void emit(void* ctx, const char* command) {
    Client* c = static_cast<Client*>(ctx);
    if (g_game.sendCommand) g_game.sendCommand(c->index, command);
}

// Sealed with the session key once the module has confirmed it; plain before.
void sendPacket(Client& c, const rgpeer::Bytes& payload) {
    rgpeer::Bytes packet;
    if (c.authenticated) {
        std::string error;
        packet = rgpeer::sealedPacket(c.key, payload, &error);
        if (packet.empty()) {
            say(c.index, "frame not sealed: " + error);
            return;
        }
        say(c.index, "-> sealed " + rgpeer::printable(payload));
    } else {
        packet = rgpeer::plainPacket(c.number, payload);
        say(c.index, "-> " + rgpeer::printable(payload));
    }
    if (!rgoa_send(&c.link, packet.data(), (int)packet.size(), g_now))
        say(c.index, "frame not queued: the link is full");
}

// A positive session number of nine digits: the module reads them as decimal digits.
int32_t sessionNumber() {
    g_sessionSeed = g_sessionSeed * 1103515245u + 12345u;
    return (int32_t)(100000000u + (g_sessionSeed >> 1) % 900000000u);
}

// The authentication message: the versions the server requires and four fresh session
// numbers. The server's key is derived at once, since the module seals everything it sends
// after it; the server seals its own packets only once the confirmation has come.
void sendVersionCheck(Client& c) {
    for (int32_t& n : c.params) n = sessionNumber();
    c.checkSent = true;
    c.checkSentAt = g_now ? g_now : 1;
    say(c.index, "   authenticating: agent " + std::to_string(g_auth.agentVersion) +
                     " and client " + std::to_string(g_auth.clientVersion) + " required");
    sendPacket(c, rgpeer::versionCheckPayload(kServerVersion, g_auth.clientVersion,
                                              g_auth.agentVersion, c.params));
    c.key = rgpeer::deriveSessionKey(c.identity, c.params);
}

void sendRules(Client& c) {
    say(c.index, "   sending the rule list (" + std::to_string(g_rules.size()) + " rules)");
    for (const std::string& r : g_rules) sendPacket(c, rgpeer::rulePayload(r));
    sendPacket(c, rgpeer::rulePayload(std::to_string(g_rules.size())));
    c.rulesAt = g_now ? g_now : 1;
}

bool containsNoCase(const std::string& text, const char* word) {
    std::string lower;
    for (char ch : text) lower += (char)(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return lower.find(word) != std::string::npos;
}

// The player's rg_CvarVal: the value of one of the server's cvars, as a message to show.
void answerCvarRequest(Client& c, const std::string& name) {
    std::string text;
    if (name.empty()) {
        text = "Server cvar: no name given";
    } else if (containsNoCase(name, "password")) {
        text = "Server cvar " + name + " is not shown";
    } else {
        char value[256] = "";
        if (g_game.cvar) g_game.cvar(name.c_str(), value, sizeof value);
        text = "Server cvar " + name + " = \"" + value + "\"";
    }
    say(c.index, "   the player asks for server cvar " + name);
    sendPacket(c, rgpeer::textPayload('A', text));
}

std::string hex16(const uint8_t d[16]) {
    char out[33];
    for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02X", d[i]);
    return out;
}

void askAgain(Client& c, int32_t piece) {
    rgpeer::Bytes again = c.upload.resendRequest();
    if (again.empty()) return;
    c.askedAgainFor = piece;
    c.askedAgainAt = g_now ? g_now : 1;
    ++c.resendRequests;
    say(c.index, "   piece " + std::to_string(piece) + " missing: asking for it again");
    sendPacket(c, again);
}

// The game directory of the server's home path, where the screenshots go.
std::string shotDirectory() {
    char home[512] = "", game[256] = "";
    if (g_game.cvar) {
        g_game.cvar("fs_homepath", home, sizeof home);
        g_game.cvar("fs_game", game, sizeof game);
    }
    std::string dir = std::string(home[0] ? home : ".") + "/" + (game[0] ? game : "baseoa");
    mkdir(dir.c_str(), 0755);
    dir += "/rgsrv-screenshots";
    mkdir(dir.c_str(), 0755);
    return dir;
}

// Written to a temporary file first, so that a screenshot file is whole or absent.
bool saveFile(const std::string& path, const rgpeer::Bytes& data) {
    const std::string part = path + ".part";
    FILE* f = fopen(part.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = fclose(f) == 0 && ok;
    if (ok) ok = rename(part.c_str(), path.c_str()) == 0;
    if (!ok) remove(part.c_str());
    return ok;
}

void finishUpload(Client& c) {
    rgpeer::UploadReceiver& u = c.upload;
    c.shotDone = true;
    std::string tell = "Server screenshot " + std::to_string(g_shot.number) + ": ";
    if (!u.digestMatches()) {
        say(c.index, "   screenshot complete, but the MD5 of its " + std::to_string(u.size) +
                         " bytes is not the header's " + hex16(u.digest) + ": not saved");
        sendPacket(c, rgpeer::textPayload('A', tell + "received, MD5 mismatch"));
        return;
    }
    const std::string name = u.name.find('/') == std::string::npos && !u.name.empty() &&
                                     u.name[0] != '.' ? u.name : "screenshot.png";
    const std::string path = shotDirectory() + "/" + name;
    const bool saved = saveFile(path, u.data);
    say(c.index, "   screenshot complete: " + std::to_string(u.size) + " bytes in " +
                     std::to_string(u.pieceCount()) + " pieces (" + std::to_string(c.piecesIn) +
                     " received, " + std::to_string(c.sealedPieces) + " of " +
                     std::to_string(c.uploadPayloads) + " upload payloads sealed, " +
                     std::to_string(c.resendRequests) +
                     " asked for again), MD5 " + hex16(u.digest) + " matches the header's; " +
                     (saved ? "saved as " + path : "NOT saved to " + path));
    sendPacket(c, rgpeer::textPayload('A', tell + (saved ? "received and checked, " : "received, not saved, ") +
                                               std::to_string(u.size) + " bytes, MD5 " + hex16(u.digest)));
}

// A 'G' header or an 'H' piece of the screenshot upload.
void takeUpload(Client& c, const rgpeer::Bytes& p) {
    rgpeer::UploadReceiver& u = c.upload;
    c.lastPieceAt = g_now ? g_now : 1;
    if (c.shotDone) {
        say(c.index, "<- upload payload after the screenshot was done: ignored");
        return;
    }
    if (p[0] == 'G') {
        if (!u.take(p)) {
            say(c.index, "<- upload header refused: " + u.error);
            return;
        }
        char text[200];
        snprintf(text, sizeof text, "<- upload header: %u bytes in %u pieces, MD5 %s, tag %c, name %s%s",
                 u.size, u.pieceCount(), hex16(u.digest).c_str(), u.tag, u.name.c_str(),
                 c.sealedPieces > 0 ? ", sealed" : "");
        say(c.index, text);
        return;
    }
    if (p.size() < 4) {
        say(c.index, "<- upload piece refused: shorter than its header");
        return;
    }
    const int32_t index = (int32_t)((uint32_t)p[1] << 8 | p[2]);
    const std::string what = "<- piece " + std::to_string(index) + " of " +
                             std::to_string(u.pieceCount()) + ", " + std::to_string(p.size() - 4) +
                             " bytes";
    if (index == g_shot.dropPiece && !c.droppedOne && u.started) {
        c.droppedOne = true;
        say(c.index, what + ": dropped here (droppiece), to ask for it again");
        return;
    }
    const bool wasMissing = u.started && index < (int32_t)u.have.size() && !u.have[index];
    if (!u.take(p)) {
        say(c.index, what + ": refused: " + u.error);
        if (!u.started && c.askedAgainFor < 0) askAgain(c, -1);   // the header is missing
        return;
    }
    ++c.piecesIn;
    if (index == c.askedAgainFor) {
        say(c.index, what + " (asked for again)");
        c.askedAgainFor = -1;
    } else if (!wasMissing) {
        say(c.index, what + " (again: the upload goes on from the piece asked for)");
    } else if (index == 0 || index + 1 == (int32_t)u.pieceCount()) {
        say(c.index, what);
    }
    if (u.complete()) {
        finishUpload(c);
        return;
    }
    // A gap behind this piece: ask for the first missing one, once until it comes or times out.
    const int32_t missing = u.firstMissing();
    if (missing >= 0 && missing < index && c.askedAgainFor < 0) askAgain(c, missing);
}

// The module's confirmation "Dw": genuine only when it came sealed with the session key
// (openFrame has checked the check value with it).
void confirmation(Client& c, bool sealed) {
    if (!c.checkSent || c.authenticated) {
        say(c.index, "   a confirmation nobody asked for: ignored");
        return;
    }
    if (!sealed || c.key.empty()) {
        say(c.index, "   the confirmation is not sealed: not authenticated");
        return;
    }
    c.authenticated = true;
    char text[200];
    snprintf(text, sizeof text, "   authenticated after %u ms: the confirmation opened with the "
             "session key; every packet to this client is sealed from now on",
             (unsigned)(g_now - c.checkSentAt));
    say(c.index, text);
    if (c.rulesPending) {
        c.rulesPending = false;
        sendRules(c);
    }
}

void deliver(void* ctx, const uint8_t* bytes, int length) {
    Client& c = *static_cast<Client*>(ctx);
    rgpeer::Frame f = rgpeer::openFrame(c.key, bytes, (size_t)length);
    if (!f.ok) {
        say(c.index, "<- frame refused: " + f.error);
        return;
    }
    if (!f.sealed && f.sessionNumber != 0) c.number = f.sessionNumber;
    // The first plain frame tells the module's number: the authentication can go out.
    if (g_auth.on && !c.checkSent && c.number != 0) sendVersionCheck(c);
    if (!f.payload.empty() && (f.payload[0] == 'G' || f.payload[0] == 'H')) {
        ++c.uploadPayloads;
        if (f.sealed) ++c.sealedPieces;
        takeUpload(c, f.payload);
        return;
    }
    say(c.index, std::string(f.sealed ? "<- sealed " : "<- ") + rgpeer::printable(f.payload));
    if (f.payload.size() == 3 && f.payload[0] == 'D' && f.payload[1] == 'w' && f.payload[2] == 0) {
        confirmation(c, f.sealed);
        return;
    }
    rgpeer::Reply r = rgpeer::parseReply(f.payload);
    switch (r.kind) {
        case rgpeer::ReplyKind::Announce: {
            char text[64];
            snprintf(text, sizeof text, "   the module announces SessionNumber %08X",
                     r.sessionNumber);
            say(c.index, text);
            c.number = r.sessionNumber;
            break;
        }
        case rgpeer::ReplyKind::RuleRequest:
            if (c.checkSent && !c.authenticated && !c.authGivenUp) {
                say(c.index, "   rule request, progress " + std::to_string(r.count) +
                                 ": the rules wait for the authentication");
                c.rulesPending = true;
                break;
            }
            say(c.index, "   rule request, progress " + std::to_string(r.count));
            sendRules(c);
            break;
        case rgpeer::ReplyKind::Request:
            if (r.second == 'B') answerCvarRequest(c, r.text);
            break;
        case rgpeer::ReplyKind::CvarValue:
            say(c.index, "   query answered: " + r.name + " = \"" + r.value + "\"");
            break;
        case rgpeer::ReplyKind::BindingList:
        case rgpeer::ReplyKind::CvarList:
            say(c.index, "   query answered: " + r.summary);
            break;
        case rgpeer::ReplyKind::RegNameList:
            for (const auto& e : r.regNames) {
                std::string known;
                for (const std::string& p : g_passwords)
                    if (e.digest == rgpeer::regNamePasswordDigest(p)) known = ": a known password";
                say(c.index, "   registered name \"" + e.match + "\" (" +
                                 (e.kind == 1 ? "full" : "partial") + "), password digest " +
                                 e.digest + known);
            }
            break;
        default: break;
    }
}

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

void readConfig(const char* config) {
    g_rules.clear();
    g_queries.clear();
    g_passwords.clear();
    g_shot = ShotConfig();
    g_auth = AuthConfig();
    std::string text = config ? config : "";
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = trimmed(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 5, "rule ") == 0) {
            g_rules.push_back(trimmed(line.substr(5)));
        } else if (line.compare(0, 6, "query ") == 0) {
            std::string rest = trimmed(line.substr(6));
            if (rest.size() == 1) g_queries.push_back({rest[0], ""});
            else if (rest.size() >= 3 && rest[1] == ' ') g_queries.push_back({rest[0], rest.substr(2)});
            else if (g_game.print) g_game.print(("rgsrv: bad query line: " + line).c_str());
        } else if (line.compare(0, 11, "screenshot ") == 0) {
            // screenshot <ms after the queries> <max delay s> <number> <w> <h> <x%> <y%> <rate>
            unsigned long after = 0, delay = 0;
            long number = 0;
            int used = 0;
            const std::string rest = trimmed(line.substr(11));
            if (sscanf(rest.c_str(), "%lu %lu %ld %n", &after, &delay, &number, &used) >= 3 &&
                number > 0 && delay < 3600) {
                g_shot.afterMs = (uint32_t)after;
                g_shot.maxDelay = (uint32_t)delay;
                g_shot.number = number;
                g_shot.area = trimmed(rest.substr((size_t)used));
            } else if (g_game.print) {
                g_game.print(("rgsrv: bad screenshot line: " + line).c_str());
            }
        } else if (line.compare(0, 13, "authenticate ") == 0) {
            // authenticate <client version> <agent version>
            long client = 0, agent = 0;
            if (sscanf(line.c_str() + 13, "%ld %ld", &client, &agent) == 2 && client >= 0 &&
                agent >= 0 && client < 1000000 && agent < 1000000) {
                g_auth.on = true;
                g_auth.clientVersion = (int32_t)client;
                g_auth.agentVersion = (int32_t)agent;
            } else if (g_game.print) {
                g_game.print(("rgsrv: bad authenticate line: " + line).c_str());
            }
        } else if (line.compare(0, 10, "droppiece ") == 0) {
            g_shot.dropPiece = atoi(line.c_str() + 10);
        } else if (line.compare(0, 9, "password ") == 0) {
            g_passwords.push_back(trimmed(line.substr(9)));
        } else if (g_game.print) {
            g_game.print(("rgsrv: unknown configuration line: " + line).c_str());
        }
    }
}

// The screenshot request, once per player slot while the map runs, and the upload's watch:
// a piece asked for again that does not come within three seconds is asked for again.
void screenshotStep(Client& c, uint32_t now) {
    if (!g_shot.number || !c.queriedAt) return;
    if (!c.shotAsked && !g_shotTaken[c.index] && (uint32_t)(now - c.queriedAt) >= g_shot.afterMs) {
        c.shotAsked = g_shotTaken[c.index] = true;
        c.shotAskedAt = now ? now : 1;
        // The check number is the third session number of the authentication message; 0
        // when the client was not authenticated (the module then holds 0 too).
        const int32_t check = c.authenticated ? c.params[2] : 0;
        const std::string request = std::to_string(check) + " " + std::to_string(g_shot.number) +
                                    " " + g_shot.area;
        say(c.index, "   asking for screenshot " + std::to_string(g_shot.number) +
                         " (delay up to " + std::to_string(g_shot.maxDelay) + " s): \"" + request + "\"");
        sendPacket(c, rgpeer::screenshotRequestPayload(g_shot.maxDelay, request));
        return;
    }
    if (!c.shotAsked || c.shotDone) return;
    const uint32_t quiet = now - (c.lastPieceAt ? c.lastPieceAt : c.shotAskedAt);
    if (c.upload.started && c.askedAgainFor >= 0 && now - c.askedAgainAt > 3000) {
        if (c.resendRequests >= 10) {
            say(c.index, "   screenshot upload incomplete after 10 resend requests: given up");
            c.shotDone = true;
        } else {
            askAgain(c, c.upload.firstMissing());
        }
    } else if (quiet > 20000u + g_shot.maxDelay * 1000u) {
        say(c.index, "   no screenshot upload for 20 s: given up");
        c.shotDone = true;
    }
}

}  // namespace

extern "C" void rgsrv_init(const RgsrvGame* game, const char* config, uint32_t now) {
    g_game = *game;
    g_now = now;
    g_sessionSeed ^= now * 2654435761u;
    readConfig(config);
    for (int i = 0; i < RGSRV_MAX_CLIENTS; ++i) {
        g_clients[i].active = false;
        g_clients[i].index = i;
        g_shotTaken[i] = false;
    }
    char line[128];
    snprintf(line, sizeof line, "rgsrv: anti-cheat component ready: %zu rules, %zu queries, %s",
             g_rules.size(), g_queries.size(), g_auth.on ? "authentication on" : "no authentication");
    if (g_game.print) g_game.print(line);
}

extern "C" void rgsrv_clientBegin(int clientNum, uint32_t now) {
    if (clientNum < 0 || clientNum >= RGSRV_MAX_CLIENTS) return;
    Client& c = g_clients[clientNum];
    if (c.active) return;   // ClientBegin comes again at every respawn of the session
    c = Client();
    c.index = clientNum;
    c.active = true;
    g_sessionSeed = g_sessionSeed * 1103515245u + 12345u + now;
    rgoa_init(&c.link, g_sessionSeed | 1u, emit, deliver, &c);
    // The identity the module derives its key from: the player's cl_guid, as the client
    // bridge hands it to the module (the same fallback when the game gives none).
    char identity[64] = "";
    if (g_game.identity) g_game.identity(clientNum, identity, sizeof identity);
    c.identity = std::string(identity[0] ? identity : "openarena-player").substr(0, 32);
    say(clientNum, std::string("entered: waiting for its module (identity ") +
                       (identity[0] ? "from its cl_guid" : "not given: the bridge's default") + ")");
}

extern "C" void rgsrv_clientDisconnect(int clientNum) {
    if (clientNum < 0 || clientNum >= RGSRV_MAX_CLIENTS || !g_clients[clientNum].active) return;
    Client& c = g_clients[clientNum];
    char text[160];
    snprintf(text, sizeof text,
             "left: %u frames received, %u sent, %u resent, %u pieces refused",
             c.link.stats.framesDelivered, c.link.stats.framesSent, c.link.stats.resends,
             c.link.stats.refused);
    say(clientNum, text);
    c.active = false;
}

extern "C" int rgsrv_clientCommand(int clientNum, int argc, const char* const* argv,
                                   uint32_t now) {
    if (clientNum < 0 || clientNum >= RGSRV_MAX_CLIENTS || argc < 1) return 0;
    if (strcmp(argv[0], "rgf") != 0 && strcmp(argv[0], "rga") != 0) return 0;
    Client& c = g_clients[clientNum];
    if (!c.active) return 1;   // ours, but the client is not in the game yet
    g_now = now;
    return rgoa_receive(&c.link, argc, argv, now);
}

extern "C" void rgsrv_frame(uint32_t now) {
    g_now = now;
    for (Client& c : g_clients) {
        if (!c.active) continue;
        // The queries follow the rule list once the module has had time to check the rules.
        if (c.rulesAt && !c.queried && (uint32_t)(now - c.rulesAt) >= 1500) {
            c.queried = true;
            say(c.index, "   sending " + std::to_string(g_queries.size()) + " queries");
            for (const Query& q : g_queries) sendPacket(c, rgpeer::queryPayload(q.letter, q.text));
            c.queriedAt = now ? now : 1;
        }
        if (c.checkSent && !c.authenticated && !c.authGivenUp && now - c.checkSentAt > kAuthWaitMs) {
            c.authGivenUp = true;
            say(c.index, "   no sealed confirmation within " + std::to_string(kAuthWaitMs) +
                             " ms: not authenticated, the session goes on unsealed");
            if (c.rulesPending) {
                c.rulesPending = false;
                sendRules(c);
            }
        }
        screenshotStep(c, now);
        rgoa_pump(&c.link, now);
    }
}

extern "C" void rgsrv_shutdown(void) {
    for (int i = 0; i < RGSRV_MAX_CLIENTS; ++i) rgsrv_clientDisconnect(i);
}
