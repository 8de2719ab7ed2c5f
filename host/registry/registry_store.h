// One key tree of the registry in a readable file. Keys hold subkeys and typed values; key and
// value names compare ignoring case (ASCII) and keep the case they were made with. The file:
//
//   Vorlano keys 1
//   [Software\Vorlano\Preferences]
//   <name> TAB <type> TAB <data>
//
// Types are "sz", "expand_sz", "multi_sz", "dword", "qword", "binary", or "#" and a number for
// any other; text data is UTF-8 with '%', controls and DEL as "%" and two hex digits (so the
// NULs of multi_sz too); dword and qword are decimal; the rest hexadecimal bytes. Names escape
// the same way. A store is written whole to a new file that is renamed over the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace HostRegistry {

// Value types, with the numbers of the registry.
constexpr uint32_t kTypeNone = 0;
constexpr uint32_t kTypeText = 1;       // REG_SZ
constexpr uint32_t kTypeExpandText = 2; // REG_EXPAND_SZ
constexpr uint32_t kTypeBinary = 3;     // REG_BINARY
constexpr uint32_t kTypeDword = 4;      // REG_DWORD, little-endian
constexpr uint32_t kTypeMultiText = 7;  // REG_MULTI_SZ
constexpr uint32_t kTypeQword = 11;     // REG_QWORD, little-endian

// Limits of what a store holds: larger files or entries make the store damaged.
constexpr size_t kMaxStoreFileBytes = 16 * 1024 * 1024;
constexpr size_t kMaxKeyNameBytes = 255;
constexpr size_t kMaxValueNameBytes = 16383;
constexpr size_t kMaxValueBytes = 1024 * 1024;
constexpr size_t kMaxKeyDepth = 512;

struct TValue {
    uint32_t type = kTypeNone;
    std::string data; // the raw bytes (text without a final NUL)
    bool operator==(const TValue&) const = default;
};

struct TKey {
    std::string name;
    // Subkeys by their folded name (so enumeration runs in name order, ignoring case).
    std::map<std::string, std::unique_ptr<TKey>> subkeys;
    // Values in the order they were made.
    std::vector<std::pair<std::string, TValue>> values;

    TKey* Subkey(const std::string& name) const;
    TKey* AddSubkey(const std::string& name);
    bool RemoveSubkey(const std::string& name);
    const TValue* Value(const std::string& name) const;
    void SetValue(const std::string& name, const TValue& value);
    bool RemoveValue(const std::string& name);
    bool Equals(const TKey& other) const;
};

std::string FoldName(const std::string& name);
// Splits a key path at backslashes (empty parts are dropped); false when a part is too long or
// the path too deep.
bool SplitKeyPath(const std::string& path, std::vector<std::string>* parts);

// Reads store text into root; false with a short reason when it is malformed.
bool ParseStore(const std::string& text, TKey* root, std::string* reason);
std::string FormatStore(const TKey& root);

enum class TLoadResult { kLoaded, kMissing, kDamaged, kUnreadable };

// Loads the store file into root (left empty unless kLoaded). A damaged file is renamed to
// "<path>.damaged" (replacing an older one) so that the next save does not lose it for good;
// *report then says where it went and why.
TLoadResult LoadStore(const std::string& path, TKey* root, std::string* report);
// Writes the store: a new file beside it renamed over it, the folder made (0700) when missing.
// False with the error number.
bool SaveStore(const std::string& path, const TKey& root, int* error);
// Makes the folders on the way to the store (0700) as needed; false with the error number.
bool MakeStoreFolders(const std::string& path, int* error);

} // namespace HostRegistry
