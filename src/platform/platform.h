// platform.h - everything the module needs from the operating system, as a few free functions.
//
// win32.cpp implements them on the Windows APIs (kernel32, user32, gdi32, ddraw, ws2_32),
// posix.cpp on POSIX. Paths are the module's own: they keep the Windows backslashes
// ("rg\scrnshot\x.png"); the POSIX side turns each backslash into a slash.
//
// Sections: files | directories | time | process | libraries | names | screen | test seam
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace plat {

// ---- files -------------------------------------------------------------------------------
struct File;                                            // opaque open file

enum OpenMode {
    OPEN_READ,                                          // binary read, must exist
    OPEN_WRITE,                                         // binary write, create or truncate
    OPEN_WRITE_PRIVATE,                                 // as OPEN_WRITE, readable by the owner only
    OPEN_APPEND_FLUSH                                   // binary append, flushed to disk on flush
};

File*   fileOpen(const char* path, OpenMode mode);      // null on failure
void    fileClose(File* f);                             // null allowed
int32_t fileRead(File* f, void* buf, int32_t n);        // bytes read, 0 at end, -1 on error
bool    fileWrite(File* f, const void* buf, int32_t n); // all bytes or false
bool    fileFlush(File* f);
bool    fileSeek(File* f, int32_t offset);              // from the start
int64_t fileSize(File* f);                              // -1 on error
bool    fileReadLine(File* f, char* buf, int32_t cap);  // up to cap-1 chars incl. '\n'; false at end
bool    fileExists(const char* path);
bool    fileDelete(const char* path);                   // false when it did not exist or failed
bool    fileMakeWritable(const char* path);
bool    fileRename(const char* from, const char* to);   // replaces `to`

// ---- directories --------------------------------------------------------------------------
bool dirCreate(const char* path);                       // false if it fails (also when it exists)
bool currentDir(char* buf, int32_t cap);                // module-style path, no trailing separator

// ---- time --------------------------------------------------------------------------------
uint32_t tickMs();                                      // millisecond tick, wraps at 2^32
uint64_t microTicks();                                  // monotonic microseconds, for work budgets
struct LocalTime { uint32_t year, month, day, hour, minute, second; };
LocalTime localTime();
int64_t calendarTime();                                 // seconds since 1970 (UTC)
LocalTime localTimeAt(int64_t calendarSeconds);         // that moment in local time

// ---- process -----------------------------------------------------------------------------
uint32_t processId();
// The running processes one at a time, so that a caller can spread the walk over calls:
// each gives a process identifier and the file name of its main module (no directory).
struct ProcessWalk;                                     // opaque walk state
ProcessWalk* processWalkBegin();                        // null when the list cannot be read
bool processWalkNext(ProcessWalk* w, uint32_t* pid, char* moduleFile, int32_t cap);  // false: end
void processWalkEnd(ProcessWalk* w);                    // null allowed
bool processAlive(uint32_t pid);                        // the process still runs

// ---- libraries ---------------------------------------------------------------------------
void* libraryLoad(const char* path);                    // null on failure
void* libraryFind(void* lib, const char* name);         // exported routine, or null
void  libraryFree(void* lib);

// ---- names -------------------------------------------------------------------------------
bool isDottedIPv4(const char* text);                    // four decimal parts 0..255
bool resolveHost(const char* name, uint8_t out[4]);     // first IPv4 address of the name

// ---- screen (used by the screen capture) ------------------------------------------------------
struct WindowPlacement { int32_t left, top, right, bottom; bool minimized; };
bool foregroundWindowOfThisProcess(WindowPlacement* out);      // foreground window is ours
struct ScreenSurface;                                          // DirectDraw primary surface
ScreenSurface* screenOpen(int32_t* width, int32_t* height, int32_t* bitsPerPixel,
                          const char** failText);               // null with failText on failure
bool  screenLock(ScreenSurface* s, uint8_t** bits, int32_t* pitch);
void  screenUnlock(ScreenSurface* s);
void  screenClose(ScreenSurface* s);
bool  guardedRowCopy(void* dst, const void* src, size_t n);     // false if reading faulted
bool  screenPalette(ScreenSurface* s, uint8_t rgb[256][3]);    // the surface's own palette
bool  systemPalette(uint8_t rgb[256][3]);                      // the screen's system palette

// ---- test seam (only test builds define RG_TEST_SEAM) -----------------------------------
#ifdef RG_TEST_SEAM
void setFakeTick(bool on, uint32_t value);              // tickMs() returns value while on
#endif

}  // namespace plat
