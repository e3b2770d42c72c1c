// demo_server.cpp - the demo's server side: every frame the module sends is opened and shown,
// rule requests are answered with the server's rule list, and commands go to the module as
// packets through the host's packet path (event 13).
#include "host/demo_server.h"

#include <stdio.h>

#include "host/sim_game.h"
#include "peer/module_files.h"

// Plays the game server towards the module with no network in between. attach hooks receive into
// g_game, so each frame the module sends is opened with the session key, offered to onPayload,
// logged and, for a rule request, answered. The send methods build a packet and hand it straight
// to g_game.packet, so a reply can arrive in receive before the send call has returned. The key
// must be set before sealed frames are exchanged.
DemoServer g_server;

static void serverSay(const char* what, const std::string& text) {
    printf("srv | %s %s\n", what, text.c_str());
    fflush(stdout);
}

// Has no object of its own: frames go to g_server, whichever DemoServer attach was called on.
static void onFrame(const uint8_t* bytes, int32_t length) { g_server.receive(bytes, length); }

void DemoServer::attach() { g_game.onSendToServer = onFrame; }

void DemoServer::sendPlain(const rgpeer::Bytes& payload, uint32_t number, int32_t retries) {
    rgpeer::Bytes packet = rgpeer::plainPacket(number, payload);
    // Logged before the packet goes out, because the module's reply can be logged from inside the
    // packet call.
    serverSay("-> plain ", rgpeer::printable(payload));
    g_game.packet(packet.data(), (int32_t)packet.size(), retries);
}

void DemoServer::sendPlainQuiet(const rgpeer::Bytes& payload, uint32_t number) {
    rgpeer::Bytes packet = rgpeer::plainPacket(number, payload);
    g_game.packet(packet.data(), (int32_t)packet.size(), 0);
}

void DemoServer::sendSealed(const rgpeer::Bytes& payload, int32_t retries) {
    rgpeer::Bytes packet = rgpeer::sealedPacket(key, payload);
    serverSay("-> sealed", rgpeer::printable(payload));
    g_game.packet(packet.data(), (int32_t)packet.size(), retries);
}

void DemoServer::receive(const uint8_t* bytes, int32_t length) {
    rgpeer::Frame f = rgpeer::openFrame(key, bytes, (size_t)length);
    if (!f.ok) {
        serverSay("<- frame refused:", f.error);
        return;
    }
    // Only a plain frame with a nonzero number updates clientNumber; other frames leave the last
    // learnt number in place.
    if (!f.sealed && f.sessionNumber != 0) clientNumber = f.sessionNumber;
    // A payload the hook takes skips the log and the switch below, so a rule request it claims
    // gets no rule list.
    if (onPayload && onPayload(f.payload)) return;
    serverSay(f.sealed ? "<- sealed" : "<- plain ", rgpeer::printable(f.payload));
    rgpeer::Reply r = rgpeer::parseReply(f.payload);
    switch (r.kind) {
        case rgpeer::ReplyKind::Announce: {
            char text[64];
            snprintf(text, sizeof text, "client announces SessionNumber %08X", r.sessionNumber);
            serverSay("   ", text);
            break;
        }
        case rgpeer::ReplyKind::RuleRequest:
            serverSay("   ", "rule request, progress " + std::to_string(r.count) +
                                  ": sending the rule list");
            // The closing payload carries the number of rules sent before it: with ruleCount 3,
            // three rule lines are followed by "3". ruleCount must stay within the 8 entries of
            // ruleLines.
            for (int i = 0; i < ruleCount; ++i) sendSealed(rgpeer::rulePayload(ruleLines[i]), 2);
            sendSealed(rgpeer::rulePayload(std::to_string(ruleCount)), 2);
            break;
        case rgpeer::ReplyKind::CvarValue:
            serverSay("   ", "cvar report: " + r.name + " = " + r.value);
            break;
        case rgpeer::ReplyKind::BindingList:
        case rgpeer::ReplyKind::CvarList: serverSay("   ", "list reply: " + r.summary); break;
        case rgpeer::ReplyKind::RegNameList:
            for (const auto& e : r.regNames) {
                bool known = e.digest == rgpeer::regNamePasswordDigest("s3cr3t");
                serverSay("   ", "registered name \"" + e.match + "\" (" +
                                      (e.kind == 1 ? "full" : "partial") + "), password digest " +
                                      e.digest + (known ? ": matches the password s3cr3t" : ""));
            }
            break;
        default: {
            char category = 0;
            int32_t version = 0;
            // Payloads that parseReply leaves to the default case are tried as file requests;
            // fileRequests keeps them in order of arrival, repeats included.
            if (rgpeer::parseFileRequest(f.payload, &category, &version)) {
                serverSay("   ", std::string("the client asks for the packed ") +
                                      (category == 'A' ? "agent " : "client ") + std::to_string(version));
                fileRequests.push_back(std::string(1, category) + " " + std::to_string(version));
            } else if (f.payload.size() == 3 && f.payload[0] == 'D' && f.payload[1] == 'w') {
                serverSay("   ", "the client confirms its authentication (sealed with the new key)");
            }
            break;
        }
    }
}
