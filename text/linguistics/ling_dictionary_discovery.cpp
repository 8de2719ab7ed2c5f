// The dictionary files of the "Dictionaries" folder: which languages each serves, the records
// the service keeps of them, and the display names the files give their languages.
#include "text/linguistics/ling_service.h"

#include "core/kernel/exception.h"
#include "host/files/program_folder.h"
#include "runtime/extensions/domain.h"
#include "text/linguistics/ling_sessions.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kDictionaryFolderName[] = "Dictionaries";
constexpr char kSpellingExtension[] = ".dict";
constexpr char kHyphenationExtension[] = ".hyph";
// The header: every dictionary file is longer than it.
constexpr std::streamoff kHeaderSize = 1024;
constexpr std::streamoff kKindAt = 384;
constexpr std::streamoff kLanguageTableAt = 800;
// A language table ends at or before this byte, holds at most this many entries, and each
// name ends within this many bytes (its NUL included).
constexpr std::streamoff kLanguageTableEnd = 950;
constexpr int kMaxTableEntries = 5;
constexpr int kMaxNameBytes = 40;
// File kinds.
constexpr uint16_t kKindSpelling = 6;
constexpr uint16_t kKindHyphenation = 7;
constexpr uint16_t kKindSupplement = 0x1004;
// The engine language of a supplementary file, and the language and dialect it serves.
constexpr uint16_t kSupplementEngineLanguage = 0x0908;
constexpr uint16_t kSupplementLanguage = 11;
constexpr uint16_t kSupplementDialect = 0x80;
// The most languages one engine code maps to.
constexpr int32_t kMaxMapped = 4;

std::string sDictionaryFolder;

// The region of the program's own domain (region 4 counts as 2); 0 without a domain.
uint16_t ProgramRegion() {
    constexpr int16_t kRegionCountedAsOther = 4;
    constexpr int16_t kRegionItCountsAs = 2;
    try {
        const CDomain* domain = CDomain::BaseDomain();
        const int16_t region = domain ? domain->RegionCode() : 0;
        return static_cast<uint16_t>(region == kRegionCountedAsOther ? kRegionItCountsAs : region);
    } catch (CException* e) {
        e->Release();
        return 0;
    }
}

struct TFileLanguage {
    uint16_t language = 0;
    uint16_t dialect = 0;
    std::string name;
};

// Reads big-endian numbers and bytes of a file; a read past the end counts as a fault.
class TDictReader {
public:
    explicit TDictReader(const std::string& path) : in(path, std::ios::binary) {
        if (!in) ThrowError(kStatusMissing);
        in.seekg(0, std::ios::end);
        size = in.tellg();
        in.seekg(0);
    }
    std::streamoff Size() const { return size; }
    void Seek(std::streamoff at) {
        in.clear();
        in.seekg(at);
    }
    std::streamoff Position() { return in.tellg(); }
    bool U16(uint16_t* out) {
        uint8_t b[2];
        if (!in.read(reinterpret_cast<char*>(b), 2)) return false;
        *out = static_cast<uint16_t>((b[0] << 8) | b[1]);
        return true;
    }
    bool Byte(uint8_t* out) {
        char c;
        if (!in.get(c)) return false;
        *out = static_cast<uint8_t>(c);
        return true;
    }

private:
    std::ifstream in;
    std::streamoff size = 0;
};

// One table entry: its language (0 at the end), dialect and name; false for a faulty entry (a
// name without its NUL within the limit, or the file's end).
bool ReadEntry(TDictReader& reader, TFileLanguage* entry) {
    if (!reader.U16(&entry->language)) return false;
    if (entry->language == 0) return true;
    if (!reader.U16(&entry->dialect)) return false;
    entry->name.clear();
    for (int i = 0; i < kMaxNameBytes; ++i) {
        uint8_t c = 0;
        if (!reader.Byte(&c)) return false;
        if (c == 0) return true;
        entry->name.push_back(static_cast<char>(c));
    }
    return false;
}

// The languages of a file's table; *declared when the table is sound.
std::vector<TFileLanguage> ReadTable(TDictReader& reader, uint16_t* region, bool* declared) {
    std::vector<TFileLanguage> languages;
    *declared = false;
    reader.Seek(kLanguageTableAt);
    uint16_t encoding = 0;
    if (!reader.U16(region) || !reader.U16(&encoding)) return languages;
    for (;;) {
        TFileLanguage entry;
        if (!ReadEntry(reader, &entry)) return languages;
        if (entry.language == 0) {
            *declared = !languages.empty();
            return languages;
        }
        if (languages.size() == kMaxTableEntries || reader.Position() > kLanguageTableEnd)
            return languages;
        languages.push_back(entry);
    }
}

