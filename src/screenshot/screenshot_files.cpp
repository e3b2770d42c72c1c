// screenshot_files.cpp - the local record of a screenshot: a line in the HTML log
// "rgsslog.htm", and for local screenshots (or with rg_SsSave) the PNG file and a small page
// showing it, as scrnshot\MMDD_nnn.png and .htm.
//
// Every file step takes the next file number (modulo 1000), saved or not, so numbers wrap
// and a later file of the same day and number replaces the older one. The log is appended
// and flushed line by line; the PNG and the page are written whole or not at all, through a
// temporary file and a rename. Texts that come from the server (its address, its
// sv_hostname) are escaped, so that a page opened in a browser shows them as text.
#include <string.h>

#include "common/md5.h"
#include "common/text.h"
#include "core/core.h"
#include "platform/platform.h"
#include "screenshot/screenshot.h"

enum { NAME_SIZE = 64, PATH_SIZE = 512, ESCAPED_SIZE = 6 * SS_TEXT_SIZE };

size_t cl_escapeHtml(char* out, size_t cap, const char* text) {
    if (!out || cap == 0) return 0;
    size_t n = 0;
    for (const char* c = text ? text : ""; *c; ++c) {
        const char* ref = nullptr;
        switch (*c) {
            case '<': ref = "&lt;"; break;
            case '>': ref = "&gt;"; break;
            case '&': ref = "&amp;"; break;
            case '"': ref = "&quot;"; break;
            default: break;
        }
        const size_t need = ref ? strlen(ref) : 1;
        if (n + need + 1 > cap) break;
        if (ref) memcpy(out + n, ref, need);
        else out[n] = *c;
        n += need;
    }
    out[n] = 0;
    return n;
}

// The line of rgsslog.htm, appended and flushed; skipped silently when the log cannot open.
static void appendLogLine(HostLink* link, const ScreenshotSlot* slot, bool saved,
                          const plat::LocalTime& t, const char* pngName, const char* pageName) {
    plat::File* f = plat::fileOpen(cl_modulePath("rgsslog.htm"), plat::OPEN_APPEND_FLUSH);
    if (!f) return;
    char value[SS_TEXT_SIZE];
    char address[ESCAPED_SIZE], hostname[ESCAPED_SIZE];
    cl_screenshotHostText(link, RG_Q_SERVER_ADDR, "", value);
    cl_escapeHtml(address, sizeof address, value);
    cl_screenshotHostText(link, RG_Q_SERVERINFO, "sv_hostname", value);
    cl_escapeHtml(hostname, sizeof hostname, value);
    char hex[33];
    cl_digestToHex(slot->digest, hex);
    char line[4 * ESCAPED_SIZE];
    size_t n;
    if (saved) {
        char page[2 * NAME_SIZE], png[2 * NAME_SIZE];
        cl_escapeHtml(page, sizeof page, pageName);
        cl_escapeHtml(png, sizeof png, pngName);
        const bool local = !slot->request[0];
        n = cl_formatText(line, sizeof line,
                          "<p> <a href=%s target=_blank>%s</a> rg%06ld.png [%02u:%02u:%02u] MD5=%s %s %s\r\n",
                          page, png, (long)slot->number, t.hour, t.minute, t.second, hex,
                          local ? "Local" : address, local ? "Screenshot" : hostname);
    } else {
        n = cl_formatText(line, sizeof line,
                          "<p> %02u%02u (Not Saved) rg%06ld.png [%02u:%02u:%02u] MD5=%s %s %s\r\n",
                          t.month, t.day, (long)slot->number, t.hour, t.minute, t.second, hex,
                          address, hostname);
    }
    if (plat::fileWrite(f, line, (int32_t)n)) plat::fileFlush(f);
    plat::fileClose(f);
}

// name (relative to the module directory) replaced whole by n bytes, or left as it was.
static bool writeWhole(const char* name, const void* bytes, int32_t n) {
    char target[PATH_SIZE], temp[PATH_SIZE];
    cl_copyText(target, sizeof target, cl_modulePath(name));
    cl_formatText(temp, sizeof temp, "%s.tmp", target);
    return cl_replaceFile(temp, target, bytes, n, false);
}

static void fileNames(const ScreenshotSlot* slot, char* pngName, char* pageName) {
    const plat::LocalTime t = plat::localTimeAt(slot->captureTime);
    cl_formatText(pngName, NAME_SIZE, "%s%s%02u%02u_%03d.png", "scrnshot", "\\", t.month, t.day,
                  slot->fileNumber);
    cl_copyText(pageName, NAME_SIZE, pngName);
    memcpy(pageName + strlen(pageName) - 3, "htm", 3);
}

void cl_fileStep(HostLink* link, ScreenshotSlot* slot) {
    const bool local = !slot->request[0];
    const bool save = local || g_core.settings.ssSave > 0;
    char pngName[NAME_SIZE], pageName[NAME_SIZE];

    if (slot->filePhase == 0) {   // the number, and the log line
        slot->fileNumber = (int32_t)((uint32_t)g_screenshot.fileCounter % 1000u);
        g_screenshot.fileCounter = (int32_t)((uint32_t)g_screenshot.fileCounter + 1u);
        if (!g_core.moduleDirSettled) {   // no file is touched before the directory is known
            slot->state = SS_STATE_FINISHED;
            return;
        }
        fileNames(slot, pngName, pageName);
        if (g_core.settings.ssLog != 0 || local)
            appendLogLine(link, slot, save, plat::localTimeAt(slot->captureTime), pngName, pageName);
        if (!save) slot->state = SS_STATE_FINISHED;
        slot->filePhase = 1;
        return;
    }
    fileNames(slot, pngName, pageName);
    if (slot->filePhase == 1) {   // the page; one that cannot be written is left out
        char page[NAME_SIZE + 32];
        const size_t n = cl_formatText(page, sizeof page, "<p> <img src=%s>\r\n", pngName + 9);
        writeWhole(pageName, page, (int32_t)n);
        slot->filePhase = 2;
        return;
    }
    slot->state = SS_STATE_FINISHED;   // the PNG, the last of it
    const CaptureRecord* r = slot->capture;
    char path[PATH_SIZE];
    cl_copyText(path, sizeof path, cl_modulePath(pngName));
    if (!r || !r->canvas || !writeWhole(pngName, r->canvas, (int32_t)r->pngSize)) {
        cl_printMessage(link, "ERROR Creating Screenshot file %s", path);
        return;
    }
    char saved[PATH_SIZE + 32];
    cl_formatText(saved, sizeof saved, "Screenshot saved to %s", path);
    cl_printStraight(link, saved);
}
