// host_lists.h - walks over the game's key bindings and cvars through the host's query
// codes 106 to 111, for the local console commands and for the server's queries alike.
//
// Each walk calls a visitor with a context pointer for every item and returns how many items
// it counted. Texts handed to the host are cut to fit its 256-byte buffers; texts that come
// back are read within those buffers only.
#pragma once

#include <stdint.h>

#include "ravelgarde/hostlink.h"

enum {
    HOST_BUFFER = 256,        // every query buffer handed to the host
    BIND_SEARCH_MAX = 244     // longest search text that fits "%d %s" with any index
};

typedef void (*KeyBindingVisitor)(void* ctx, const char* keyName, const char* command);
typedef void (*CvarTextVisitor)(void* ctx, const char* text);
typedef void (*CvarValueVisitor)(void* ctx, const char* name, const char* value);

// Keys whose binding contains text (query 106), each with its name (108) and command (107).
// A failing name or command lookup ends the walk with that key counted but not visited.
int32_t cl_forEachKeyBinding(HostLink* link, const char* text, KeyBindingVisitor visit, void* ctx);

// Lines the host's cvar search delivers for text (query 109), until it fails or delivers an
// empty line; the text is put back into the buffer before every call.
int32_t cl_forEachCvarMatch(HostLink* link, const char* text, CvarTextVisitor visit, void* ctx);

// True for the flags of a cvar the player created: bit 7 set, bits 0, 4 and 6 clear.
bool cl_isUserCvar(int32_t flags);

// Names of the player's own cvars (query 110 with the flag test above).
int32_t cl_forEachUserCvar(HostLink* link, CvarTextVisitor visit, void* ctx);

// Cvars whose value differs from the default (query 111), with name and value both non-empty.
int32_t cl_forEachChangedCvar(HostLink* link, CvarValueVisitor visit, void* ctx);
