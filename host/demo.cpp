// demo.cpp - a short scripted session: start-up and banner, then the player's side.
#include "host/demo.h"

#include "host/sim_game.h"

int runDemo() {
    hostSay("--- start-up: the first frames start the module ---");
    g_game.frames(12);
    hostSay("--- the player types a few console lines ---");
    g_game.consoleLine("rg_Ver");
    g_game.frames(8);
    hostSay("--- end of the demo ---");
    return 0;
}
