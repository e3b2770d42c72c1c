// module_loader.h - loads the client module with the platform loader, as a game does.
#pragma once

#include "ravelgarde/hostlink.h"

struct LoadedModule {
    void* handle = nullptr;  // library handle
    RgCbFn cb = nullptr;     // events and questions
    RgCaFn ca = nullptr;     // frame pump
};

bool loadModule(const char* path, LoadedModule* out, char* error, int errorCap);
void unloadModule(LoadedModule* m);
const char* defaultModuleName();   // "rgcl.dll" or "rgcl.so"
void sleepMs(int ms);
unsigned long long hostTickMs();   // the host's own clock
bool makeDir(const char* path);
