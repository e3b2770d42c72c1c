// fake_host.cpp - the test host's callbacks and module loading.
#include "fake_host.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

FakeHost* FakeHost::current = nullptr;

static void copyOut(char* buf, const std::string& s) {
    size_t n = s.size() < 255 ? s.size() : 255;
    memcpy(buf, s.data(), n);
    buf[n] = 0;
}

struct FakeHostCallbacks {
    static intptr_t execNamed(const char* name, char* arg) {
        FakeHost* h = FakeHost::current;
        h->named.emplace_back(name ? name : "", arg ? arg : "");
        if (name && std::string(name) == "set_cl_ravelgarde") h->setCvar("cl_ravelgarde", arg);
        return 0;
    }
    static intptr_t query(int32_t code, char* buf) {
        FakeHost* h = FakeHost::current;
        h->queries.push_back(code);
        std::string in(buf, strnlen(buf, 256));
        switch (code) {
            case RG_Q_CVAR: {
                if (in == "fs_homepath") {
                    if (!h->knowsHomePath) return 1;
                    copyOut(buf, h->homePath);
                    return 0;
                }
                const FakeCvar* c = h->findCvar(in);
                if (!c) return 1;
                copyOut(buf, c->value);
                return 0;
            }
            case RG_Q_SERVERINFO: {
                auto it = h->serverInfo.find(in);
                if (it == h->serverInfo.end()) return 1;
                copyOut(buf, it->second);
                return 0;
            }
            case RG_Q_SERVER_ADDR: copyOut(buf, h->serverAddress); return 0;
            case RG_Q_BIND_FIND: {
                int start = atoi(in.c_str());
                size_t sp = in.find(' ');
                std::string text = sp == std::string::npos ? "" : in.substr(sp + 1);
                for (size_t i = start < 0 ? 0 : (size_t)start; i < h->keys.size(); ++i)
                    if (!h->keys[i].command.empty() &&
                        h->keys[i].command.find(text) != std::string::npos) {
                        copyOut(buf, std::to_string(i));
                        return 0;
                    }
                return 1;
            }
            case RG_Q_BIND_COMMAND:
            case RG_Q_BIND_NAME: {
                int i = atoi(in.c_str());
                if (i < 0 || (size_t)i >= h->keys.size()) return 1;
                copyOut(buf, code == RG_Q_BIND_NAME ? h->keys[i].name : h->keys[i].command);
                return 0;
            }
            case RG_Q_CVAR_SEARCH: {
                if (in != h->searchLast_) { h->searchLast_ = in; h->searchCursor_ = 0; }
                while (h->searchCursor_ < h->cvars.size()) {
                    const FakeCvar& c = h->cvars[h->searchCursor_++];
                    if (c.name.find(in) != std::string::npos) {
                        copyOut(buf, c.name);
                        return 0;
                    }
                }
                h->searchLast_.clear();
                buf[0] = 0;
                return 1;
            }
            case RG_Q_CVAR_NEXT: {
                if (h->cvarCursor_ >= h->cvars.size()) { h->cvarCursor_ = 0; return 0; }
                const FakeCvar& c = h->cvars[h->cvarCursor_++];
                copyOut(buf, std::to_string(c.flags));
                h->returnedName_ = c.name;
                return (intptr_t)h->returnedName_.c_str();
            }
            case RG_Q_CVAR_CHANGED: {
                while (h->changedCursor_ < h->cvars.size()) {
                    const FakeCvar& c = h->cvars[h->changedCursor_++];
                    if (c.value != c.defaultValue) {
                        copyOut(buf, c.value);
                        h->returnedName_ = c.name;
                        return (intptr_t)h->returnedName_.c_str();
                    }
                }
                h->changedCursor_ = 0;
                return 0;
            }
            case RG_Q_DIAG_A:
            case RG_Q_DIAG_B: copyOut(buf, "diag:" + in); return h->diagResult;
            default: return 1;
        }
    }
    static intptr_t print(const char* text, int32_t always65) {
        FakeHost* h = FakeHost::current;
        EXPECT_EQ(always65, 65);
        h->printed.emplace_back(text ? text : "");
        if (h->onPrint) h->onPrint(h->printed.back());
        return 0;
    }
    static intptr_t sendToServer(int32_t length, const void* bytes) {
        FakeHost* h = FakeHost::current;
        EXPECT_GE(length, 0);
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        h->sent.emplace_back(b, b + length);
        if (h->msPerSend) h->advance(h->msPerSend);
        return 0;
    }
    static intptr_t sendDatagram(const char* address, int32_t port, int32_t length,
                                 const void* bytes) {
        FakeHost* h = FakeHost::current;
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        h->datagrams.push_back({address ? address : "", port, std::vector<uint8_t>(b, b + length)});
        return 0;
    }
};

