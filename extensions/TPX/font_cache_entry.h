// What the font cache keeps of one installed face, as a dictionary held in memory: names as
// texts, flags, integers and the face's Unicode coverage, and the "Error" text of a face that
// could not be read (such a face is left out).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class CStr;

namespace TPX {

// Keys of a cache entry.
inline constexpr const char* kCacheFullName = "FullName";
inline constexpr const char* kCacheFamilyName = "FamilyName";
inline constexpr const char* kCacheStyleName = "StyleName";
inline constexpr const char* kCachePostScriptName = "PostScriptName";
inline constexpr const char* kCacheUniqueIdentifier = "UniqueIdentifier";
inline constexpr const char* kCacheELFFullName = "ELFFullName";
inline constexpr const char* kCacheELFStyleName = "ELFStyleName";
inline constexpr const char* kCacheLFFaceName = "LFFaceName";
inline constexpr const char* kCacheELFScript = "ELFScript";
inline constexpr const char* kCacheLFWeight = "LFWeight";
inline constexpr const char* kCacheLFPitchAndFamily = "LFPitchAndFamily";
inline constexpr const char* kCacheUnicodeCoverage = "UnicodeCoverage";
inline constexpr const char* kCacheError = "Error";
inline constexpr const char* kCacheIsBold = "IsBold";
inline constexpr const char* kCacheIsItalic = "IsItalic";
inline constexpr const char* kCacheIsOutline = "IsOutline";
inline constexpr const char* kCacheIsShadow = "IsShadow";

// The font-table names of a face in name-number order (0 full name ... 4 unique identifier).
inline constexpr const char* kCacheNameKeys[] = {kCacheFullName, kCacheFamilyName, kCacheStyleName,
                                                 kCachePostScriptName, kCacheUniqueIdentifier};
constexpr int32_t kCacheNameCount = 5;
// The number of 32-bit words of a face's Unicode coverage.
constexpr int32_t kCoverageWords = 4;

class TFontCacheEntry {
public:
    using TValue = std::variant<bool, int32_t, std::u16string, std::vector<int32_t>>;

    bool Has(const std::string& key) const { return values.count(key) != 0; }
    void Remove(const std::string& key) { values.erase(key); }
    void SetBoolean(const std::string& key, bool value) { values[key] = value; }
    void SetInteger(const std::string& key, int32_t value) { values[key] = value; }
    void SetText(const std::string& key, std::u16string value) { values[key] = std::move(value); }
    void SetIntegers(const std::string& key, std::vector<int32_t> value) {
        values[key] = std::move(value);
    }
    // Null when the key is missing or holds another kind of value.
    const bool* Boolean(const std::string& key) const { return Get<bool>(key); }
    const int32_t* Integer(const std::string& key) const { return Get<int32_t>(key); }
    const std::u16string* Text(const std::string& key) const { return Get<std::u16string>(key); }
    const std::vector<int32_t>* Integers(const std::string& key) const {
        return Get<std::vector<int32_t>>(key);
    }
    size_t Count() const { return values.size(); }
    // Every key and value, in key order.
    template <typename F>
    void ForEach(F f) const {
        for (const auto& [key, value] : values)
            f(key, value);
    }

private:
    template <typename T>
    const T* Get(const std::string& key) const {
        auto found = values.find(key);
        return found == values.end() ? nullptr : std::get_if<T>(&found->second);
    }

    std::map<std::string, TValue> values;
};

// The text under `key`; a null text removes the key.
void WriteCacheString(TFontCacheEntry* entry, const char* key, const CStr* text);
// The face's error text under "Error".
void WriteCacheError(TFontCacheEntry* entry, const std::u16string& text);

} // namespace TPX
