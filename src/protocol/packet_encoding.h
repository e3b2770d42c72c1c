// packet_encoding.h - the framing and sealing of every packet the module sends to the game
// server, and the opening of the server's sealed packets.
//
// Plain frame:  "RG_P", SessionNumber (LE), payload.
// Sealed frame: "RG_E", check value (BE), payload length (BE 16 bits), payload XOR SessionKey.
// Payloads beginning with 'J' and every payload while the key is empty go out plain.
#pragma once

#include <stdint.h>

#include "ravelgarde/hostlink.h"
#include "ravelgarde/protocol.h"

enum { SEALED_HEADER_ROOM = 6 };   // check value and length in front of a sealed payload

// Check value of n plain payload bytes.
uint32_t cl_checkValue(const uint8_t* p, int32_t n);

// True while a SessionKey is set, so that payloads other than 'J' go out sealed.
bool cl_sealingActive();

// Builds the frame of a payload (cut to RG_MAX_PAYLOAD) into out, which holds RG_FRAME_BUFFER
// bytes and is zero-filled first; returns the frame's length.
int32_t cl_framePacket(uint8_t* out, const void* payload, int32_t n);

// Frames the payload, hands it to sendToServer and counts the send; returns the new
// number of sends of this round.
int32_t cl_sendServerPacket(HostLink* link, const void* payload, int32_t n);

// buf: 6 bytes of header room, then n payload bytes. With a key set and n below 65536 the
// payload is scrambled in place and the header filled; otherwise nothing changes.
void cl_sealPayload(uint8_t* buf, int32_t n);

// data: the body of an incoming sealed packet (header and payload), L bytes. Unscrambles the
// payload in place and returns 6 when the length field and check value are right; returns 0
// and leaves the bytes as they were otherwise.
int32_t cl_unsealPayload(uint8_t* data, int32_t L);
