// What the font service learnt of each installed face, kept between runs so that start-up need
// not open every font file: the installed faces as the host's catalog enumerates them (accepted
// and classified as TrueType/OpenType or Type 1 and others), the cache file of one entry per
// face (an XML property list in the preferences folder), the check of the enumeration against
// it, and the restart flag that a font change during a rescan sets.
#pragma once

#include "extensions/TPX/font_cache_entry.h"
#include "host/fonts/face_record.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TStream;
class CSemaphore;

namespace TPX {

class XWinFontService;
class XWinTypeFace;

// The layout of the cache file this program writes and reads; another one is not read.
constexpr int32_t kFontCacheVersion = 3;
inline constexpr const char* kCacheVersionKey = "Version";
inline constexpr const char* kCacheTypeFacesKey = "TypeFaces";

// The string list whose string 1 names the cache file, with ^0 the program's file name.
constexpr int16_t kFontCacheNameList = 21505;
constexpr int32_t kFontCacheNameIndex = 1;

// Faces that the enumeration never lists: OEM and Macintosh character sets, vertical faces.
constexpr uint8_t kOemCharSet = 255;
constexpr uint8_t kMacCharSet = 77;
constexpr char kVerticalFacePrefix = '@';

// Face flags beyond the catalog's: any OpenType, multiple-master, the other style bits.
constexpr uint32_t kFaceOpenTypeAny = 0x60000;
constexpr uint32_t kFaceMultipleMaster = 0x80000;
constexpr uint32_t kFaceType1Any = 0x180000;
constexpr uint32_t kFaceUnderscore = 0x2;
constexpr uint32_t kFaceOutlined = 0x8;

// The style bits a record can carry.
constexpr int32_t kRecordStyleBold = 0x1;
constexpr int32_t kRecordStyleItalic = 0x2;
constexpr int32_t kRecordStyleOutline = 0x8;
constexpr int32_t kRecordStyleUnderline = 0x8000;

// The bounds within which a PostScript face's reported measures are believed.
constexpr uint32_t kSmallestPlausibleEm = 100;
constexpr uint32_t kLargestPlausibleEm = 65536;

// How a face of the enumeration is taken: its kind of typeface, list icon and style bits.
struct TFaceClass {
    int32_t kind = 0;
    int16_t icon = 0;
    int32_t styleBits = 0;
};

// 100 <= em <= 65536, em/4 <= cell <= 3 em, em/10 <= width <= 10 em (quotients rounded down).
bool MetricsArePlausible(uint32_t em, uint32_t cell, uint32_t width);
// Whether the enumeration lists the face at all.
bool IsListedFace(const HostFonts::TEnumerationFields& fields);
// The kind, icon and style bits of an accepted face.
TFaceClass ClassifyFace(const HostFonts::TEnumerationFields& fields);
// Face name "/" pitch and family "/" weight, then "/italic" for an italic face: the face's
// name in the enumeration and in the cache file.
std::string RecordKeyOf(const HostFonts::TEnumerationFields& fields);
// The atom of a record key (a string atom).
uint32_t RecordKeyAtom(const std::string& key);

// The cache file's name from its pattern and the program's file name, made a plain file name:
// separators and control characters become "_", and "." or ".." is refused (empty).
std::string FontCacheFileName(const std::u16string& pattern, const std::string& appFileName);

// One accepted face of the enumeration.
struct TEnumeratedFace {
    std::string key;
    TFaceClass faceClass;
    HostFonts::TFaceRecord record;
    // Filled by the check: the face's entry and the typeface made for a new face (counted).
    TFontCacheEntry* entry = nullptr;
    XWinTypeFace* typeFace = nullptr;
};

class TWinFontCache {
public:
    // Reads the file at `path` (none for an empty path); a missing, damaged or other-version
    // file gives an empty cache.
    explicit TWinFontCache(std::string path);
    ~TWinFontCache();
    TWinFontCache(const TWinFontCache&) = delete;
    TWinFontCache& operator=(const TWinFontCache&) = delete;

    // Reads a cache from a stream in place of what was held; false (an empty cache) when the
    // stream holds no cache of this version.
    bool Read(TStream* stream);
    // Whether the file read was a cache of this version.
    bool WasRead() const { return wasRead; }

    // The faces of the catalog, in its order, that the enumeration lists, one per record key.
    void EnumerateInstalledFonts(const std::vector<HostFonts::TFaceRecord>& faces);
    // Drops the entries of faces no longer enumerated, then gives each face its entry: a known
    // face keeps its entry (one with "Error" is dropped), a new face gets a typeface that writes
    // its names into a new entry (completed at once with `completeNow`), or is dropped when it
    // cannot be read. False when a restart was asked for meanwhile.
    bool ValidateWithCache(bool completeNow, XWinFontService* service);
    // The entry of `key`: the stored one (marked as seen in this run), else a new empty one.
    TFontCacheEntry* GetEntry(const std::string& key);
    // The entry of `key` when there is one, without marking it.
    const TFontCacheEntry* FindEntry(const std::string& key) const;
    // Writes "Error" into the entry of a face that could not be used.
    void RecordCacheError(const std::string& key, const std::u16string& text);

    std::vector<TEnumeratedFace>& Enumeration() { return enumeration; }
    // Lets go of the enumeration and what its records hold.
    void ClearEnumeration();
    size_t EntryCount() const { return entries.size(); }
    // Something new is to be written.
    void MarkChanged() { changed = true; }
    bool Changed() const { return changed; }

    // Writes the file when something changed: into a new file beside the old one, which takes
    // its place only when whole, so that a failure leaves the old cache as it was. Throws on
    // failure.
    void Save();
    const std::string& Path() const { return path; }

    // A font change during a rescan asks it to run once more.
    void RequestRestart() { restart = true; }
    bool RestartRequested() const { return restart; }
    void ClearRestart() { restart = false; }
    // A rescan works with the cache now.
    bool RescanRunning() const { return rescanRunning; }
    void SetRescanRunning(bool on) { rescanRunning = on; }

private:
    struct TStoredEntry {
        TFontCacheEntry entry;
        bool seen = false; // found in the cache during this run
    };
    void ReadFile();

    std::string path;
    CSemaphore* semaphore; // held while one record is checked
    bool wasRead = false;
    bool changed = false;
    bool restart = false;
    bool rescanRunning = false;
    std::map<std::string, TStoredEntry> entries;
    std::vector<TEnumeratedFace> enumeration;
};

} // namespace TPX
