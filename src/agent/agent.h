// agent.h - the agent subsystem as the top layer uses it: the agent library (rgag.dll) with
// its entry "a", the server's version check and authentication ('C'), calls relayed to the
// agent ('N'), module files received in pieces ('G', 'H') and unpacked from their packed form,
// the staging of a replacement client library, and the least of the integrity scans (the
// scan-entry list filled by 'S', the process list, two periodic scan steps).
//
// Unpacking a received library is split over periodic steps (UnpackJob), so that no frame
// carries it whole; the version check that needed it resumes when the job ends.
#pragma once

#include <stdint.h>

#include "agent/packed_file.h"
#include "common/md5.h"
#include "common/record_array.h"
#include "core/scan_lists.h"
#include "ravelgarde/hostlink.h"

enum {
    RG_CLIENT_VERSION = RG_MODULE_VERSION,   // the client's own version (answer to event 17)
    AGENT_PRIMING_VERSION = 1285,            // agents from this version get the scan lists
    AGENT_COPY_LIMIT = 200000,               // an agent library is below this many bytes
    CLIENT_COPY_LIMIT = 600000,              // a client library is below this many bytes
    UPDATE_PIECE_SIZE = 1024,              // data bytes of one 'H' piece
    UPDATE_SIZE_LIMIT = 4 << 20,           // larger 'G' transfers are refused at the header
    UPDATE_WAIT_MS = 20000,                // a version check waits this long for a transfer
    UPDATE_REQUEST_MS = 3000,              // resend requests at most this often
    AUTH_NOTICE_MS = 120000,                 // the server-version notice at most this often
    DISTRESS_MS = 30000,                     // distress handling at most this often
    LOAD_ERROR_TEXT_MAX = 1000,              // a load-error report is cut to this length
    SCAN_ENTRY_LIMIT = 256,                  // 'S' entries kept per server
    INSTALL_PENDING = 2                      // install or staging waits for an UnpackJob
};

// The one module file transfer that can be in progress ('G' header, then 'H' pieces).
struct UpdateTransfer {
    uint8_t* buffer;              // the file being assembled, size bytes; null = no transfer
    char target[260];             // "htm\" and the file name; empty = no transfer
    char expectedDigest[33];      // the file's MD5 from the header, 32 hexadecimal digits
    int32_t lastPiece;            // index of the last piece accepted; -1 after the header
    int32_t size;                 // the file's length in bytes
    uint32_t lastActivityTime;    // tick of the last header or piece
    uint32_t lastRequestTime;     // tick of the last resend request or stop notice; 0 never
    char kindLetter;              // second letter of the latest header's name, upper case
    Md5Context md5;               // digest of buffer[0..hashed), kept up as pieces arrive
    int32_t hashed;               // bytes of the buffer already in md5
};

// An unpacking of a packed module file into its candidate, run over periodic steps, and
// what the version check does when it ends.
struct UnpackJob {
    bool active;                  // a job is running
    char category;                // 'A' agent or 'C' client
    int32_t version;              // the version being unpacked
    int32_t clientVersion;        // agent jobs: the client version the check asked for
    PackedReader reader;          // the unpacking itself
};

struct AgentState {
    bool primed = false;                 // the agent got the scan lists since it was loaded
    int32_t loadErrorCount = 0;          // load-error reports since the last authentication
    uint32_t lastDistressTime = 0;       // last handled load failure of the check; 0 never
    uint32_t lastAuthNoticeTime = 0;     // last server-version notice; 0 never
    int32_t lastAuthParam = 0;           // key parameter 1 of the last check; 0 after a failure
    UpdateTransfer transfer = {};        // module file being received
    UnpackJob job = {};                  // packed file being unpacked
    char verifiedCandidate[512] = "";    // candidate just written by an UnpackJob from checked data
    int32_t ownProcessIndex = -1;        // this process in the process list; -1 not found
    bool processesListed = false;        // a reading of the process list was started
    void* processWalk = nullptr;         // the system's process list being read (plat)
    RecordArray nextProcesses{sizeof(ProcessEntry), 4};  // the list being read; then published
    int32_t processCursor = 0;           // next process entry the first scan step looks at
    int32_t matchCursor = 0;             // next process entry the second scan step matches

    ~AgentState();                       // frees the transfer and job buffers
};

extern AgentState g_agent;

// ---- server commands (text: the argument text, NUL-terminated) -------------------------------
void cl_onVersionCheck(HostLink* link, const char* text);              // 'C'
void cl_onAgentCall(HostLink* link, const char* text);                 // 'N'
void cl_onTransferHeader(HostLink* link, const char* text);            // 'G'
void cl_onTransferPiece(HostLink* link, const uint8_t* p, int32_t n);  // 'H': bytes after 'H'
void cl_onScanEntry(HostLink* link, const char* text);                 // 'S'

// ---- start-up, server change, periodic steps ----------------------------------------------
void cl_agentStartUp(HostLink* link);          // loads rgag.dll and asks codes 77 and 1
void cl_agentServerChange(HostLink* link);     // notice time reset, process list read anew
void cl_agentUnpackStep(HostLink* link, uint32_t now);   // advances a running UnpackJob
void cl_processListStep(HostLink* link, uint32_t now);   // reads part of the process list
void cl_scanProcessStep(HostLink* link, uint32_t now);   // first integrity scan step
void cl_scanMatchStep(HostLink* link, uint32_t now);     // second integrity scan step

// ---- operations (also used by the tests) ----------------------------------------------------
void cl_loadAgent(HostLink* link);             // rgag.dll and code 77 while agentVersion < 1
void cl_unloadAgent(HostLink* link);           // frees the library; primed is left alone
// 1 installed and loaded, 0 not here (ask the server), -1 failed, INSTALL_PENDING unpacking.
int32_t cl_installAgentVersion(HostLink* link, int32_t version, bool retry);
// 1 staged (or the own version), 0 not staged, -1 not in the security information,
// INSTALL_PENDING unpacking.
int32_t cl_stageClientUpdate(HostLink* link, int32_t version, bool retry);
void cl_reportLoadError(HostLink* link, const char* text);
void cl_discardTransfer();                     // buffer freed, every field cleared
void cl_beginProcessList();                    // starts reading the process list anew
void cl_readProcessList();                     // the whole process list at once


// The security information's entry for a module version: category 'A' or 'C', platform W.
struct ModuleEntry {
    uint32_t length;          // length of the unpacked library
    uint8_t whole[16];        // MD5 of the library; all zero when the text is no digest
    uint8_t tail[16];         // MD5 of the library without its first byte
};
bool cl_findModuleEntry(char category, int32_t version, ModuleEntry* out);
