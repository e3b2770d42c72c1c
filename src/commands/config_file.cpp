// config_file.cpp - configuration files. Loading runs a file's lines through the dispatcher
// one by one, exactly as if typed; writing puts the settings back as such lines.
//
// A loaded line: leading spaces and tabs ignored; ';', '/' or '\' first makes it a comment;
// trailing CR and LF removed; at most 2047 bytes, a longer line going on as the next one; a
// NUL byte ends the line's text. Names stay inside the module directory: a name that is
// absolute, holds a drive or a ".." part, or does not fit the path buffer is refused, and
// so is a name of one of the module's own data files or libraries. A
// written file goes to a temporary file first, which then replaces the target, so no file
// is ever left half-written.
#include "commands/config_file.h"

#include <stdarg.h>
#include <string.h>

#include "commands/command_tables.h"
#include "commands/dispatcher.h"
#include "common/text.h"
#include "core/core.h"
#include "platform/platform.h"

enum {
    LINE_MAX_BYTES = 2047,   // longest line handed to the dispatcher
    READ_CHUNK = 4096,
    MAX_LOAD_LEVEL = 4,
    MAX_LOADS_PER_RUN = 64,  // files one outermost load may open, nested ones included
    NAME_MAX = 255,          // longest file name taken from a command line
    FILE_TEXT_MAX = 2048     // room for every line a written file holds
};

static const char kDefaultName[] = "rgcl.cfg";
static const char kRemoteLogName[] = "rgcllog.cfg";
static const char kTempName[] = "rgclcfg.tmp";

// ---- reading --------------------------------------------------------------------------------
struct LineReader {
    plat::File* file;          // open for reading
    char chunk[READ_CHUNK];    // bytes read but not yet taken
    int32_t pos, end;          // unread part of chunk
};

// Next line of at most LINE_MAX_BYTES bytes, its '\n' included when it fits; false at the end.
static bool readLine(LineReader* r, char* out, int32_t* length) {
    int32_t n = 0;
    while (n < LINE_MAX_BYTES) {
        if (r->pos == r->end) {
            int32_t got = plat::fileRead(r->file, r->chunk, READ_CHUNK);
            if (got <= 0) break;
            r->pos = 0;
            r->end = got;
        }
        char c = r->chunk[r->pos++];
        out[n++] = c;
        if (c == '\n') break;
    }
    out[n] = 0;
    *length = n;
    return n > 0;
}

// Prepares one raw line and dispatches it unless it is a comment.
static void runLine(HostLink* link, char* raw, int32_t n, int32_t level) {
    raw[strnlen(raw, (size_t)n)] = 0;   // a NUL byte ends the text
    char* line = raw;
    while (*line == ' ' || *line == '\t') ++line;
    if (*line == ';' || *line == '/' || *line == '\\') return;
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n')) line[--len] = 0;
    cl_dispatchLine(link, (int32_t)len, line, level + 1);
}

// The loads of one outermost load: the nesting limit caps their depth, this caps their
// number, so that a small file of many "rg_Load" lines cannot keep the game waiting.
struct LoadRun {
    int32_t active;          // loads running, the outermost one included
    int32_t opened;          // loads begun since the outermost one began
    bool limitReported;      // the limit's message was printed in this run
};
static LoadRun s_run;

static void loadFile(HostLink* link, const char* name, int32_t level);

void cl_loadConfig(HostLink* link, const char* name, int32_t level) {
    if (level > MAX_LOAD_LEVEL) {
        cl_printMessage(link, "%s", "Error: Too Many Nested Loads");
        return;
    }
    if (s_run.active == 0) s_run = LoadRun();
    if (s_run.opened >= MAX_LOADS_PER_RUN) {
        if (!s_run.limitReported)
            cl_printMessage(link, "Error: Too Many Loads (at most %d at a time)", MAX_LOADS_PER_RUN);
        s_run.limitReported = true;
        return;
    }
    ++s_run.opened;
    ++s_run.active;
    loadFile(link, name, level);
    --s_run.active;
}

static void loadFile(HostLink* link, const char* name, int32_t level) {
    if (!name || !*name) {
        cl_printMessage(link, "%s", "No File Specified; Loading rgcl.cfg as Default Config");
        name = kDefaultName;
    }
    if (!cl_isSafeFileName(name) || cl_isModuleDataFile(name)) {
        cl_printMessage(link, "Invalid File Name: %s", name);
        return;
    }
    LineReader reader;
    reader.file = plat::fileOpen(cl_modulePath(name), plat::OPEN_READ);
    reader.pos = reader.end = 0;
    if (!reader.file) {
        cl_printMessage(link, "File Not Found: %s", name);
        return;
    }
    char line[LINE_MAX_BYTES + 1];
    int32_t n;
    while (readLine(&reader, line, &n)) runLine(link, line, n, level);
    plat::fileClose(reader.file);
}

