// packet_auth.h - the two packet types that carry one server command: 'P' (plain, proved by
// the client's SessionNumber) and 'E' (sealed, proved by its check value under the
// SessionKey). Opening a packet yields the command inside; who owns which command letter is
// the top layer's business.
#pragma once

#include <stdint.h>

#include "ravelgarde/hostlink.h"

// The command a genuine packet carries: its letter first, then its arguments.
struct ServerCommand {
    const uint8_t* bytes;   // null when the packet carried no command to run
    int32_t length;         // bytes at bytes
};

// Body of a 'P' packet (after the 4-byte marker), m bytes: SessionNumber (LE), command. A
// wrong number is answered with 'J' and leaves the packet unhandled (false). A body too short
// for number and letter is dropped as handled, with no command.
bool cl_openPlainPacket(HostLink* link, uint8_t* body, int32_t m, ServerCommand* out);

// Body of an 'E' packet, m bytes: sealed header and payload, unsealed in place. False when it
// is not genuine (the bytes are left as they came).
bool cl_openSealedPacket(uint8_t* body, int32_t m, ServerCommand* out);
