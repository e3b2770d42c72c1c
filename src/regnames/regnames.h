// regnames.h - the player's registered names: match texts with passwords, kept in a list,
// stored in a file of the module directory (plain, or scrambled with the rg_RegNamePw key)
// and reported to the game server as match text, password digest and kind.
//
// The file is only ever replaced by a list that holds its names: while the list is not known
// to hold them (the last load failed, or none has happened yet) a write first loads the file
// under the key in effect, and refuses with a message when that fails too.
//
// Sections: record and state | list | file | commands and settings | server
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/record_array.h"
#include "ravelgarde/hostlink.h"

// ---- record and state ---------------------------------------------------------------------
enum { REGNAME_TEXT_MAX = 32 };          // characters kept of a match text or a password

enum RegNameKind : uint8_t { REGNAME_FULL = 1, REGNAME_PARTIAL = 2 };

struct RegNameRecord {
    char matchText[REGNAME_TEXT_MAX + 1];  // player name or part of one; empty: deleted slot
    char password[REGNAME_TEXT_MAX + 1];   // as given, at most 32 characters
    char passwordDigest[33];               // 32 upper-case hex digits of the password digest
    uint8_t kind;                          // RegNameKind
};
static_assert(sizeof(RegNameRecord) == 100, "a registered-name record is 100 bytes");

// How the last load of a file ended.
enum RegNameLoad {
    REGLOAD_OK,           // read; its records were added
    REGLOAD_ABSENT,       // missing or empty: nothing to add, nothing to lose
    REGLOAD_BAD_KEY,      // keyed check header does not match the key in effect
    REGLOAD_NO_HEADER,    // plain header missing
    REGLOAD_UNREADABLE,   // exists but could not be read
    REGLOAD_TOO_LARGE     // larger than REGNAME_FILE_MAX
};

// Largest file read or written: over 200 records of the greatest length. The whole file is
// read inside one frame, so its size bounds the time of that frame; larger files are refused
// and left as they are, and a list that would not fit is not written.
enum { REGNAME_FILE_MAX = 16 * 1024 };

struct RegNameState {
    RecordArray list{sizeof(RegNameRecord), 4};  // RegNameList, in file and entry order
    bool holdsFile = false;          // the list holds every name of the file fileName names
    char fileName[256] = "";         // rg_RegNameFn value the list was loaded from or written to
    char acceptedName[256] = "regname.dat";  // last rg_RegNameFn value inside the module directory
};

extern RegNameState g_regNames;

// Back to the state at load: empty list, nothing known about the file (tests and fuzzing).
void cl_resetRegNames();

// ---- list (regname_list.cpp) ----------------------------------------------------------------
// The password digest: MD5 from the fixed start words, as 32 hex digits.
void cl_regNamePasswordDigest(const char* password, char out[33]);

// Adds one record; with write set, writes the file afterwards.
enum RegNameAdd { REGADD_OK, REGADD_INVALID, REGADD_NO_MEMORY };
RegNameAdd cl_addRegName(HostLink* link, const char* match, const char* password,
                         const char* kind, bool write);

// "R" and one entry per record, within the 1024 rule; returns the text's length, 0 when no
// entry was appended. out holds at least REGNAME_MESSAGE_CAP bytes.
enum { REGNAME_MESSAGE_CAP = 1100 };
int32_t cl_regNameListMessage(char* out, size_t cap);

// ---- file (regname_file.cpp) -------------------------------------------------------------
// Reads the file name (in the module directory) and adds its records; replace empties the
// list first. Prints the failure messages; returns how the load ended.
RegNameLoad cl_loadRegNames(HostLink* link, const char* name, bool replace);

// Writes the list to the file name under rg_RegNamePw and sends the list message. Guarded:
// see the top of this file. True when the file was written.
bool cl_writeRegNames(HostLink* link, const char* name);

// The reload of each server change and of start-up: the rg_RegNameFn file replaces the list;
// a "regname1.dat" is merged into it, written and then deleted.
void cl_reloadRegNames(HostLink* link);

// ---- commands and settings ----------------------------------------------------------------
// rg_RegNameFull / rg_RegNamePartial: token 1 and token 2 of the cut line ("" when missing).
void cl_regNameFullCommand(HostLink* link, const char* match, const char* password);
void cl_regNamePartialCommand(HostLink* link, const char* match, const char* password);
void cl_regNameDelCommand(HostLink* link, const char* rest);   // rg_RegNameDel [slot #]
void cl_regNameListCommand(HostLink* link);                    // rg_RegNameList

// After a rg_RegNameFn line: the list is loaded from the named file, replacing it. A name
// outside the module directory is refused and the last accepted one put back.
void cl_onRegNameFnSetting(HostLink* link);
// After a rg_RegNamePw line: writes the file under the key now in effect.
void cl_onRegNamePwSetting(HostLink* link);

// ---- server ----------------------------------------------------------------------------
// 'B' 'I': sends the list message, or nothing when no record qualifies.
void cl_answerRegNameList(HostLink* link);
