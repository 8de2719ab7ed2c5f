// Outside language modules: libraries from the program's "Dictionaries" folder that serve some
// languages wholly (the entry point "IChu", handed the whole request block) or hyphenate one
// language by its morphology (the entry point "Morfo", handed LeMorfoRecord). The engine only
// loads them, hands them its records and reads the answers back.
#pragma once

#include "text/linguistics/engine/le_request.h"

#include <cstddef>
#include <cstdint>

struct LeSession;
struct LeWork;

// Where the request's `ext_paths` handle leads: the module library and the module's data file.
#pragma pack(push, 1)
struct LeExtPaths {
    char module_folder[LE_FOLDER_SIZE];
    char module_name[LE_NAME_SIZE];
    char data_folder[LE_FOLDER_SIZE];
    char data_name[LE_NAME_SIZE];
};

// The record of the morphology module; its offsets are the interface with the module. The two
// 32-bit handle fields cannot hold this program's pointers and stay 0.
struct LeMorfoRecord {
    int32_t command;
    int32_t result;
    char data_folder[LE_FOLDER_SIZE];
    char data_name[LE_NAME_SIZE];
    uint32_t module_flags;
    char user_folder[LE_FOLDER_SIZE];
    char user_name[LE_NAME_SIZE];
    char word[LE_WORD_BUFFER];
    uint8_t reserved_857;
    int16_t word_len;
    uint32_t found_mask[2];
    uint8_t use_user_data;
    uint8_t reserved_869;
    int16_t alt_count;
    char alternative[240];
    uint32_t char_classes;
    uint32_t work_area;
    uint32_t case_mask[2];
    uint8_t case_class;
    uint8_t reserved_1129;
    uint32_t answer_mask_hi[60];
    uint32_t answer_mask_lo[60];
    uint8_t answer_kind[60];
    uint8_t answer_count;
    uint8_t reserved_1671[20];
    uint8_t reserved_1691;
    uint8_t reserved_1692;
    uint8_t called;
    uint32_t reserved_1694;
};
#pragma pack(pop)

static_assert(sizeof(LeExtPaths) == 780);
static_assert(offsetof(LeExtPaths, data_folder) == 390);
static_assert(sizeof(LeMorfoRecord) == 1698);
static_assert(offsetof(LeMorfoRecord, module_flags) == 398);
static_assert(offsetof(LeMorfoRecord, word_len) == 858);
static_assert(offsetof(LeMorfoRecord, alternative) == 872);
static_assert(offsetof(LeMorfoRecord, case_mask) == 1120);
static_assert(offsetof(LeMorfoRecord, answer_mask_lo) == 1370);
static_assert(offsetof(LeMorfoRecord, answer_count) == 1670);
static_assert(offsetof(LeMorfoRecord, called) == 1693);

// The entry points as the modules export them (C linkage).
using LeIChuEntry = int32_t (*)(LeRequest* request, const char* text);
using LeMorfoEntry = int32_t (*)(LeMorfoRecord* record);
constexpr const char* LE_ICHU_ENTRY = "IChu";
constexpr const char* LE_MORFO_ENTRY = "Morfo";

// Paths records live outside the request block, which holds a 32-bit handle to one (0: none).
uint32_t le_ext_paths_register(const LeExtPaths* paths);
void le_ext_paths_release(uint32_t handle);
const LeExtPaths* le_ext_paths_of(const LeRequest* request);

// The folder that module libraries must lie in: "Dictionaries" of the program's folder.
const char* le_module_folder();

// Languages that "IChu" serves (0 among them, where a request names no language).
bool le_module_language(uint8_t language);
// The open of a module language: loads "IChu" and hands it the open request. 8 when the module
// is missing, lacks its entry point or refuses.
int32_t le_open_ichu(LeRequest* request, LeSession* session);
// Hands the request and text to "IChu"; frees the library after a close. 8 without a module.
int32_t le_call_ichu(LeRequest* request, const char* text);
// Starts the morphology module of the session (language 14 with a data file named).
int32_t le_start_morfo(LeRequest* request, LeSession* session);
// Stops it and frees its records and library (also after a start that failed).
void le_stop_morfo(LeRequest* request, LeSession* session);
// Asks the morphology module about `word`: 2 answered with a changed spelling, 10, or 11.
int32_t le_call_morfo(LeMorfoRecord* record, LeRequest* request, LeWork* work, const char* word);
