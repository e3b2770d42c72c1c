// core_state.h - module-wide state of the host binding: the event queue, the pump, the
// start-up values and the settings. One instance, g_core, lives from load to unload.
#pragma once

#include <stdint.h>

#include "ravelgarde/hostlink.h"

enum { RG_QUEUE_SIZE = 256 };

struct QueuedEvent {
    int32_t code;      // cb event code (16 or below)
    int32_t length;    // data bytes; 0 without data
    int32_t retries;   // how often it may still be put back
    uint8_t* data;     // owned copy of the bytes, or null
};

struct EventQueue {
    QueuedEvent entries[RG_QUEUE_SIZE];  // 0..count-1 live, oldest first
    int32_t count;                       // live entries
};

// Settings changed by console lines and configuration files.
struct Settings {
    int32_t security = 1;          // rg_Security: check downloaded modules
    int32_t sleepMs = 60;          // rg_Sleep: interval between pump rounds, 20..500
    int32_t logToFile = 0;         // rg_LogToFile: messages also go to rgcl.log
    int32_t ssLog = 1;             // rg_SsLog: keep the screenshot log
    int32_t ssSave = 0;            // rg_SsSave: save server screenshots as files
    char regNameFn[256] = "regname.dat";  // rg_RegNameFn
    char regNamePw[32] = "";       // rg_RegNamePw: key of the registered-name file
    char logUser[32] = "";         // rg_LogUser
    char logPw[32] = "";           // rg_LogPw
    char logAddr[128] = "";        // rg_LogAddr as typed
    int32_t logPort = 0;           // rg_LogPort
    int32_t diagSetting = 0;       // hidden setting, only stored and echoed
    char logAddrResolved[128] = "";// rg_LogAddr resolved to a dotted address
    uint8_t logKey[16] = {};       // keyed digest of rg_LogPw
    int32_t ssWidth = 640;         // screenshot options
    int32_t ssHeight = 480;
    int32_t ssX = 50;
    int32_t ssY = 50;
    int32_t ssSampleRate = 1;
};

struct CoreState {
    EventQueue queue = {};             // events waiting for the pump
    uint32_t lastPumpTime = 0;         // start of the last pump round; 0 forces a first round
    int32_t pumpPhase = -1;            // alternates 0 (periodic work) and 1 (drain)
    int32_t sendsThisRound = 0;        // sends since the current drain began
    char serverAddress[256] = "";      // address seen at the last server-change step
    bool realServer = false;           // last server-change step: not the local marker
    bool startedUp = false;            // start-up ran to its end
    bool inRound = false;              // a pump round, delivery or start-up is running
    bool startingUp = false;           // the start-up step is running
    bool moduleEnabled = false;        // enabled; never cleared while loaded
    char moduleDir[256] = "";          // module directory, ends in a backslash
    bool moduleDirSettled = false;     // moduleDir is known: files may be touched
    bool startFailureReported = false; // the reason of a failed start-up was printed
    char pathBuffer[512] = "";         // result of cl_modulePath
    int32_t agentVersion = 0;          // what the agent reported; 0 while none answered
    char clientToken[16] = "";         // random text of 8..15 characters
    uint32_t sessionNumber = 0;        // random non-zero number in plain frames
    int32_t masterStartIndex = 0;      // first master of the contact step
    char sessionKey[33] = "";          // key that seals packets; empty: plain
    uint32_t randomState = 1;          // pseudo-random generator state
    int32_t missingCallbacks = 0;      // null host callbacks already reported, one bit each
    Settings settings;                 // console settings

    ~CoreState();                      // frees queued copies
};

extern CoreState g_core;

// Pseudo-random numbers with 15-bit results (0..32767).
void cl_seedRandom(uint32_t seed);
int32_t cl_random();
