// master.h - the master subsystem as the top layer uses it: the master database (the file
// rgcl.db, its parser and writer, its load in the enable step), and the security information
// that keeps it current: merges, '1' master updates, 'C' security transfers, the drop file
// and the periodic master contact. State: g_master (master/master_table.h).
#pragma once

#include <stdint.h>

#include "master/master_file.h"
#include "master/master_table.h"
#include "ravelgarde/hostlink.h"

enum {
    MASTER_CONTACT_INTERVAL = 1800000,      // ms between two master contact periods
    TRANSFER_EXPIRY = 120000,               // ms after the header for a transfer missing pieces
    TRANSFER_PIECE_SIZE = 1024,             // data bytes of one 'C' piece
    TRANSFER_SIZE_LIMIT = 16 << 20,         // larger transfers are ignored at their header
    TRANSFER_OPEN_LIMIT = 64 << 20,         // data of all open transfers together
    TRANSFER_RECORD_LIMIT = 256,            // records of the transfer list
    TRANSFER_STEP_BYTES = 128 << 10,        // bytes checked, unpacked or written per step
    MASTER_TEXT_LIMIT = 64 << 10,           // longest master text read from a transfer or file
    MASTER_UPDATE_TEXT = 1400               // bytes of a '1' body that are read
};

// ---- merging (security_merge.cpp) --------------------------------------------------------------
// Each returns -1 contradiction, 0 nothing new, 1 new; apply false only tries.
int32_t cl_mergeFileEntry(const MasterFileEntry* entry, MasterFileList* list, bool apply);
int32_t cl_mergeAltHost(const MasterAltHost* host, MasterRecord* record, bool apply);
int32_t cl_mergeMasterRecord(const MasterRecord* incoming, bool apply);
// Merges parsed records into the master table: on a contradiction prints conflictMsg and
// stops; when something was new prints newMsg and writes the table to outputPath.
void cl_mergeReceivedTable(HostLink* link, const MasterRecord* parsed, int32_t parsedCount,
                           const char* conflictMsg, const char* newMsg, const char* outputPath);

// ---- server packets, by type letter (body = bytes after the 4-byte marker) --------------------
void cl_handleMasterUpdatePacket(HostLink* link, const uint8_t* body, int32_t m);   // '1'
void cl_handleTransferPacket(HostLink* link, uint8_t* body, int32_t m);             // 'C'

// ---- periodic steps ---------------------------------------------------------------------------
// Received transfers: expiry, then a bounded amount of checking, unpacking and storing.
void cl_processSecurityTransfers(HostLink* link, uint32_t now);
// Every 30 minutes the next master record in turn.
void cl_contactMaster(HostLink* link, uint32_t now);
// The drop file: merged and deleted, once per module lifetime (also the start-up pass).
void cl_applyDropFile(HostLink* link);
// Frees every transfer, its buffers and its unfinished files (unload; the fuzz targets).
void cl_releaseSecurityTransfers();

// ---- start-up, requests and commands ------------------------------------------------------------
void cl_startMasterContacts(int32_t startIndex);                // contact index drawn at start-up
void cl_sendMasterRequest(HostLink* link, const MasterRecord* record);  // request datagram
void cl_hurryMasterContact(HostLink* link, char* rest);         // RG_NEXTMASTER

// ---- shared by the update paths ------------------------------------------------------------------
// Parses a master text of length bytes (a NUL follows them) into a table of its own and merges
// it; false when the text does not parse.
bool cl_mergeMasterText(HostLink* link, char* text, int32_t length, const char* conflictMsg,
                        const char* newMsg, const char* outputPath);
