// module_loader.cpp - LoadLibrary/GetProcAddress on Windows, dlopen/dlsym elsewhere.
#include "host/module_loader.h"

#include <stdio.h>

#if defined(_WIN32)
#  include <windows.h>
#  include <direct.h>
#else
#  include <dlfcn.h>
#  include <sys/stat.h>
#  include <time.h>
#  include <unistd.h>
#endif

// Wraps the platform calls the host needs: loading the module, sleeping, reading a clock and
// making directories. loadModule fills a LoadedModule with the library handle and the entry points
// cb and ca, and succeeds only when both are found; otherwise it writes a message to error and
// returns false. A library that lacks one of them is unloaded again, so the caller has nothing to
// release after a failure.
bool loadModule(const char* path, LoadedModule* out, char* error, int errorCap) {
#if defined(_WIN32)
    HMODULE h = LoadLibraryA(path);
    if (!h) {
        snprintf(error, errorCap, "cannot load %s (error %lu)", path, GetLastError());
        return false;
    }
    out->handle = h;
    out->cb = (RgCbFn)(void*)GetProcAddress(h, "cb");
    out->ca = (RgCaFn)(void*)GetProcAddress(h, "ca");
#else
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        snprintf(error, errorCap, "cannot load %s: %s", path, dlerror());
        return false;
    }
    out->handle = h;
    out->cb = (RgCbFn)dlsym(h, "cb");
    out->ca = (RgCaFn)dlsym(h, "ca");
#endif
    if (!out->cb || !out->ca) {
        snprintf(error, errorCap, "%s does not export cb and ca", path);
        unloadModule(out);
        return false;
    }
    return true;
}

// Resets the whole struct, so a second call finds no handle and returns, and no entry point into
// the unloaded library is left.
void unloadModule(LoadedModule* m) {
    if (!m->handle) return;
#if defined(_WIN32)
    FreeLibrary((HMODULE)m->handle);
#else
    dlclose(m->handle);
#endif
    *m = LoadedModule();
}

const char* defaultModuleName() {
#if defined(_WIN32)
    return "rgcl.dll";
#else
    return "rgcl.so";
#endif
}

void sleepMs(int ms) {
#if defined(_WIN32)
    Sleep((DWORD)ms);
#else
    usleep((useconds_t)ms * 1000u);
#endif
}

unsigned long long hostTickMs() {
#if defined(_WIN32)
    return GetTickCount64();
#else
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (unsigned long long)ts.tv_sec * 1000ull + (unsigned long long)ts.tv_nsec / 1000000ull;
#endif
}

// A path that already exists counts as success, so an output directory can be reused; missing
// parents are not created.
bool makeDir(const char* path) {
#if defined(_WIN32)
    return CreateDirectoryA(path, nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
#else
    return mkdir(path, 0755) == 0 || access(path, F_OK) == 0;
#endif
}
