// core.h - the services every layer uses: event queue storage, the send counter, paths,
// messages and the log, the values drawn at start-up, the session key and host cvars.
// Core calls no subsystem and no part of the top layer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/core_state.h"
#include "ravelgarde/hostlink.h"

// event_queue.cpp
const char* cl_queueEvent(int32_t code, int32_t length, const void* data, int32_t retries);

// core_state.cpp
int32_t cl_countSend();                                     // every send adds 1; returns new count

// paths.cpp
bool cl_settleModuleDir(HostLink* link);                    // false: no directory fits
const char* cl_modulePath(const char* name);                // shared buffer, next call overwrites
// True when a file name taken from a command line stays inside the module directory: not
// empty, at most 255 characters, no leading separator, no drive, no ".." part, and its path
// fits the path buffer.
bool cl_isSafeFileName(const char* name);
// True for the names of the module's own data files and of libraries and programs, which no
// command may load or write as a configuration file.
bool cl_isModuleDataFile(const char* name);

// file_io.cpp
// A whole file in a new buffer one byte longer, NUL-terminated, its length in *length; null
// when the file is missing, unreadable, larger than maxBytes or the memory is not there.
// The caller frees the buffer.
char* cl_readWholeFile(const char* path, int32_t maxBytes, int32_t* length);

// A file replaced whole or not at all: written to temp, flushed, then moved over target. On
// any failure temp is removed and target stays as it was. True when target was replaced.
namespace plat { struct File; }
plat::File* cl_openReplacement(const char* temp, bool privateFile);   // private: owner only
bool cl_commitReplacement(plat::File* f, bool ok, const char* temp, const char* target);
bool cl_replaceFile(const char* temp, const char* target, const void* bytes, int32_t n,
                    bool privateFile);

// drawn_values.cpp
void cl_drawSessionNumber();                                // non-zero random number
void cl_drawClientToken();                                  // 8..15 characters, no double quote

// host_calls.cpp: the host's callbacks, each skipped (and reported once) when it is null.
intptr_t cl_hostQuery(HostLink* link, int32_t code, char* buf);  // buf holds 256 bytes
bool cl_hostSend(HostLink* link, int32_t length, const void* bytes);          // false: not sent
bool cl_hostSendDatagram(HostLink* link, const char* address, int32_t port, int32_t length,
                         const void* bytes);                                  // false: not sent
void cl_hostExecNamed(HostLink* link, const char* name, char* arg);  // arg holds 256 bytes

// host_cvars.cpp
enum { HOST_CVAR_BUFFER = 256 };                            // the buffer query 103 writes
// The value of the host's cvar, unquoted, into out (cap bytes); empty and false when the
// host has no such cvar.
bool cl_readHostCvar(HostLink* link, const char* name, char* out, size_t cap);
bool cl_hostSaysEnabled(HostLink* link);                    // cvar cl_ravelgarde begins with 1

// messages.cpp
int32_t cl_printMessage(HostLink* link, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void cl_printStraight(HostLink* link, const char* text);    // through print, never logged
void cl_printBanner(HostLink* link);                        // "Ravelgarde Client (v...) ..."

// session_key.cpp
void cl_deriveSessionKey(const char* text, const uint32_t n[4]);
const char* cl_onSessionKeyEvent(const char* data, int32_t length);
