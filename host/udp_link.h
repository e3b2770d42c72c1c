// udp_link.h - the reference host's network layer for datagrams: what the module sends with
// sendDatagram leaves through a real UDP socket on 127.0.0.1, and every datagram that arrives
// on that socket goes to the module as event 13, as a game passes out-of-band packets on.
#pragma once

#include <stdint.h>

bool udpLinkStart();                 // opens the socket and hooks the simulated game
void udpLinkStop();
uint16_t udpLinkPort();              // the socket's local port, 0 while closed
void udpLinkAlsoEachFrame(void (*work)());   // more per-frame work (the demo's master server)
