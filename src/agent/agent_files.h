// agent_files.h - file helpers of the agent subsystem: versioned module file names, whole
// reads with a size limit, copies through a temporary file, and checks of a library file
// against its security entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "agent/agent.h"

enum { AGENT_PATH = 512 };   // room for any module path

// The module path of a versioned name: fmt (a hidden text) filled with the platform letter
// 'w', the version and, for library names, ".dll"; then lower-cased.
void cl_versionedPath(char (&out)[AGENT_PATH], const char* fmt, int32_t version);
// A module path of a plain name, copied out of the shared buffer.
void cl_agentPath(char (&out)[AGENT_PATH], const char* name);

// The whole file when it holds more than 0 and fewer than limit bytes; the caller frees
// *data. False when it cannot be opened or read, or its size is outside the bounds.
bool cl_readWholeFile(const char* path, int32_t limit, uint8_t** data, int32_t* size);
// Copies from to to through to + ".tmp" when from holds more than 0 and fewer than limit
// bytes; true when every byte was written and the copy is in place.
bool cl_copyModuleFile(const char* from, const char* to, int32_t limit);
// The file's length and its two digests (whole, without its first byte) equal the entry's.
bool cl_fileMatchesEntry(const char* path, const ModuleEntry& entry);
// The two digests of n bytes.
void cl_libraryDigests(const uint8_t* data, int32_t n, uint8_t whole[16], uint8_t tail[16]);
