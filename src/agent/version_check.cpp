// version_check.cpp - the server's authentication message ('C'): the server names the client
// and agent versions it requires and four key parameters. When both versions are the ones
// running, the session key is derived and the confirmation sent; otherwise the required agent
// is installed (from dll\, from the packed file in htm\, or asked from the server with 'E'),
// a client update staged (or asked with 'F'), and repeated failures are reported.
//
//   text: <any token> <server version> <client version> <agent version> <n0> <n1> <n2> <n3>
#include <string.h>

#include "agent/agent.h"
#include "agent/agent_files.h"
#include "agent/agent_internal.h"
#include "common/hidden_text.h"
#include "common/text.h"
#include "common/tokenizer.h"
#include "core/core.h"
#include "master/master_table.h"   // input by design: the masters a load-error report asks
#include "platform/platform.h"
#include "protocol/packet_encoding.h"

enum { CHECK_TEXT_MAX = 1024 };

static void sendText(HostLink* link, const char* text) {
    cl_sendServerPacket(link, text, (int32_t)strlen(text) + 1);
}

static void sendRequest(HostLink* link, char letter, int32_t version) {
    char text[32];
    cl_formatText(text, sizeof text, "%c%c %d", letter, 'w', version);
    sendText(link, text);
}

static bool distressDue(uint32_t now) {
    return g_agent.lastDistressTime == 0 || now - g_agent.lastDistressTime > DISTRESS_MS;
}

void cl_reportLoadError(HostLink* link, const char* text) {
    char payload[LOAD_ERROR_TEXT_MAX + 2];
    payload[0] = 'P';
    cl_copyTextN(payload + 1, sizeof payload - 1, text ? text : "", LOAD_ERROR_TEXT_MAX);
    if (++g_agent.loadErrorCount > 2)
        cl_sendServerPacket(link, payload, (int32_t)strlen(payload) + 1);
    // Every master reached by datagram is asked for fresh security information.
    char fmt[32], request[64];
    cl_copyText(fmt, sizeof fmt, hid_MasterRequestFmt());
    size_t n = cl_formatText(request, sizeof request, fmt, g_core.clientToken, 'C');
    const MasterTable& t = g_master.table;
    for (int32_t i = 0; i < t.count && i < MASTER_MAX_RECORDS; ++i) {
        const MasterRecord& r = t.records[i];
        if (r.kind == 0 || r.kind == 1) continue;
        if (cl_hostSendDatagram(link, r.address, r.port & 0xFFFF, (int32_t)n + 1, request))
            cl_countSend();
    }
}

void cl_afterClientStaging(HostLink* link, int32_t m, int32_t clientVersion, uint32_t now) {
    if (m < 0) {
        if (distressDue(now)) {
            if (g_agent.loadErrorCount != 0)
                cl_printMessage(link, "RG Client in Distress - Cannot Authenticate with RG Server (C%d)",
                                clientVersion);
            g_agent.lastDistressTime = now;
            cl_reportLoadError(link, "Error loading rgcl");
        }
    } else if (m == 0 && link->clientUpdateStaged == 0) {
        sendRequest(link, 'F', clientVersion);
    }
}

static void clientStep(HostLink* link, int32_t clientVersion, uint32_t now) {
    if (clientVersion <= 0 || clientVersion == RG_CLIENT_VERSION) return;
    int32_t m = cl_stageClientUpdate(link, clientVersion, false);
    if (m == INSTALL_PENDING) return;          // the unpacking resumes the check when it ends
    cl_afterClientStaging(link, m, clientVersion, now);
}

void cl_afterAgentInstall(HostLink* link, int32_t r, int32_t agentVersion,
                          int32_t clientVersion, uint32_t now) {
    if (r == INSTALL_PENDING) return;          // the unpacking resumes the check when it ends
    if (r == 0) {
        sendRequest(link, 'E', agentVersion);
        return;
    }
    if (r < 0 && distressDue(now)) {
        if (g_agent.loadErrorCount != 0)
            cl_printMessage(link, "RG Client in Distress - Cannot Authenticate with RG Server (A%d)",
                            agentVersion);
        g_agent.lastDistressTime = now;
        cl_reportLoadError(link, "Error loading rgag");
    }
    clientStep(link, clientVersion, now);
}

