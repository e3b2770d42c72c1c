// messages.cpp - the message printer: printf-style text to the host console and, with
// rg_LogToFile on, a time-stamped line appended to rgcl.log; and the version banner.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "common/text.h"
#include "core/core.h"
#include "platform/platform.h"

enum { MESSAGE_MAX = 4096, LITERAL_FORMAT_LIMIT = 2048 };

// Formats by the printer's two rules: an overlong format is taken literally.
static void buildText(char* out, const char* fmt, va_list ap) {
    if (strlen(fmt) > LITERAL_FORMAT_LIMIT) cl_copyText(out, MESSAGE_MAX + 1, fmt);
    else cl_formatTextV(out, MESSAGE_MAX + 1, fmt, ap);
}

static void appendLog(const char* path, const char* fmt, ...) {
    plat::File* f = plat::fileOpen(path, plat::OPEN_APPEND_FLUSH);
    if (!f) return;
    static char text[MESSAGE_MAX + 1];
    va_list ap;
    va_start(ap, fmt);
    buildText(text, fmt, ap);
    va_end(ap);
    plat::LocalTime t = plat::localTime();
    static char line[MESSAGE_MAX + 64];
    size_t n = cl_formatText(line, sizeof line, "[%02u.%02u.%04u %02u:%02u:%02u] %s\r\n", t.month,
                             t.day, t.year, t.hour, t.minute, t.second, text);
    plat::fileWrite(f, line, (int32_t)n);
    plat::fileFlush(f);
    plat::fileClose(f);
}

int32_t cl_printMessage(HostLink* link, const char* fmt, ...) {
    static char text[MESSAGE_MAX + 1];
    if (!fmt) fmt = "";
    va_list ap;
    va_start(ap, fmt);
    buildText(text, fmt, ap);
    va_end(ap);
    if (link && link->print) link->print(text, 65);
    if (g_core.settings.logToFile == 1 && g_core.moduleDirSettled) appendLog(cl_modulePath("rgcl.log"), "%s", text);
    return 1;
}

void cl_printStraight(HostLink* link, const char* text) {
    if (link && link->print) link->print(text ? text : "", 65);
}

void cl_printBanner(HostLink* link) {
    cl_printMessage(link, "Ravelgarde Client (v%d.%03d | A%d) %s", 0, RG_MODULE_VERSION,
                    g_core.agentVersion, g_core.moduleEnabled ? "Enabled" : "**DISABLED**");
}
