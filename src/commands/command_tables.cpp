// command_tables.cpp - the 20 commands and 12 settings with their help texts, in the order
// that name completion lists them.
#include "commands/command_tables.h"

// Supplies the names and help texts that the dispatcher, name completion and the config writer
// look up by position. The dispatcher compares the first token with each name in turn and uses the
// matching index both as CommandId and as the index into kCommandHandlers, so rows must keep the
// enum's order: rg_Ver is row 3, as CMD_VER is 3. A missing row would still compile, leaving a
// null name at the end that completion passes to strlen.
const CommandDef kCommands[COMMAND_COUNT] = {
    {"rg_cl_Enable", "- Enable Ravelgarde"},
    {"rg_cl_Disable", "- Disable Ravelgarde"},
    {"rg_Load", "[filename] - Load RG config file"},
    {"rg_Ver", "- Display current RG Client version information"},
    {"rg_Plist", "- Dispaly list of currently connected players"},
    {"rg_SsOptions", "- Set local RG screenshot options"},
    {"rg_GetSs", "- Capture local RG screenshot to a file"},
    {"rg_CvarList", "- Display list of server-required Cvar Ranges"},
    {"rg_CvarVal", "[Cvar name] - Display server-side Cvar value"},
    {"rg_BindSrch", "[text] - Display key bindings containing text"},
    {"rg_CvarSrch", "[text] - Display Cvars containing text"},
    {"rg_CvarUser", "- Display local user-created Cvars"},
    {"rg_CvarChanged", "- Display local Cvars not = default value"},
    {"rg_WriteCfg", "[filename (default=rgcl.cfg) - Save settings"},
    {"rg_RegNameFull", "[match] [password] - Add Registered Name"},
    {"rg_RegNamePartial", "[match] [password] - Add Registered Partial Name"},
    {"rg_RegNameDel", "[slot #] - Remove a Registered Name"},
    {"rg_RegNameList", "- List Registered Names"},
    {"rg_Power", "- Display Player Power Information"},
    {"rg_Kick", "[slot #] - 'Vote' to kick another player"},
};

// Rows follow SettingId, since the config writer picks name and help by that index. It writes the
// help after "//", where the dispatcher cuts the line on reload, so a help text must stay on one
// line or its remainder would run as a command. For text rows hi is a length, so 31 allows 31
// characters, while rg_Sleep's 20 and 500 bound the number itself.
const SettingDef kSettings[SETTING_COUNT] = {
    {"rg_MsgPrefix", "[RG Message Prefix (default=^5Ravelgarde Client)]", SETTING_TEXT, 0, 31, false},
    {"rg_Security", "[0=No, 1=Yes (default=1)]", SETTING_FLAG, 0, 1, false},
    {"rg_Sleep", "[# of Milliseconds (default=250)]", SETTING_INT, 20, 500, false},
    {"rg_LogToFile", "[0=No, 1=Yes (default=0)]", SETTING_FLAG, 0, 1, false},
    {"rg_SsLog", "[0=No, 1=Yes (default=1)]", SETTING_FLAG, 0, 1, false},
    {"rg_SsSave", "[0=No, 1=Yes (default=0)]", SETTING_FLAG, 0, 1, false},
    {"rg_RegNameFn", "[Filename for Registered Names]", SETTING_TEXT, 0, 255, false},
    {"rg_RegNamePw", "[Encryption Key for RegName Files]", SETTING_TEXT, 0, 31, true},
    {"rg_LogUser", "[remote_log_username]", SETTING_TEXT, 0, 31, false},
    {"rg_LogPw", "[remote_log_password]", SETTING_TEXT, 0, 31, true},
    {"rg_LogAddr", "[remote_log_address]", SETTING_TEXT, 0, 127, false},
    {"rg_LogPort", "[remote_log_port]", SETTING_INT, 1, 65535, false},
};
