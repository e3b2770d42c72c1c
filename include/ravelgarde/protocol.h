/* ravelgarde/protocol.h - the values that the client module and the game server's anti-cheat
 * component (and the master servers and the remote log receiver) must share. They live here
 * and nowhere else; the module and peer/ both include this file.
 */
#ifndef RAVELGARDE_PROTOCOL_H
#define RAVELGARDE_PROTOCOL_H

#include <stdint.h>

/* Check value of a sealed payload: v = SEED; v += ((int8_t)p[i] + ADDEND) * MULT + i. */
#define RG_CHECK_SEED        0x52474331u
#define RG_CHECK_ADDEND      0x5A
#define RG_CHECK_MULT        0x01000193u

/* Session key mixing for character c (uint8_t) at position i with n0..n3 (uint32_t):
 * k = (uint8_t)((uint8_t)((c ^ (uint8_t)(n0 >> (8*(i%4)))) + (uint8_t)(n1 >> (8*((i+1)%4)))
 *     + (uint8_t)(37*i)) ^ (uint8_t)(n2 + n3*i)); a k of 0 becomes i + 1. */
#define RG_SESSION_KEY_MAX   32

/* MD5 seed multipliers of the chaining words A..D. */
#define RG_MD5_SEED_MUL_A    0x9E3779B1u
#define RG_MD5_SEED_MUL_B    0x85EBCA77u
#define RG_MD5_SEED_MUL_C    0xC2B2AE3Du
#define RG_MD5_SEED_MUL_D    0x27D4EB2Fu

/* Seed of the remote screenshot log key. */
#define RG_LOG_KEY_SEED      0x4B564C43u

/* Start words of the registered-name password digest. */
#define RG_REGNAME_MD5_A     0x52474E31u
#define RG_REGNAME_MD5_B     0x8BADF00Du
#define RG_REGNAME_MD5_C     0x0DEFACEDu
#define RG_REGNAME_MD5_D     0x1BADB002u

/* Frames and limits. */
#define RG_MAX_PAYLOAD       1100   /* longer payloads are cut */
#define RG_FRAME_BUFFER      1200
#define RG_PLAIN_HEADER      8      /* "RG_P" + SessionNumber (LE) */
#define RG_SEALED_HEADER     10     /* "RG_E" + check (BE) + length (BE) */

/* Formats and names shared with the server and the master servers. */
#define RG_LOCAL_MARKER         "loc"        /* server address while not on a real server */
#define RG_FMT_RULE_REQUEST     "%c%c%d"     /* 'B', 'C', RuleSyncState: "BC0" */
#define RG_FMT_AUTH_CONFIRM     "%c%c"       /* sends "Dw" */
#define RG_FMT_NAME_REPORT      "N%d %d"     /* sends "N84 151" */
#define RG_FMT_MASTER_REQUEST   "RGMQ %s %c" /* token, then 'C' */
#define RG_MASTER_UPDATE_NAME   "rgcl.db"
#define RG_TRANSFER_TMP_NAME    ".tmp"
#define RG_DROP_FILE            "rgclsec.db"
#define RG_SECOND_MASTER_FILE   "rgcl2.db"
#define RG_MASTER_HOST_REQUEST  "CL_RequestMasterRG"

#endif /* RAVELGARDE_PROTOCOL_H */
