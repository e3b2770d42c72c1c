// packed_file.h - the packed module file: a text of "<p>" paragraphs whose first paragraph
// (the header) gives the compressed and unpacked lengths and two MD5 digests of the compressed
// data, and whose later paragraphs carry that data as upper-case hexadecimal digits; the data
// is a zlib stream of a library. PackedReader unpacks one into its output file in steps of a
// bounded amount of work, so that a caller can spread it over frames; cl_extractPackedFile
// runs the same steps to the end at once.
#pragma once

#include <stdint.h>

#include "common/md5.h"

enum {
    PACKED_BLOCK = 2048,                 // the packed file is read in blocks of this size
    PACKED_COMPRESSED_LIMIT = 1 << 20,   // larger compressed lengths are refused
    PACKED_UNPACKED_LIMIT = 600000,      // the largest library unpacked (a client's limit)
    PACKED_STEP_BYTES = 64 << 10         // bytes of work in one step
};

enum PackedPhase : uint8_t {
    PACKED_IDLE,       // nothing started
    PACKED_READ,       // reading paragraphs into the compressed buffer
    PACKED_DIGEST,     // MD5 of the compressed data, whole and without its first byte
    PACKED_INFLATE,    // zlib inflation into the unpacked buffer
    PACKED_CHECK,      // MD5 of the unpacked data against the expected digests
    PACKED_WRITE,      // writing the temporary output file
    PACKED_DONE,       // the output file is in place
    PACKED_FAILED      // unreadable, wrong digests, zlib error or a file error
};

struct PackedReader {
    PackedPhase phase;             // where the unpacking stands
    void* file;                    // the open packed file (plat::File), or null
    char output[512];              // output file path
    char temp[520];                // temporary file written first, then renamed to output
    int32_t expectedLength;        // the unpacked length wanted; below 1 = none
    bool expectDigests;            // the two digests below are checked
    uint8_t expectedWhole[16];     // MD5 of the unpacked data
    uint8_t expectedTail[16];      // MD5 of the unpacked data without its first byte
    // reading
    uint8_t para;                  // 0 outside a paragraph, 1 header, 2 data
    uint8_t tag;                   // characters of "<p>" matched so far, 0..2
    bool headerDone;               // the header paragraph was read
    uint8_t field;                 // header: 0 wants S, 1..4 tokens, 5 done
    bool inToken;                  // header: inside a token
    char token[40];                // header: the current token, at most 39 characters kept
    int32_t tokenLength;           // header: its full length
    char headerDigest[2][33];      // the header's two digest tokens
    uint32_t compressedLength;     // from the header
    uint32_t unpackedLength;       // from the header
    int32_t nibble;                // data: pending high digit, -1 none
    uint8_t* compressed;           // the compressed data, compressedLength bytes
    uint32_t have;                 // compressed bytes decoded so far
    // later phases
    Md5Context whole, tail;        // running digests of the current phase
    uint32_t done;                 // bytes of the current phase processed
    void* zstream;                 // inflation state (z_stream), or null
    uint8_t* unpacked;             // the unpacked data, unpackedLength bytes of room
    uint32_t actualLength;         // what inflation produced
    void* out;                     // the open temporary file, or null
};

// Starts an unpacking: packed file to output, with the expected length (below 1: none) and,
// when whole and tail are given, the expected digests. False (and phase FAILED) when the
// packed file cannot be opened.
bool cl_packedBegin(PackedReader* r, const char* packedPath, const char* outputPath,
                    int32_t expectedLength, const uint8_t* whole, const uint8_t* tail);
// One step of at most about budget bytes of work; returns the phase afterwards.
PackedPhase cl_packedStep(PackedReader* r, uint32_t budget);
void cl_packedAbort(PackedReader* r);        // frees everything; a temporary file is deleted

// The whole unpacking at once: 1 written, 0 failed. expectedWhole and expectedTail are both
// given or both null.
int32_t cl_extractPackedFile(const char* packedPath, const char* outputPath,
                             int32_t expectedLength, const uint8_t* expectedWhole,
                             const uint8_t* expectedTail);
