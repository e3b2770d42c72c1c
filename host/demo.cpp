// demo.cpp - a short scripted session: start-up and banner, the player's side (commands,
// settings, completion, configuration files, the master database), then a game server's
// anti-cheat component that connects, seals its packets, downloads cvar rules that the
// player violates and inspects the player's bindings, cvars and registered names.
#include "host/demo.h"

#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/demo_security.h"
#include "host/demo_agent.h"
#include "host/demo_server.h"
#include "host/sim_game.h"

// The frames run before the call returns, so the module gets time to act on one line before the
// next is typed.
static void type(const char* line, int frames = 4) {
    g_game.consoleLine(line);
    g_game.frames(frames);
}

// Runs before any server address is set. Order matters: the settings come first so that
// rg_WriteCfg has something to store, and the files are shown only after it has run.
static void playerSide() {
    hostSay("--- the player types console commands and settings ---");
    type("rg_Ver");
    type("rg_Sleep 1000");
    type("rg_Sleep 30");
    type("rg_SsLog \"0\"");
    type("rg_MsgPrefix \"^3Demo Prefix\"");
    type("rg_LogUser demo");
    type("rg_LogPw s3cret");
    type("rg_LogAddr 127.0.0.1");
    type("rg_LogPort 27999");
    type("rg_BindSrch move");
    type("rg_CvarSrch max");
    type("rg_CvarUser");
    type("rg_CvarChanged");
    type("rg_SsOptions 800 600");
    type("rg_NoSuchThing 1");
    hostSay("--- name completion (event 51) ---");
    // Completion goes in as an event of its own, not as a console line, and with mixed-case
    // prefixes.
    g_game.event(RG_EV_COMPLETE, "RG_VE");
    g_game.event(RG_EV_COMPLETE, "rg_Reg");
    hostSay("--- configuration files ---");
    type("rg_WriteCfg");
    showModuleFile("rgcl.cfg");
    showModuleFile("rgcllog.cfg");
    // Typed after the write, so that the setting in memory and the one in the file can differ when
    // rg_Load runs.
    type("rg_Sleep 200");
    type("rg_Load");
    hostSay("--- registered names: two added, listed, one deleted ---");
    type("rg_RegNameFull \"Demo Player\" s3cr3t");
    type("rg_RegNamePartial Demo pw2");
    type("rg_RegNameList");
    type("rg_RegNameDel 2");
    type("rg_RegNameList");
    showModuleFile("regname.dat");
    hostSay("--- the master database read at start-up ---");
    showModuleFile("rgcl.db");
}

static void serverSide() {
    hostSay("--- the game connects to a server (a server change) ---");
    g_server.attach();
    // The hex escape ends at 'y' because that is no hex digit; a letter from a to f there would be
    // read as part of it.
    g_game.setCvar("name", "Pl\xE4yer");   // a byte outside printable ASCII
    // The count must agree with the lines filled in, and all are set before the address changes,
    // so the rules are ready when the first frames on the new server run.
    g_server.ruleCount = 3;
    g_server.ruleLines[0] = "1 com_maxfps in 30 100";
    g_server.ruleLines[1] = "2 cg_fov in 80 110";
    g_server.ruleLines[2] = "3 r_picmip out 1 1";
    g_game.serverAddress = "203.0.113.5:27960";
    g_game.frames(10);

    hostSay("--- the server sends a plain command with a number it does not know yet ---");
    g_server.sendPlain(rgpeer::textPayload('A', "Hello from the demo server"), 0);
    g_game.frames(6);
    hostSay("--- the server repeats it with the announced number ---");
    // Read only now, after the frames above gave the client time to announce its number.
    g_server.sendPlain(rgpeer::textPayload('A', "Hello again, 100% sure it is you"),
                       g_server.clientNumber);
    g_game.frames(6);

    hostSay("--- the host sets the session key (event 18); from now on packets are sealed ---");
    const int32_t numbers[4] = {0x1234567, 424242, 77, 9};
    // The event text is the identity and the four numbers in decimal, separated by spaces:
    // 0x1234567 goes in as 19088743, giving "<identity> 19088743 424242 77 9".
    std::string text = std::string(g_game.link.identity) + " " + std::to_string(numbers[0]) +
                       " " + std::to_string(numbers[1]) + " " + std::to_string(numbers[2]) +
                       " " + std::to_string(numbers[3]);
    g_game.event(RG_EV_SESSION_KEY, text);
    // Derived from the same identity and numbers as the event text; if the two differed, neither
    // end could open the other's sealed packets.
    g_server.key = rgpeer::deriveSessionKey(g_game.link.identity, numbers);

    hostSay("--- the server asks for its rules to be fetched again and queries the player ---");
    g_server.sendSealed(rgpeer::rulePayload("4"));   // a total that differs: a new download
    g_game.frames(30);
    // The queries are sent back to back, and the frames after the last one serve them all.
    g_server.sendSealed(rgpeer::queryPayload('E', "attack"));
    g_server.sendSealed(rgpeer::queryPayload('F', "fps"));
    g_server.sendSealed(rgpeer::queryPayload('A', "com_maxfps"));
    g_server.sendSealed(rgpeer::queryPayload('B', "cg_fov"));
    g_server.sendSealed(rgpeer::queryPayload('A', "sv_password"));
    g_server.sendSealed(rgpeer::queryPayload('I', ""));
    g_game.frames(30);
    hostSay("--- the player looks at the server's rules ---");
    type("rg_CvarList", 8);
    type("rg_Kick 3", 8);
    g_game.frames(60);
}

// Both preparations must precede the first frames, because the module reads rgcl.db at start-up.
// The later parts build on serverSide, which puts the game on a server. Only the screenshot part
// decides the return value; the others just print their outcome.
int runDemo() {
    securityDemoPrepare();
    demoAgentPrepare();
    hostSay("--- start-up: the first frames start the module ---");
    g_game.frames(12);
    playerSide();
    serverSide();
    securityDemo();
    demoAgentSession();
    const int rc = demoScreenshots();
    hostSay("--- end of the demo ---");
    return rc;
}