// ---- writing --------------------------------------------------------------------------------
struct FileText {
    char bytes[FILE_TEXT_MAX];   // the whole file
    size_t length;               // bytes in use
};

static void addLine(FileText* t, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
static void addLine(FileText* t, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    t->length += cl_formatTextV(t->bytes + t->length, sizeof t->bytes - t->length, fmt, ap);
    va_end(ap);
}

// A text value as one line holds it: up to its first line break.
static const char* oneLine(const char* value, char* out, size_t cap) {
    cl_copyTextN(out, cap, value, strcspn(value, "\r\n"));
    return out;
}

static void addTextSetting(FileText* t, int32_t id, const char* value) {
    char v[256];
    addLine(t, "%s \"%s\" //%s\r\n", kSettings[id].name, oneLine(value, v, sizeof v),
            kSettings[id].help);
}

static void addNumberSetting(FileText* t, int32_t id, int32_t value) {
    addLine(t, "%s %d //%s\r\n", kSettings[id].name, value, kSettings[id].help);
}

// Writes the text to a temporary file in the module directory and moves it over the target.
// False, with the target untouched and no temporary file left, when any step fails.
// A private file (the remote-log password) is readable by its owner only.
static bool replaceFile(const char* name, const FileText& t, bool privateFile = false) {
    char temp[sizeof g_core.pathBuffer];
    cl_copyText(temp, sizeof temp, cl_modulePath(kTempName));
    char target[sizeof g_core.pathBuffer];
    cl_copyText(target, sizeof target, cl_modulePath(name));
    return cl_replaceFile(temp, target, t.bytes, (int32_t)t.length, privateFile);
}

static void writeRemoteLogFile() {
    const Settings& s = g_core.settings;
    FileText t;
    t.length = 0;
    t.bytes[0] = 0;
    addTextSetting(&t, SET_LOG_USER, s.logUser);
    addTextSetting(&t, SET_LOG_PW, s.logPw);
    addTextSetting(&t, SET_LOG_ADDR, s.logAddr);
    addLine(&t, "%s %u //%s\r\n", kSettings[SET_LOG_PORT].name, (unsigned)s.logPort,
            kSettings[SET_LOG_PORT].help);
    replaceFile(kRemoteLogName, t, true);   // skipped silently when it cannot be written
}

void cl_writeConfig(HostLink* link, const char* name) {
    if (!name) name = "";
    while (*name == ' ' || *name == '\t') ++name;
    size_t n = strlen(name);
    while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t')) --n;
    char given[NAME_MAX + 1];
    bool byDefault = n == 0;
    if (byDefault) {
        writeRemoteLogFile();
        cl_copyText(given, sizeof given, kDefaultName);
    } else {
        cl_copyTextN(given, sizeof given, name, n);
        if (n > NAME_MAX || !cl_isSafeFileName(given) || cl_isModuleDataFile(given)) {
            cl_printMessage(link, "Invalid File Name: %.*s", (int)(n < 4000 ? n : 4000), name);
            return;
        }
    }
    const Settings& s = g_core.settings;
    FileText t;
    t.length = 0;
    t.bytes[0] = 0;
    addLine(&t, "%s", ";Auto Generated by Ravelgarde Client\r\n");
    char prefix[sizeof link->messagePrefix];
    cl_copyTextN(prefix, sizeof prefix, link->messagePrefix, sizeof prefix - 1);
    addTextSetting(&t, SET_MSG_PREFIX, prefix);
    addNumberSetting(&t, SET_SLEEP, s.sleepMs);
    addNumberSetting(&t, SET_LOG_TO_FILE, s.logToFile);
    addNumberSetting(&t, SET_SS_LOG, s.ssLog);
    addNumberSetting(&t, SET_SS_SAVE, s.ssSave);
    addLine(&t, "%s %d %d %d %d %d //%s\r\n", kCommands[CMD_SS_OPTIONS].name, s.ssWidth,
            s.ssHeight, s.ssX, s.ssY, s.ssSampleRate, kCommands[CMD_SS_OPTIONS].help);
    if (byDefault)
        addLine(&t, "%s",
                "rg_load rgcllog.cfg //load remote logging settings (if rgcllog.cfg exists)\r\n");
    if (!replaceFile(given, t)) return;   // nothing replaced: no message
    cl_printMessage(link, "Config File written to %s", cl_modulePath(given));
}
