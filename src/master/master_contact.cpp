// master_contact.cpp - the periodic master contact: every 30 minutes the next of the four
// master records in turn. Records of kind 1 are never contacted, kind 0 through the host's
// named request, every other kind by a request datagram that carries the ClientToken; the
// record's contacts count then grows and the table goes to the second master file.
// RG_NEXTMASTER ends the current period at once.
#include "common/hidden_text.h"
#include "common/text.h"
#include "core/core.h"
#include "master/master.h"
#include "platform/platform.h"

void cl_startMasterContacts(int32_t startIndex) {
    g_master.contactIndex = startIndex < 0 ? 0 : startIndex % MASTER_MAX_RECORDS;
}

void cl_sendMasterRequest(HostLink* link, const MasterRecord* r) {
    if (!link || !r || !link->sendDatagram) return;
    char fmt[32], request[64];
    cl_copyText(fmt, sizeof fmt, hid_MasterRequestFmt());
    size_t n = cl_formatText(request, sizeof request, fmt, g_core.clientToken, 'C');
    link->sendDatagram(r->address, r->port & 0xFFFF, (int32_t)n + 1, request);
    cl_countSend();
}

void cl_contactMaster(HostLink* link, uint32_t now) {
    if (now - g_master.lastContact < MASTER_CONTACT_INTERVAL) return;
    g_master.lastContact = now;
    g_master.contactIndex = (g_master.contactIndex + 1) % MASTER_MAX_RECORDS;
    MasterTable& t = g_master.table;
    if (g_master.contactIndex >= t.count) return;   // this period passes without a contact
    MasterRecord* r = &t.records[g_master.contactIndex];
    if (r->kind == 1) return;
    if (r->kind == 0) {
        if (link->execNamed) {
            char name[32], arg[256] = "";
            cl_copyText(name, sizeof name, hid_MasterHostRequest());
            link->execNamed(name, arg);
        }
        return;
    }
    ++r->contacts;
    cl_writeMasterFile(cl_modulePath(hid_SecondMasterFile()), t.count, t.records);
    cl_sendMasterRequest(link, r);
    char fmt[64];
    cl_copyText(fmt, sizeof fmt, hid_MasterContactFmt());
    cl_printMessage(link, fmt, r->name, r->address);
}

void cl_hurryMasterContact(HostLink* link, char* rest) {
    g_master.lastContact = plat::tickMs() - MASTER_CONTACT_INTERVAL;
}