// The dictionary files of the folder, each once, in the order of their names.
std::vector<std::string> DictionaryFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) return files;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        const std::string extension = path.extension().string();
        if ((extension == kSpellingExtension || extension == kHyphenationExtension) &&
            it->is_regular_file(error))
            files.push_back(path.string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::string CLingService::DictionaryFolder() {
    if (!sDictionaryFolder.empty()) return sDictionaryFolder;
    // "Dictionaries" lies beside "Resources", in the folder above the program's own.
    const fs::path resources(ProgramResourceFolder());
    return (resources.parent_path() / kDictionaryFolderName).string();
}

std::string CLingService::SetDictionaryFolder(const std::string& folder) {
    std::string before = sDictionaryFolder;
    sDictionaryFolder = folder;
    return before;
}

int32_t CLingService::MapLH2VHLanguage(int16_t engineCode, int16_t variety, uint16_t* out,
                                       int32_t capacity) {
    // The engine codes with fixed languages; those of the codes 6 and 13 depend on the variety.
    struct TRow {
        int16_t code;
        int32_t count;
        uint16_t languages[2];
    };
    static constexpr TRow kRows[] = {
        {1, 1, {2}},   {2, 1, {4}},
        {3, 1, {3}},   {5, 2, {0x4005, 0x8005}},
        {7, 1, {9}},   {8, 2, {0x800D, 0x000D}},
        {9, 1, {12}},  {10, 1, {8}},
        {11, 1, {10}}, {12, 2, {0x800E, 0x400E}},
        {14, 1, {11}}, {16, 2, {0x8007, 0x4007}},
    };
    std::array<uint16_t, kMaxMapped> row{};
    int32_t n = 0;
    int32_t needed = 0;
    if (engineCode == 6) {
        needed = 4;
        if (variety & 0x10) {
            row[n++] = 0xA006;
            row[n++] = 0x6006;
        }
        if ((variety & 0x30) != 0x10) {
            row[n++] = 0x8006;
            row[n++] = 0x4006;
        }
    } else if (engineCode == 13) {
        needed = 2;
        if (variety & 0x80) row[n++] = 0x8012;
        if (variety & 0x40) row[n++] = 0x4012;
    } else {
        for (const TRow& r : kRows)
            if (r.code == engineCode) {
                needed = n = r.count;
                std::copy(r.languages, r.languages + r.count, row.begin());
            }
        if (needed == 0) return 0;
    }
    if (!out || capacity < needed) return 0;
    std::copy(row.begin(), row.begin() + n, out);
    return n;
}

void CLingService::InitDicts() {
    TState* state = State();
    if (!state->dicts.empty()) return;
    // The program's region; files of no region or of it replace earlier ones.
    const uint16_t programRegion = ProgramRegion();
    for (const std::string& path : DictionaryFiles(DictionaryFolder())) {
        TDictReader reader(path);
        if (reader.Size() <= kHeaderSize) continue;
        reader.Seek(kKindAt);
        uint16_t kind = 0, engineLanguage = 0, variety = 0;
        if (!reader.U16(&kind) || !reader.U16(&engineLanguage) || !reader.U16(&variety)) continue;
        std::vector<TFileLanguage> languages;
        bool declared = false;
        uint16_t region = 0;
        const bool supplement =
            kind == kKindSupplement && engineLanguage == kSupplementEngineLanguage;
        if (supplement) {
            languages.push_back({kSupplementLanguage, kSupplementDialect, {}});
            declared = true;
        } else {
            languages = ReadTable(reader, &region, &declared);
            if (languages.empty()) {
                uint16_t mapped[kMaxMapped] = {};
                const int32_t n =
                    MapLH2VHLanguage(static_cast<int16_t>(engineLanguage),
                                     static_cast<int16_t>(variety), mapped, kMaxMapped);
                for (int32_t i = 0; i < n; ++i)
                    languages.push_back({mapped[i], 0, {}});
            }
        }
        for (const TFileLanguage& language : languages) {
            TLingDict* dict = FindDict(language.language);
            const bool made = dict == nullptr;
            if (made) {
                TLingDict record;
                record.language = language.language;
                record.engineLanguage = engineLanguage;
                record.dialect = language.dialect;
                state->dicts.insert(state->dicts.begin(), record);
                if (state->current >= 0) ++state->current;
                dict = &state->dicts.front();
            }
            const bool ofRegion = region == 0 || region == programRegion;
            auto take = [&](uint16_t problem, std::string* file) {
                bool replace = false;
                if (!declared && made) dict->flags |= problem;
                if (declared && !made) {
                    dict->flags &= static_cast<uint16_t>(~problem);
                    replace = true;
                }
                if (ofRegion && !made) replace = true;
                if (file->empty() || replace) *file = path;
            };
            if (supplement) {
                if (dict->supplementFile.empty()) dict->supplementFile = path;
            } else if (kind == kKindSpelling) {
                take(kDictNoSpelling, &dict->spellingFile);
            } else if (kind == kKindHyphenation) {
                take(kDictNoHyphenation, &dict->hyphenationFile);
            } else {
                dict->flags |= kDictUnknownKind;
            }
        }
    }
}

std::string CLingService::GetLanguageNameAt(const TLingDict* dict, uint16_t* encoding) {
    if (encoding) *encoding = 0;
    if (!dict || (dict->flags & kDictUnusable)) return {};
    const std::string& path = !dict->spellingFile.empty()      ? dict->spellingFile
                              : !dict->hyphenationFile.empty() ? dict->hyphenationFile
                                                               : dict->supplementFile;
    if (path.empty()) return {};
    TDictReader reader(path);
    if (reader.Size() <= kHeaderSize) return {};
    reader.Seek(kLanguageTableAt);
    uint16_t region = 0, nameEncoding = 0;
    if (!reader.U16(&region) || !reader.U16(&nameEncoding)) return {};
    for (;;) {
        TFileLanguage entry;
        const bool whole = ReadEntry(reader, &entry);
        if (entry.language == 0) return {};
        if (entry.language == dict->language) {
            if (encoding && !entry.name.empty()) *encoding = nameEncoding;
            return entry.name;
        }
        if (!whole) return {};
    }
}
