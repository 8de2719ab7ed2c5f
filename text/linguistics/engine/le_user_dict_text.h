// The text files of user dictionaries: recognising the kind of a file, reading a plain or marked
// word list into a slot and writing a slot back, and the code-page conversion between the Mac OS
// characters of the files and the engine's Windows characters.
#pragma once

#include <cstdint>

struct LeUserDictCommand;

constexpr int LE_UD_DETECT_SIZE = 2000;
constexpr int LE_UD_CHUNK = 2000;
constexpr int LE_UD_LINE_MAX = 2177;
constexpr int LE_UD_DAMAGED_LIMIT = 20;
constexpr int LE_UD_COMPILED_MARK_AT = 414;
extern const char LE_UD_MARKED_MARK[];   // "#HEADER START"
extern const char LE_UD_COMPILED_MARK[]; // "#HEADER COMP START"

// Conversion directions.
constexpr int32_t LE_CP_TO_FILE = 0;
constexpr int32_t LE_CP_TO_ENGINE = 1;

int32_t le_user_dict_detect_kind(LeUserDictCommand* command);
int32_t le_user_dict_load_text(LeUserDictCommand* command);
int32_t le_user_dict_parse_header(const char* line, LeUserDictCommand* command);
int32_t le_user_dict_save_text(LeUserDictCommand* command);
// target holds length + 1 bytes.
int32_t le_code_page_convert(const char* source, int32_t length, char* target, int32_t direction,
                             uint8_t language);
const uint8_t* le_code_page_table(int32_t direction, uint8_t language);
void le_code_page_init();
