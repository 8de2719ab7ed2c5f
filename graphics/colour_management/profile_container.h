// The profile container: one file in the program's resource folder (extension "icms") that holds
// the built-in profiles numbered above 256. Its bytes are outside data: the head, the directory
// and every entry's name and data range are checked against the file before they are used.
//
// Layout (big-endian): byte 0 header length (8), byte 1 format version (0 or 1), bytes 2-3 the
// signed entry count, bytes 4-7 the directory's offset; the directory holds that many entries
// of kContainerEntryBytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStream;

constexpr int32_t kContainerHeadBytes = 8;
constexpr uint8_t kContainerHeadLength = 8;
constexpr uint8_t kContainerNewestVersion = 1;
constexpr int32_t kContainerEntryBytes = 288;
constexpr int32_t kContainerNameChars = 128;
// Container numbers lie strictly between these two.
constexpr int32_t kContainerNumberBelow = 256;
constexpr int32_t kContainerNumberAbove = 0x7FFF;
constexpr uint32_t kProfileContainerFileType = 0x56487072; // 'VHpr'
constexpr const char* kProfileContainerExtension = "icms";

// One directory entry.
struct TVHProfileHeader {
    uint32_t profileClass = 0;
    uint32_t dataSpace = 0;
    uint32_t unusedSignature = 0;
    std::u16string name;
    uint32_t dataOffset = 0;
    uint32_t dataLength = 0;
    int32_t number = 0;
};

struct TProfileContainerHead {
    uint8_t headerLength = 0;
    uint8_t version = 0;
    int16_t count = 0;
    uint32_t directoryOffset = 0;
};

// Reads the head; false when the stream is shorter than a head, or the header length is not 8,
// or the version is newer than this program reads.
bool ReadProfileContainerHead(TStream* stream, TProfileContainerHead* head);

// Reads the directory the head describes and answers the entries whose numbers lie strictly
// between 256 and 0x7FFF, in file order. A directory that does not lie within the file, a name
// longer than 128 characters or a profile range outside the file throws 0x8003B018.
std::vector<TVHProfileHeader> ReadProfileContainerDirectory(TStream* stream,
                                                            const TProfileContainerHead& head);

// Of the candidates' heads, the index of the one to use: the newest version, then the most
// entries; a version-0 file needs at least one entry. -1 when none qualifies.
int32_t ChooseProfileContainer(const std::vector<TProfileContainerHead>& heads);
