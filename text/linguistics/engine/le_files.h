// The engine's file, path and small text routines. Every routine answers 0 for success and 8
// (LE_FAIL) for failure; opening answers 4 (LE_LOCKED) for a file that exists but is held by
// another open. Paths are a folder (with its own final separator, or empty) followed directly by
// a file name, at most 260 bytes with the terminating zero.
#pragma once

#include <cstdint>

constexpr int32_t LE_NO_FILE = -1;
constexpr int LE_PATH_SIZE = 260;

// Open modes of le_file_open; any other value creates (or truncates) the file.
constexpr uint16_t LE_OPEN_READ = 0;
constexpr uint16_t LE_OPEN_READ_WRITE = 2;
constexpr uint16_t LE_OPEN_APPEND = 6;
constexpr uint16_t LE_OPEN_WRITE = 7;
constexpr uint16_t LE_OPEN_EXCLUSIVE = 18;
constexpr uint16_t LE_OPEN_DENY_WRITE = 32;
constexpr uint16_t LE_OPEN_CREATE = 5;

// Counts from this size on go through the long read and write calls.
constexpr int32_t LE_LONG_TRANSFER = 65535;

int32_t le_file_open(const char* folder, const char* name, int32_t* handle, uint16_t mode);
int32_t le_file_close(int32_t handle);
// origin 0 from the start, 1 from the current position, 2 from the end.
int32_t le_file_seek(int32_t handle, int32_t offset, int32_t origin);
int32_t le_file_tell(int32_t handle, int32_t* position);
// Stores the count read (negative on error); a short read is not a failure here.
int32_t le_file_read(int32_t handle, int32_t count, void* buffer, int32_t* read);
int32_t le_file_read_long(int32_t handle, int32_t count, void* buffer, int32_t* read);
// 0 only when every byte was written.
int32_t le_file_write(int32_t handle, int32_t count, const void* buffer, int32_t* written);
// `name` (at least 7 bytes) receives a name that no file in `folder` has: the given one when it
// is free, else six digits such as "004711".
int32_t le_make_unique_name(const char* folder, char* name);
int32_t le_file_remove(const char* folder, const char* name);

int32_t le_path_join(const char* first, const char* second, char* out);
int32_t le_text_equal(const char* a, const char* b);
int32_t le_text_copy(char* out, const char* text);
// The decimal number at the start of text, wrapping at 16 or 8 bits; 0 when none.
int32_t le_parse_u16(const char* text, uint16_t* number);
int32_t le_parse_u8(const char* text, uint8_t* number);

// The generator of le_make_unique_name (minimal standard generator with a masked state).
int32_t le_random_next(int32_t* state);

// Seven scratch word buffers cut from one zeroed block.
struct LeScratchWords {
    char* words[7];
    char* block;
};
// create: allocates into *scratch and answers true (false, with *scratch empty, when memory runs
// out); otherwise frees *scratch and answers whether there was one.
bool le_scratch_words(LeScratchWords** scratch, int32_t slice, bool create);