void FakeHost::SetUp() {
    current = this;
    // A test may tear down and set up again inside one case: start from a clean game.
    cvars.clear();
    serverInfo.clear();
    keys.clear();
    serverAddress = "loc";
    knowsHomePath = true;
    msPerSend = 0;
    onPrint = nullptr;
    clearRecords();
    now = 1000000;
    bindCursor_ = cvarCursor_ = changedCursor_ = searchCursor_ = 0;
    searchLast_.clear();
    char tmpl[] = "/tmp/rgtest.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    homePath = tmpl;
    homePath += "/";
    mkdir((homePath + "rg").c_str(), 0755);
    setCvar("cl_ravelgarde", "1");
    setCvar("name", "Player");

    lib_ = dlopen(RG_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    cb = (RgCbFn)dlsym(lib_, "cb");
    ca = (RgCaFn)dlsym(lib_, "ca");
    setTick_ = (void (*)(int32_t, uint32_t))dlsym(lib_, "rg_testSetTick");
    ASSERT_TRUE(cb && ca && setTick_);
    setTick(now);
    setResolution_ = (void (*)(int32_t))dlsym(lib_, "rg_testSetNameResolution");
    ASSERT_TRUE(setResolution_);
    setNameResolution(false);   // host names in master texts stay as written

    link.magic = RG_HOSTLINK_MAGIC;
    memcpy(link.identity, "PlayerIdentity01", 17);
    link.execNamed = &FakeHostCallbacks::execNamed;
    link.query = &FakeHostCallbacks::query;
    link.print = &FakeHostCallbacks::print;
    link.sendToServer = &FakeHostCallbacks::sendToServer;
    link.sendDatagram = &FakeHostCallbacks::sendDatagram;
}

void FakeHost::TearDown() {
    if (lib_) {
        dlclose(lib_);
        // Every test must start from freshly loaded module state.
        void* still = dlopen(RG_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(still, nullptr) << "the module stayed loaded after dlclose";
        if (still) dlclose(still);
    }
    lib_ = nullptr;
    if (!homePath.empty() && homePath.rfind("/tmp/rgtest.", 0) == 0)
        system(("rm -rf '" + homePath + "'").c_str());
    current = nullptr;
}

void FakeHost::setCvar(const std::string& name, const std::string& value, int flags) {
    for (FakeCvar& c : cvars)
        if (c.name == name) { c.value = value; return; }
    cvars.push_back({name, value, value, flags});
}

const FakeCvar* FakeHost::findCvar(const std::string& name) const {
    for (const FakeCvar& c : cvars)
        if (strcasecmp(c.name.c_str(), name.c_str()) == 0) return &c;
    return nullptr;
}

void FakeHost::setTick(uint32_t t) {
    now = t;
    setTick_(1, t);
}

void FakeHost::setNameResolution(bool on) { setResolution_(on ? 1 : 0); }

void FakeHost::startUp() {
    ASSERT_EQ(frame(), nullptr);
}

intptr_t FakeHost::event(int32_t code, const std::string& bytes, int32_t retries) {
    std::vector<char> copy(bytes.begin(), bytes.end());
    copy.push_back(0);
    return cb(&link, code, (int32_t)copy.size(), copy.data(), retries);
}

void FakeHost::console(const std::string& line) {
    ASSERT_EQ(event(RG_EV_CONSOLE, line), 0);
    advance(1);
    frame();
}

void FakeHost::packet(const std::vector<uint8_t>& bytes, int32_t retries) {
    std::vector<uint8_t> copy(bytes);
    intptr_t r = cb(&link, RG_EV_PACKET, (int32_t)copy.size(), copy.data(), retries);
    ASSERT_EQ(r, 0);
}

void FakeHost::pumpUntilIdle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        advance(1000);
        frame();
    }
}

std::string FakeHost::modulePath(const std::string& name) const {
    std::string p = homePath + "rg/" + name;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

std::string FakeHost::readFile(const std::string& path) const {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void FakeHost::writeFile(const std::string& path, const std::string& bytes) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

bool FakeHost::fileExists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

bool FakeHost::printedContains(const std::string& needle) const {
    for (const std::string& s : printed)
        if (s.find(needle) != std::string::npos) return true;
    return false;
}

void FakeHost::clearRecords() {
    printed.clear();
    sent.clear();
    datagrams.clear();
    named.clear();
    queries.clear();
}

std::string FakeHost::plainPayload(size_t i) const {
    if (i >= sent.size() || sent[i].size() < 8 || memcmp(sent[i].data(), "RG_P", 4) != 0) {
        ADD_FAILURE() << "frame " << i << " is not a plain frame";
        return "";
    }
    return std::string(sent[i].begin() + 8, sent[i].end());
}

int FakeHost::countPrinted(const std::string& line) const {
    int n = 0;
    for (const std::string& s : printed) n += s == line;
    return n;
}