// The old agent goes: unloaded, its file made writable and deleted, its version forgotten.
static void removeAgent(HostLink* link) {
    cl_unloadAgent(link);
    g_agent.primed = false;
    char path[AGENT_PATH];
    cl_agentPath(path, hid_AgentFile());
    plat::fileMakeWritable(path);
    plat::fileDelete(path);
    g_core.agentVersion = 0;
    if (plat::File* f = plat::fileOpen(path, plat::OPEN_READ)) {
        plat::fileClose(f);
        cl_printMessage(link, "ERROR: Cannot remove rgag%s after unloading", ".dll");
    }
    if (link->agentModule) {
        cl_unloadAgent(link);
        g_agent.primed = false;
    }
}

static bool jobServes(char category, int32_t version) {
    return g_agent.job.active && g_agent.job.category == category && g_agent.job.version == version;
}

void cl_onVersionCheck(HostLink* link, const char* text) {
    g_core.realServer = true;
    char copy[CHECK_TEXT_MAX];
    cl_copyText(copy, sizeof copy, text ? text : "");
    ArgList args;
    args.Tokenize(copy, false);
    int32_t serverVersion = cl_readDigits(args.Token(1));
    int32_t clientVersion = cl_readDigits(args.Token(2));
    int32_t agentVersion = cl_readDigits(args.Token(3));
    for (int32_t i = 0; i < 4; ++i) link->sessionParams[i] = cl_readDigits(args.Token(4 + i));
    uint8_t first = (uint8_t)copy[0];

    uint32_t now = plat::tickMs();
    if (link->sessionParams[0] != g_agent.lastAuthParam) {
        if (g_agent.lastAuthNoticeTime == 0 || now - g_agent.lastAuthNoticeTime > AUTH_NOTICE_MS) {
            char fmt[64];
            cl_copyText(fmt, sizeof fmt, hid_AuthNoticeFmt());
            cl_printMessage(link, fmt, serverVersion / 1000, serverVersion % 1000, (int)first);
            g_agent.lastAuthNoticeTime = now;
        }
        g_core.sessionKey[0] = 0;
        g_agent.lastAuthParam = link->sessionParams[0];
    }

    if (g_core.agentVersion < 1) cl_loadAgent(link);

    if (clientVersion == RG_CLIENT_VERSION && agentVersion == g_core.agentVersion) {
        cl_cancelUnpackJob();                  // nothing left to install
        char identity[sizeof link->identity];
        cl_copyTextN(identity, sizeof identity, link->identity, sizeof link->identity - 1);
        uint32_t n[4];
        for (int32_t i = 0; i < 4; ++i) n[i] = (uint32_t)link->sessionParams[i];
        cl_deriveSessionKey(identity, n);
        char fmt[16], confirm[16];
        cl_copyText(fmt, sizeof fmt, hid_AuthConfirmFmt());
        cl_formatText(confirm, sizeof confirm, fmt, 'D', 'w');
        sendText(link, confirm);
        g_agent.loadErrorCount = 0;
        return;
    }

    UpdateTransfer& tr = g_agent.transfer;
    if (tr.buffer) {
        if (now - tr.lastActivityTime < UPDATE_WAIT_MS) return;   // give it time to finish
        cl_discardTransfer();
    }
    // An unpacking of what this check asks for is under way: it resumes the check itself.
    bool agentWanted = agentVersion > 0 && agentVersion != g_core.agentVersion;
    if (g_agent.job.active) {
        if (agentWanted ? jobServes('A', agentVersion) : jobServes('C', clientVersion)) return;
        cl_cancelUnpackJob();
    }
    g_agent.lastAuthParam = 0;

    if (agentWanted) {
        removeAgent(link);
        int32_t r = cl_installAgentVersion(link, agentVersion, false);
        if (r == INSTALL_PENDING) g_agent.job.clientVersion = clientVersion;
        cl_afterAgentInstall(link, r, agentVersion, clientVersion, now);
        return;
    }
    clientStep(link, clientVersion, now);
}
