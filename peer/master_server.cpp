// master_server.cpp - a UDP socket on the loopback interface (BSD sockets, Winsock on
// Windows) and a master server on it: it reads request datagrams, learns the client's token
// from them and answers each with a '1' master update and 'C' security transfers.
#include <string.h>

#if defined(_WIN32)
#  include <winsock2.h>
#  include <ws2tcpip.h>
// On Windows getsockname and recvfrom take the address length as an int pointer, so the POSIX name
// is bound to that type and the shared code below suits both platforms.
typedef int socklen_t;
#else
#  include <arpa/inet.h>
#  include <fcntl.h>
#  include <netinet/in.h>
#  include <poll.h>
#  include <sys/socket.h>
#  include <unistd.h>
#endif

#include "peer/master_server.h"

namespace rgpeer {

#if defined(_WIN32)
// WSAStartup must succeed before other Winsock calls. The static flag limits it to one success per
// process; a failed start leaves it false, so the next open tries again.
static bool startSockets() {
    static bool started = false;
    WSADATA wsa;
    if (!started) started = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    return started;
}
#else
static bool startSockets() { return true; }
#endif

// Works on the local handle s and sets fd and port only once the required steps have succeeded, so
// a failed open leaves fd at -1 and port at 0. A socket that is already open is closed first.
bool UdpSocket::open(uint16_t localPort) {
    close();
    if (!startSockets()) return false;
    intptr_t s = (intptr_t)::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0) return false;
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(localPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // getsockname overwrites a with the bound address. With localPort 0 the system has picked the
    // port, and this is how the real number reaches port.
    bool ok = ::bind((int)s, (sockaddr*)&a, sizeof a) == 0 &&
              getsockname((int)s, (sockaddr*)&a, &len) == 0;
#if defined(_WIN32)
    u_long nonBlocking = 1;
    ok = ok && ioctlsocket((SOCKET)s, FIONBIO, &nonBlocking) == 0;
    // A datagram to a port nobody listens on must not fail the next receive.
    BOOL report = FALSE;
    DWORD got = 0;
    WSAIoctl((SOCKET)s, _WSAIOW(IOC_VENDOR, 12), &report, sizeof report, nullptr, 0, &got,
             nullptr, nullptr);
#else
    // Keeps the flags already set. Without non-blocking mode the loop in MasterServer::poll would
    // hang in recvfrom once the queue is empty.
    ok = ok && fcntl((int)s, F_SETFL, fcntl((int)s, F_GETFL) | O_NONBLOCK) == 0;
#endif
    // fd is still -1 here, so close() would not release s; it is closed directly.
    if (!ok) {
#if defined(_WIN32)
        closesocket((SOCKET)s);
#else
        ::close((int)s);
#endif
        return false;
    }
    fd = s;
    port = ntohs(a.sin_port);
    return true;
}

// Harmless when already closed. Resetting fd keeps a second call from closing a descriptor the
// system has since reused.
void UdpSocket::close() {
    if (fd < 0) return;
#if defined(_WIN32)
    closesocket((SOCKET)fd);
#else
    ::close((int)fd);
#endif
    fd = -1;
    port = 0;
}

// Takes a numeric IPv4 address; a host name is not resolved and gives false. True means the system
// accepted the whole datagram, not that it arrived.
bool UdpSocket::sendTo(const std::string& address, uint16_t toPort, const uint8_t* p, size_t n) {
    if (fd < 0) return false;
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(toPort);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return false;
    return ::sendto((int)fd, (const char*)p, (int)n, 0, (sockaddr*)&a, sizeof a) == (int)n;
}

bool UdpSocket::receive(Bytes* out, std::string* fromAddress, uint16_t* fromPort) {
    if (fd < 0) return false;
    // Larger than the biggest UDP payload over IPv4, so no datagram is cut. An empty datagram
    // gives n == 0 and counts as received.
    uint8_t buf[65536];
    sockaddr_in a;
    socklen_t len = sizeof a;
    int n = (int)::recvfrom((int)fd, (char*)buf, sizeof buf, 0, (sockaddr*)&a, &len);
    if (n < 0) return false;
    out->assign(buf, buf + n);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    if (fromAddress) *fromAddress = text;
    if (fromPort) *fromPort = ntohs(a.sin_port);
    return true;
}

bool UdpSocket::receiveWait(Bytes* out, std::string* fromAddress, uint16_t* fromPort, int ms) {
    if (fd < 0) return false;
#if defined(_WIN32)
    fd_set set;
    FD_ZERO(&set);
    FD_SET((SOCKET)fd, &set);
    // 1500 ms becomes 1 second and 500000 microseconds.
    timeval tv = {ms / 1000, (ms % 1000) * 1000};
    if (select(0, &set, nullptr, nullptr, &tv) <= 0) return false;
#else
    pollfd p = {(int)fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
#endif
    return receive(out, fromAddress, fromPort);
}

bool MasterServer::start(uint16_t port) { return socket.open(port); }

// The token as printable text: other bytes as \xNN.
static std::string printable(const std::string& s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        // Space and the backslash are escaped too, so a backslash in the log can only start an
        // escape: a space gives \x20.
        if (c >= 33 && c < 127 && c != '\\') {
            out += (char)c;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int MasterServer::poll() {
    int answered = 0;
    Bytes in;
    std::string from;
    uint16_t fromPort = 0;
    // Runs until the queue is empty. Datagrams that do not parse or carry another letter are
    // logged but not counted.
    while (socket.receive(&in, &from, &fromPort)) {
        std::string where = from + ":" + std::to_string(fromPort);
        MasterRequest r = parseMasterRequest(in.data(), in.size());
        if (!r.ok || r.letter != 'C') {
            log.push_back("master: ignored " + std::to_string(in.size()) + " bytes from " + where);
            continue;
        }
        clientToken = r.token;
        ++requests;
        ++answered;
        log.push_back("master: request from " + where + " with token " + printable(r.token));
        if (!updateText.empty()) {
            Bytes p = masterUpdatePacket(updateKey, updateText);
            socket.sendTo(from, fromPort, p.data(), p.size());
            log.push_back("master: sent a '1' update of " + std::to_string(updateText.size()) +
                          " bytes to " + where);
        }
        for (const MasterFile& f : files) {
            // Each transfer takes a fresh id, also when the same client asks again: with two files
            // the first request uses 1 and 2, the next 3 and 4.
            std::vector<Bytes> packets = transferPackets(nextId++, f.name, f.data, f.pack, r.token);
            for (const Bytes& p : packets) socket.sendTo(from, fromPort, p.data(), p.size());
            log.push_back("master: sent '" + f.name + "' as " + std::to_string(packets.size()) +
                          " 'C' packets (" + std::to_string(f.data.size()) + " bytes" +
                          (f.pack ? ", packed" : "") + ") to " + where);
        }
    }
    return answered;
}

}  // namespace rgpeer
