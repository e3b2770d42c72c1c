// sim_game.h - the reference host's small simulated game: cvars, key bindings, server
// information, the server address, and the HostLink whose callbacks reach them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/module_loader.h"
#include "ravelgarde/hostlink.h"

struct SimCvar {
    std::string name;          // cvar name
    std::string value;         // current value
    std::string defaultValue;  // value at start
    int flags;                 // host flags; 128 marks a user-created cvar
};

struct SimKey {
    std::string name;          // key name
    std::string command;       // bound command, empty when unbound
};

struct SimGame {
    std::vector<SimCvar> cvars;                      // the game's cvars, in order
    std::vector<SimKey> keys;                        // key bindings by index
    std::vector<std::pair<std::string, std::string>> serverInfo;  // key, value
    std::string serverAddress = "loc";               // "loc" while not on a real server
    std::string homePath;                            // fs_homepath: the output folder
    LoadedModule module;                             // the loaded client module
    HostLink link{};                                 // the record passed to every call
    uint32_t frameCount = 0;                         // frames run so far; the scene shows it

    // what leaves the module through the host: packets for the game server
    void (*onSendToServer)(const uint8_t* bytes, int32_t length) = nullptr;
    // datagrams the module sends (null: only reported), and work the game does every frame
    intptr_t (*onSendDatagram)(const char* address, int32_t port, int32_t length,
                               const void* bytes) = nullptr;
    void (*onFrame)() = nullptr;
    void (*onPrint)(const char* text) = nullptr;     // also sees every printed line
    bool sceneFrozen = false;                        // frames keep showing the same scene

    void init(const std::string& home);              // cvars, keys, info, link callbacks
    SimCvar* cvar(const std::string& name);
    void setCvar(const std::string& name, const std::string& value, int flags = 0);

    // driving the module
    void frames(int count);                          // count frames at about 60 a second
    void consoleLine(const std::string& line);       // event 14
    intptr_t event(int32_t code, const std::string& text);  // text with its NUL
    void packet(const uint8_t* bytes, int32_t length, int32_t retries);  // event 13
};

extern SimGame g_game;
void hostSay(const char* fmt, ...);   // a transcript line of the host itself
void showModuleFile(const char* name);   // a file of rg/ printed line by line, or "missing"
