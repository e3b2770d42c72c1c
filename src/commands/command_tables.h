// command_tables.h - the names and help texts of the console commands and settings, in
// table order. The dispatcher and name completion both read them from here.
#pragma once

#include <stdint.h>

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
