// rghost.cpp - the reference host: loads the client module exactly as a game does and runs it
// against a small simulated game, about 60 frames a second.
//
//   rghost demo    [--module PATH] [--out DIR]   a short scripted session
//   rghost console [--module PATH] [--out DIR]   console lines from standard input
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "host/demo.h"
#include "host/demo_agent.h"
#include "host/module_loader.h"
#include "host/sim_game.h"
#include "host/udp_link.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <limits.h>
#  include <unistd.h>
#endif

// Runs one host session from the command line. main reads the options, makes the output directory
// and its rg subdirectory, sets up g_game, loads the module and hands over to runDemo or
// runConsole. The order counts: g_game.init fills the link that the version query, the first call
// into the module, already passes. Without --module the module is looked for beside the program.
// Exit code 2 means wrong usage and 1 a failed load.
static std::string exeDir(const char* argv0) {
    std::string p = argv0 ? argv0 : "";
    size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? std::string(".") : p.substr(0, cut);
}

static std::string absolute(const std::string& path) {
#if defined(_WIN32)
    char buf[MAX_PATH];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
    return n > 0 && n < sizeof buf ? std::string(buf) : path;
#else
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
#endif
}

static int usage() {
    fprintf(stderr, "usage: rghost demo|console [--module PATH] [--out DIR]\n");
    return 2;
}

// Frames run before the first line, after each one and at the end, so the module's frame pump can
// work on what a line started. fgets blocks, so no frames pass while the host waits for input.
static void runConsole() {
    hostSay("type console lines; end with Ctrl-D");
    g_game.frames(10);
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
        // The host handles two prefixes itself: /complete sends the rest of the line as a
        // completion event, and /server sets the address that cbQuery reports.
        if (strncmp(line, "/complete ", 10) == 0) g_game.event(RG_EV_COMPLETE, line + 10);
        else if (strncmp(line, "/server ", 8) == 0) g_game.serverAddress = line + 8;
        else g_game.consoleLine(line);
        g_game.frames(6);
    }
    g_game.frames(20);
}

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string mode = argv[1];
    std::string module = exeDir(argv[0]) + "/" + defaultModuleName();
    std::string out = "rghost-out";
    for (int i = 2; i < argc; ++i) {
        if (!strcmp(argv[i], "--module") && i + 1 < argc) module = argv[++i];
        else if (!strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
        else return usage();
    }
    if (mode != "demo" && mode != "console") return usage();
    setvbuf(stdout, nullptr, _IOLBF, 0);

    makeDir(out.c_str());
    // The directory has to exist by now: realpath fails on a missing path, and absolute would then
    // return it unchanged.
    std::string home = absolute(out);
#if defined(_WIN32)
    home += "\\";
    makeDir((home + "rg").c_str());
#else
    home += "/";
    makeDir((home + "rg").c_str());
#endif
    g_game.init(home);
    udpLinkStart();

    char error[512];
    hostSay("loading %s", module.c_str());
    if (!loadModule(module.c_str(), &g_game.module, error, sizeof error)) {
        fprintf(stderr, "rghost: %s\n", error);
        return 1;
    }
    hostSay("module version %d; home path %s", (int)g_game.module.cb(&g_game.link, 17, 0, nullptr, 0),
            home.c_str());
    int rc = 0;
    demoAgentSetLibraryDir(exeDir(argv[0]));
    if (mode == "demo") rc = runDemo();
    else runConsole();
    unloadModule(&g_game.module);
    udpLinkStop();
    hostSay("module unloaded; files are in %srg", home.c_str());
    return rc;
}
