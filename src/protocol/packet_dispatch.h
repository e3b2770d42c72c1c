// packet_dispatch.h - the two packet types that carry server commands ('P' plain, 'E'
// sealed) and the table that hands each command letter to its owner.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ravelgarde/hostlink.h"

enum { ARG_TEXT_MAX = 4096 };   // longest text argument a handler receives

// Body of a 'P' packet (after the 4-byte marker), m bytes: SessionNumber (LE), command.
// A wrong number is answered with 'J' and leaves the packet unhandled (false).
bool cl_handlePlainPacket(HostLink* link, uint8_t* body, int32_t m);

// Body of an 'E' packet, m bytes: sealed header and payload. False when it is not genuine.
bool cl_handleSealedPacket(HostLink* link, uint8_t* body, int32_t m);

// Payload p of n bytes: command letter, then arguments. Every command counts as handled.
int32_t cl_dispatchServerCommand(HostLink* link, const uint8_t* p, int32_t n);

// Copies an argument text of at most n bytes, ending at the first NUL or after n bytes, into
// out (cap bytes, always terminated); returns its length.
size_t cl_argumentText(char* out, size_t cap, const uint8_t* p, int32_t n);
