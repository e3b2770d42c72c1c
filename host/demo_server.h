// demo_server.h - the scripted anti-cheat server of `rghost demo`, built on peer/: it opens
// the frames the module sends, answers rule requests, and sends commands plain or sealed.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "peer/peer.h"

struct DemoServer {
    std::string key;                  // session key, once derived
    uint32_t clientNumber = 0;        // the client's SessionNumber, learnt from a plain frame
    std::string ruleLines[8];         // the rule list sent on every rule request
    int ruleCount = 0;
    std::vector<std::string> fileRequests;   // "A 1290": packed files the client asked for
    // Sees every opened payload first; true when it took the payload (not shown further).
    bool (*onPayload)(const rgpeer::Bytes& payload) = nullptr;

    void attach();                                          // receive the module's frames
    void sendPlain(const rgpeer::Bytes& payload, uint32_t number, int32_t retries = 0);
    void sendPlainQuiet(const rgpeer::Bytes& payload, uint32_t number);   // not shown
    void sendSealed(const rgpeer::Bytes& payload, int32_t retries = 0);
    void receive(const uint8_t* bytes, int32_t length);     // one frame from the module
};

extern DemoServer g_server;
