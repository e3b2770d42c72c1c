// bench_module.h - a private copy of the test module for the benchmarks that drive it through
// cb and ca: a fresh home directory with its rg directory, the module copied into it (dlopen
// of the same file would share the other benchmarks' module state) and loaded, and the
// fake-clock entry. Removed again at destruction.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ravelgarde/hostlink.h"

struct BenchModule {
    void* lib = nullptr;
    RgCbFn cb = nullptr;
    RgCaFn ca = nullptr;
    void (*setTick)(int32_t, uint32_t) = nullptr;
    std::string home;                 // ends in '/'
    const char* error = nullptr;      // what failed, or null

    // Loads the copy under a new directory base/<prefix>XXXXXX; false with error set.
    bool Load(const char* base, const char* prefix) {
        std::string pattern = std::string(base) + "/" + prefix + "XXXXXX";
        std::vector<char> tmpl(pattern.begin(), pattern.end());
        tmpl.push_back(0);
        if (!mkdtemp(tmpl.data())) return fail("cannot make a home directory");
        home = std::string(tmpl.data()) + "/";
        mkdir((home + "rg").c_str(), 0755);
        std::string copy = home + "rgcl_bench.so";
        std::string cmd = "cp '" RG_TEST_MODULE "' '" + copy + "'";
        if (system(cmd.c_str()) != 0) return fail("cannot copy the test module");
        lib = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return fail("cannot load the test module");
        cb = (RgCbFn)dlsym(lib, "cb");
        ca = (RgCaFn)dlsym(lib, "ca");
        setTick = (void (*)(int32_t, uint32_t))dlsym(lib, "rg_testSetTick");
        if (!cb || !ca || !setTick) return fail("the test module lacks an entry");
        return true;
    }
    void* Find(const char* name) const { return lib ? dlsym(lib, name) : nullptr; }
    bool fail(const char* why) {
        error = why;
        return false;
    }

    BenchModule() = default;
    BenchModule(const BenchModule&) = delete;
    BenchModule& operator=(const BenchModule&) = delete;
    ~BenchModule() {
        if (lib) dlclose(lib);
        if (!home.empty()) {
            std::string cmd = "rm -rf '" + home + "'";
            if (system(cmd.c_str()) != 0) {}
        }
    }
};
