// command_tables.h - the names and help texts of the console commands and settings, in
// table order, which the dispatcher and name completion read; and the handler tables that
// the top layer defines, binding each name to the subsystem that owns it.
#pragma once

#include <stdint.h>

#include "ravelgarde/hostlink.h"

enum CommandId {
    CMD_CL_ENABLE, CMD_CL_DISABLE, CMD_LOAD, CMD_VER, CMD_PLIST, CMD_SS_OPTIONS, CMD_GET_SS,
    CMD_CVAR_LIST, CMD_CVAR_VAL, CMD_BIND_SRCH, CMD_CVAR_SRCH, CMD_CVAR_USER, CMD_CVAR_CHANGED,
    CMD_WRITE_CFG, CMD_REGNAME_FULL, CMD_REGNAME_PARTIAL, CMD_REGNAME_DEL, CMD_REGNAME_LIST,
    CMD_POWER, CMD_KICK,
    COMMAND_COUNT
};

enum SettingId {
    SET_MSG_PREFIX, SET_SECURITY, SET_SLEEP, SET_LOG_TO_FILE, SET_SS_LOG, SET_SS_SAVE,
    SET_REGNAME_FN, SET_REGNAME_PW, SET_LOG_USER, SET_LOG_PW, SET_LOG_ADDR, SET_LOG_PORT,
    SETTING_COUNT
};

enum SettingKind { SETTING_TEXT, SETTING_FLAG, SETTING_INT };

struct CommandDef {
    const char* name;   // as the player types it, matched in any letter case
    const char* help;   // shown by name completion
};

struct SettingDef {
    const char* name;   // as echoed and written to configuration files
    const char* help;   // shown by name completion and written after "//"
    SettingKind kind;   // text, flag or integer
    int32_t lo;         // integer: lowest value
    int32_t hi;         // integer: highest value; text: longest value in characters
    bool masked;        // text: echoed as one asterisk per character
};

extern const CommandDef kCommands[COMMAND_COUNT];
extern const SettingDef kSettings[SETTING_COUNT];

// ---- bindings, defined by the top layer ------------------------------------------------------
// What a command's handler receives from the dispatcher.
struct CommandCall {
    char* rest;       // the text after the command's token, or the empty text
    char* line;       // the whole prepared line
    int32_t length;   // bytes the caller received at line (RG_PKT forwards raw bytes)
    int32_t depth;    // configuration nesting depth, 0 for the console
};

typedef void (*CommandHandler)(HostLink* link, const CommandCall& call);
typedef void (*SettingEffect)(HostLink* link);   // runs after a handled setting line

struct RelayedCommand {
    const char* name;     // upper-case RG_ name, matched as the whole first token in any case
    CommandHandler run;
};

extern const CommandHandler kCommandHandlers[COMMAND_COUNT];   // by CommandId
extern const SettingEffect kSettingEffects[SETTING_COUNT];     // by SettingId; null: none
extern const RelayedCommand kRelayedCommands[];                // in matching order
extern const int32_t kRelayedCommandCount;
