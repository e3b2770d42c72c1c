// oa_server.cpp - the server's anti-cheat component: one framed link per client, the
// module's frames opened with peer/, rule requests answered, queries sent and their replies
// shown (see oa_server.h).
//
// Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
#include "oa_server.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "oa_frame.h"
#include "peer/peer.h"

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
    uint32_t rulesAt = 0;         // when the rule list was last sent; 0 never
    bool queried = false;         // the queries went out
    int index = 0;                // slot number, for the emit callback
};

RgsrvGame g_game;
std::vector<std::string> g_rules;
std::vector<Query> g_queries;
std::vector<std::string> g_passwords;   // passwords whose digests the server recognises
Client g_clients[RGSRV_MAX_CLIENTS];
uint32_t g_now = 0;
uint32_t g_sessionSeed = 0x2F6B1D37u;

void say(int client, const std::string& text) {
    char line[1200];
    snprintf(line, sizeof line, "rgsrv: client %d %s", client, text.c_str());
    if (g_game.print) g_game.print(line);
}

// Printable form of a payload: letters as they are, other bytes as \xNN, the NUL as \0.
std::string shown(const rgpeer::Bytes& b) {
    std::string s;
    for (uint8_t c : b) {
        if (c >= 32 && c < 127) s += (char)c;
        else if (c == 0) s += "\\0";
        else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

void emit(void* ctx, const char* command) {
    Client* c = static_cast<Client*>(ctx);
    if (g_game.sendCommand) g_game.sendCommand(c->index, command);
}

void sendPacket(Client& c, const rgpeer::Bytes& payload) {
    rgpeer::Bytes packet = rgpeer::plainPacket(c.number, payload);
    say(c.index, "-> " + shown(payload));
    if (!rgoa_send(&c.link, packet.data(), (int)packet.size(), g_now))
        say(c.index, "frame not queued: the link is full");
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

void deliver(void* ctx, const uint8_t* bytes, int length) {
    Client& c = *static_cast<Client*>(ctx);
    rgpeer::Frame f = rgpeer::openFrame(c.key, bytes, (size_t)length);
    if (!f.ok) {
        say(c.index, "<- frame refused: " + f.error);
        return;
    }
    if (!f.sealed && f.sessionNumber != 0) c.number = f.sessionNumber;
    say(c.index, std::string(f.sealed ? "<- sealed " : "<- ") + shown(f.payload));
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
        } else if (line.compare(0, 9, "password ") == 0) {
            g_passwords.push_back(trimmed(line.substr(9)));
        } else if (g_game.print) {
            g_game.print(("rgsrv: unknown configuration line: " + line).c_str());
        }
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
    }
    char line[128];
    snprintf(line, sizeof line, "rgsrv: anti-cheat component ready: %zu rules, %zu queries",
             g_rules.size(), g_queries.size());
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
    say(clientNum, "entered: waiting for its module");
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
        }
        rgoa_pump(&c.link, now);
    }
}

extern "C" void rgsrv_shutdown(void) {
    for (int i = 0; i < RGSRV_MAX_CLIENTS; ++i) rgsrv_clientDisconnect(i);
}
