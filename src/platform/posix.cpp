// posix.cpp - the platform layer on POSIX: stdio files, clock_gettime, dlopen, getaddrinfo.
//
// Module paths use backslashes; every path is translated here, each '\' becoming '/'.
// There is no DirectDraw: screenOpen reports it, so the capture falls through to the
// renderer's pixel read, the normal path of a Linux game.
#include "platform/platform.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace plat {

struct File { FILE* fp; };

// Translates a module path into a native one; false when it does not fit.
static bool nativePath(const char* path, char* out, size_t cap) {
    if (!path) return false;
    size_t n = strlen(path);
    if (n + 1 > cap) return false;
    for (size_t i = 0; i <= n; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

#define NATIVE(var, path) \
    char var[4096];       \
    if (!nativePath(path, var, sizeof var))

// Every file is opened without blocking and kept only when it is a regular file, so that a
// FIFO or a device under a module file name can never hold the game's thread. A file for
// writing is emptied only after that check.
File* fileOpen(const char* path, OpenMode mode) {
    NATIVE(p, path) return nullptr;
    int flags = O_NONBLOCK | O_CLOEXEC;
    mode_t perms = 0666;
    const char* m = "wb";
    switch (mode) {
        case OPEN_READ: flags |= O_RDONLY; m = "rb"; break;
        case OPEN_WRITE: flags |= O_WRONLY | O_CREAT; break;
        case OPEN_WRITE_PRIVATE: flags |= O_WRONLY | O_CREAT; perms = 0600; break;
        case OPEN_APPEND_FLUSH: flags |= O_WRONLY | O_CREAT | O_APPEND; m = "ab"; break;
    }
    int fd = open(p, flags, perms);
    if (fd < 0) return nullptr;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && mode == OPEN_WRITE_PRIVATE) ok = fchmod(fd, 0600) == 0;
    if (ok && (mode == OPEN_WRITE || mode == OPEN_WRITE_PRIVATE)) ok = ftruncate(fd, 0) == 0;
    int fl = ok ? fcntl(fd, F_GETFL) : -1;
    if (ok) ok = fl >= 0 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
    FILE* fp = ok ? fdopen(fd, m) : nullptr;
    if (!fp) {
        close(fd);
        return nullptr;
    }
    return new File{fp};
}

void fileClose(File* f) {
    if (!f) return;
    fclose(f->fp);
    delete f;
}

int32_t fileRead(File* f, void* buf, int32_t n) {
    if (!f || n < 0) return -1;
    size_t got = fread(buf, 1, (size_t)n, f->fp);
    if (got == 0 && ferror(f->fp)) return -1;
    return (int32_t)got;
}

bool fileWrite(File* f, const void* buf, int32_t n) {
    if (!f || n < 0) return false;
    return fwrite(buf, 1, (size_t)n, f->fp) == (size_t)n;
}

bool fileFlush(File* f) {
    if (!f || fflush(f->fp) != 0) return false;
    fsync(fileno(f->fp));
    return true;
}

bool fileSeek(File* f, int32_t offset) { return f && fseek(f->fp, offset, SEEK_SET) == 0; }

int64_t fileSize(File* f) {
    if (!f) return -1;
    struct stat st;
    if (fstat(fileno(f->fp), &st) != 0) return -1;
    return (int64_t)st.st_size;
}

bool fileReadLine(File* f, char* buf, int32_t cap) {
    if (!f || cap < 2) return false;
    return fgets(buf, cap, f->fp) != nullptr;
}

bool fileExists(const char* path) {
    NATIVE(p, path) return false;
    struct stat st;
    return stat(p, &st) == 0 && S_ISREG(st.st_mode);
}

bool fileDelete(const char* path) {
    NATIVE(p, path) return false;
    return unlink(p) == 0;
}

bool fileMakeWritable(const char* path) {
    NATIVE(p, path) return false;
    struct stat st;
    return stat(p, &st) == 0 && chmod(p, st.st_mode | S_IWUSR) == 0;
}

bool fileRename(const char* from, const char* to) {
    NATIVE(a, from) return false;
    NATIVE(b, to) return false;
    return rename(a, b) == 0;
}

bool dirCreate(const char* path) {
    NATIVE(p, path) return false;
    size_t n = strlen(p);
    while (n > 1 && p[n - 1] == '/') p[--n] = 0;   // "rg\scrnshot\" names the same directory
    return mkdir(p, 0755) == 0;
}

bool currentDir(char* buf, int32_t cap) {
    if (!buf || cap < 2 || !getcwd(buf, (size_t)cap)) {
        if (buf && cap > 0) buf[0] = 0;
        return false;
    }
    for (char* c = buf; *c; ++c)
        if (*c == '/') *c = '\\';
    return true;
}

#ifdef RG_TEST_SEAM
static bool g_fakeOn = false;
static uint32_t g_fakeTick = 0;
void setFakeTick(bool on, uint32_t value) { g_fakeOn = on; g_fakeTick = value; }
#endif

uint32_t tickMs() {
#ifdef RG_TEST_SEAM
    if (g_fakeOn) return g_fakeTick;
#endif
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

uint64_t microTicks() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

int64_t calendarTime() { return (int64_t)time(nullptr); }

LocalTime localTime() { return localTimeAt(calendarTime()); }

LocalTime localTimeAt(int64_t calendarSeconds) {
    time_t now = (time_t)calendarSeconds;
    struct tm tmv;
    if (!localtime_r(&now, &tmv)) memset(&tmv, 0, sizeof tmv);
    return LocalTime{(uint32_t)tmv.tm_year + 1900, (uint32_t)tmv.tm_mon + 1, (uint32_t)tmv.tm_mday,
                     (uint32_t)tmv.tm_hour, (uint32_t)tmv.tm_min, (uint32_t)tmv.tm_sec};
}

uint32_t processId() { return (uint32_t)getpid(); }

// The processes are the numeric directories of /proc; a module file name is the last part of
// the executable's link, or the kernel's short command name when the link cannot be read.
struct ProcessWalk { DIR* dir; };

ProcessWalk* processWalkBegin() {
    DIR* dir = opendir("/proc");
    if (!dir) return nullptr;
    ProcessWalk* w = (ProcessWalk*)malloc(sizeof(ProcessWalk));
    if (!w) {
        closedir(dir);
        return nullptr;
    }
    w->dir = dir;
    return w;
}

bool processWalkNext(ProcessWalk* w, uint32_t* pid, char* moduleFile, int32_t cap) {
    if (!w || cap < 1) return false;
    while (struct dirent* e = readdir(w->dir)) {
        char* end = nullptr;
        unsigned long id = strtoul(e->d_name, &end, 10);
        if (!end || *end || end == e->d_name || id == 0 || id > 0xFFFFFFFFul) continue;
        char path[64], name[4096];
        snprintf(path, sizeof path, "/proc/%lu/exe", id);
        ssize_t n = readlink(path, name, sizeof name - 1);
        const char* file = name;
        if (n > 0) {
            name[n] = 0;
            const char* slash = strrchr(name, '/');
            if (slash) file = slash + 1;
        } else {
            snprintf(path, sizeof path, "/proc/%lu/comm", id);
            name[0] = 0;
            if (FILE* fp = fopen(path, "rb")) {
                size_t got = fread(name, 1, 255, fp);
                fclose(fp);
                name[got] = 0;
                while (got > 0 && (name[got - 1] == '\n' || name[got - 1] == '\r')) name[--got] = 0;
            }
        }
        *pid = (uint32_t)id;
        snprintf(moduleFile, (size_t)cap, "%s", file);
        return true;
    }
    return false;
}

void processWalkEnd(ProcessWalk* w) {
    if (!w) return;
    closedir(w->dir);
    free(w);
}

bool processAlive(uint32_t pid) {
    if (pid == 0 || pid > 0x7FFFFFFFu) return false;
    return kill((pid_t)pid, 0) == 0 || errno == EPERM;
}

void* libraryLoad(const char* path) {
    NATIVE(p, path) return nullptr;
    return dlopen(p, RTLD_NOW | RTLD_LOCAL);
}

void* libraryFind(void* lib, const char* name) { return lib ? dlsym(lib, name) : nullptr; }

void libraryFree(void* lib) {
    if (lib) dlclose(lib);
}

bool isDottedIPv4(const char* text) {
    if (!text) return false;
    int parts = 0;
    const char* c = text;
    while (true) {
        int v = 0, digits = 0;
        while (*c >= '0' && *c <= '9') {
            v = v * 10 + (*c++ - '0');
            if (++digits > 3) return false;
        }
        if (digits == 0 || v > 255) return false;
        ++parts;
        if (*c == 0) return parts == 4;
        if (*c != '.' || parts == 4) return false;
        ++c;
    }
}

bool resolveHost(const char* name, uint8_t out[4]) {
    if (!name || !*name) return false;
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return false;
    const struct sockaddr_in* sin = (const struct sockaddr_in*)res->ai_addr;
    memcpy(out, &sin->sin_addr.s_addr, 4);
    freeaddrinfo(res);
    return true;
}

// No window system to ask: the game's window counts as ours and showing, and the surface
// below reports that there is no DirectDraw, which sends the capture to the renderer.
bool foregroundWindowOfThisProcess(WindowPlacement* out) {
    if (out) *out = WindowPlacement{0, 0, 0, 0, false};
    return true;
}

ScreenSurface* screenOpen(int32_t*, int32_t*, int32_t*, const char** failText) {
    if (failText) *failText = "Captured Solid DDraw Texture";
    return nullptr;
}
bool screenLock(ScreenSurface*, uint8_t**, int32_t*) { return false; }
void screenUnlock(ScreenSurface*) {}
void screenClose(ScreenSurface*) {}

bool guardedRowCopy(void* dst, const void* src, size_t n) {
    if (n == 0) return true;
    if (!dst || !src) return false;
    memcpy(dst, src, n);
    return true;
}

bool screenPalette(ScreenSurface*, uint8_t (*)[3]) { return false; }
bool systemPalette(uint8_t (*)[3]) { return false; }

}  // namespace plat
