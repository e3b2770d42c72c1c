// fake_host.h - a host for the tests: loads the module with the platform loader (a fresh
// copy of its state for every test), fills a HostLink, simulates the game's cvars, key
// bindings, server information and server address, and records what the module prints,
// sends and requests. The clock is the module's fake tick, moved by the test.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ravelgarde/hostlink.h"

struct FakeCvar {
    std::string name;
    std::string value;
    std::string defaultValue;
    int flags = 0;
};

struct FakeKey {
    std::string name;      // key name, "MOUSE1"
    std::string command;   // bound command
};

class FakeHost : public ::testing::Test {
public:
    // ---- the simulated game --------------------------------------------------------
    std::vector<FakeCvar> cvars;                    // in the host's order
    std::map<std::string, std::string> serverInfo;  // query 104
    std::vector<FakeKey> keys;                      // index = key number
    std::string serverAddress = "loc";              // query 105
    std::string homePath;                           // fs_homepath, a fresh temp directory
    bool knowsHomePath = true;                      // fs_homepath exists as a cvar
    intptr_t diagResult = 0x1234;                   // answer of queries 112 and 113
    uint32_t msPerSend = 0;                         // the tick moves this far with every send
    std::function<void(const std::string&)> onPrint;  // runs inside print, after recording

    // ---- what the module did ------------------------------------------------------------
    std::vector<std::string> printed;               // every print call
    std::vector<std::vector<uint8_t>> sent;         // every sendToServer frame
    struct Datagram { std::string address; int32_t port; std::vector<uint8_t> bytes; };
    std::vector<Datagram> datagrams;
    std::vector<std::pair<std::string, std::string>> named;  // execNamed calls
    std::vector<int32_t> queries;                   // every query code asked

    HostLink link{};
    RgCbFn cb = nullptr;
    RgCaFn ca = nullptr;
    uint32_t now = 1000000;                         // the module's tick

    void SetUp() override;
    void TearDown() override;

    // ---- driving the module -------------------------------------------------------------
    void setCvar(const std::string& name, const std::string& value, int flags = 0);
    const FakeCvar* findCvar(const std::string& name) const;
    void setTick(uint32_t t);
    void setNameResolution(bool on);                  // off from SetUp: no name service lookups
    void advance(uint32_t ms) { setTick(now + ms); }
    const char* frame(int32_t budget = 0) { return ca(&link, budget); }
    void startUp();                                   // first pump round: start-up and banner
    intptr_t event(int32_t code, const std::string& bytes, int32_t retries = 0);
    void console(const std::string& line);            // event 14 and the pump round serving it
    void packet(const std::vector<uint8_t>& bytes, int32_t retries = 0);  // event 13, queued
    void pumpUntilIdle(int rounds = 8);               // rounds rg_Sleep apart
    std::string modulePath(const std::string& name) const;  // file in the module directory
    std::string readFile(const std::string& path) const;
    void writeFile(const std::string& path, const std::string& bytes) const;
    bool fileExists(const std::string& path) const;
    bool printedContains(const std::string& needle) const;  // any printed line contains it
    std::string lastPrinted() const { return printed.empty() ? "" : printed.back(); }
    void clearRecords();                              // printed, sent, datagrams, named
    std::string plainPayload(size_t i) const;         // payload of sent frame i, a plain frame
    int countPrinted(const std::string& line) const;  // printed lines equal to line

    static FakeHost* current;                         // the callbacks reach the fixture here

private:
    void* lib_ = nullptr;
    size_t bindCursor_ = 0, cvarCursor_ = 0, changedCursor_ = 0;
    std::string searchLast_;
    size_t searchCursor_ = 0;
    std::string returnedName_;
    void (*setTick_)(int32_t, uint32_t) = nullptr;
    void (*setResolution_)(int32_t) = nullptr;
    friend struct FakeHostCallbacks;
};
