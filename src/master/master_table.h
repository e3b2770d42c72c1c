// master_table.h - the table of master servers: up to four records, each with nine lists of
// the official module versions (length and digests per version number) and up to three
// alternate hosts. It is loaded from rgcl.db by the enable step and afterwards grows only by
// merges of received security information; records are never removed one by one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/record_array.h"

enum {
    MASTER_MAX_RECORDS = 4,     // records of one table
    MASTER_MAX_ENTRIES = 8,     // entries of one file list
    MASTER_MAX_ALT_HOSTS = 3,   // alternate hosts of one record
    MASTER_LIST_COUNT = 9,      // file lists of one record
    MASTER_NAME_SIZE = 128,     // host name or address: 127 characters and the NUL
    MASTER_DIGEST_SIZE = 33     // digest text: 32 characters and the NUL
};

// The nine lists in the order in which they lie in a record. Category letter first: 'C' client
// module, 'S' stored only, 'A' agent module; then the platform letter 'W', 'L' or 'M'.
enum MasterListIndex {
    MASTER_LIST_CW, MASTER_LIST_CL, MASTER_LIST_CM,
    MASTER_LIST_SW, MASTER_LIST_SL, MASTER_LIST_SM,
    MASTER_LIST_AW, MASTER_LIST_AL, MASTER_LIST_AM
};

struct MasterFileEntry {
    int32_t number;                      // version number, unique within its list
    uint32_t value;                      // length of the unpacked library; hexadecimal in files
    char text1[MASTER_DIGEST_SIZE];      // MD5 of the whole library, 32 hexadecimal digits
    char text2[MASTER_DIGEST_SIZE];      // MD5 of the library without its first byte
};

struct MasterFileList {
    int32_t count;                                 // entries in use, 0..8
    MasterFileEntry entries[MASTER_MAX_ENTRIES];   // filled from the first
};

struct MasterAltHost {
    int32_t number;                      // read as a signed decimal, written unsigned
    char name[MASTER_NAME_SIZE];         // host name as written, upper case
    char address[MASTER_NAME_SIZE];      // dotted address, or the name when it did not resolve
};

struct MasterRecord {
    int32_t kind;                                  // one record per kind; 0 host, 1 never, else datagram
    int32_t port;                                  // the server's port; the low 16 bits are sent to
    int32_t contacts;                              // contacts since information was last merged
    char name[MASTER_NAME_SIZE];                   // host name or address as written, upper case
    char address[MASTER_NAME_SIZE];                // where contacts go: dotted address, or the name
    MasterFileList lists[MASTER_LIST_COUNT];       // indexed by MasterListIndex
    int32_t altHostCount;                          // alternate hosts in use, 0..3
    MasterAltHost altHosts[MASTER_MAX_ALT_HOSTS];  // in the order they were added
};

struct MasterTable {
    int32_t count;                                 // records in use, 0..4
    MasterRecord records[MASTER_MAX_RECORDS];      // filled from the first
};

// One file arriving in 'C' packets: a header, then pieces of up to 1024 bytes. Once every
// piece is counted the file is checked, unpacked and stored or merged over several periodic
// steps (see security_transfers.cpp); the record is then cleared and reused.
enum { TRANSFER_NAME_SIZE = 256 };   // name: 255 characters and the NUL

struct TransferWork;                 // the work in progress on a complete transfer

struct SecurityTransfer {
    uint32_t id;                     // the sender's number; 0 marks a free record
    uint32_t unpackedSize;           // size of the file after unpacking
    uint32_t sentSize;               // size of the data as sent
    uint32_t pieceCount;             // sentSize / 1024, rounded up
    uint32_t piecesReceived;         // pieces accepted so far, repeats included
    uint32_t startTime;              // tick when the header arrived
    uint8_t digest[16];              // MD5 of the data as sent
    int32_t state;                   // -1 incomplete (and free), 1 the last piece has come
    char name[TRANSFER_NAME_SIZE];   // file name relative to the module directory
    uint8_t* data;                   // sentSize + 1 bytes once the first piece came, or null
    TransferWork* work;              // checking, unpacking, storing under way, or null
};

// Module-wide state of the master subsystem. One instance, g_master.
struct MasterState {
    MasterTable table = {};          // the module's master table
    bool resolveNames = true;        // parsing resolves host names; tests and the fuzzer turn it off
    uint32_t lastContact = 0;        // tick of the last master contact period
    int32_t contactIndex = 0;        // record contacted last, 0..3; drawn at start-up
    bool dropFileDone = false;       // the drop file is taken in once per lifetime
    RecordArray transfers{(int32_t)sizeof(SecurityTransfer), 4};  // SecurityTransfer records

    ~MasterState();                  // frees every transfer's buffers and work
};

extern MasterState g_master;

// The list of a record named by its category ('A', 'C', 'S') and platform ('W', 'L', 'M')
// letters, upper case; null for any other letter.
MasterFileList* cl_masterList(MasterRecord* record, char category, char platform);
const MasterFileList* cl_masterList(const MasterRecord* record, char category, char platform);
