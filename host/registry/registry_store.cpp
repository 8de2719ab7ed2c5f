#include "host/registry/registry_store.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/files/file_operations.h"
#include "host/files/owned_descriptor.h"

namespace HostRegistry {

namespace {

constexpr char kHeader[] = "Vorlano keys 1";

struct TTypeName {
    uint32_t type;
    const char* name;
};
constexpr TTypeName kTypeNames[] = {
    {kTypeText, "sz"},     {kTypeExpandText, "expand_sz"}, {kTypeMultiText, "multi_sz"},
    {kTypeDword, "dword"}, {kTypeQword, "qword"},          {kTypeBinary, "binary"},
};

bool IsTextType(uint32_t type) {
    return type == kTypeText || type == kTypeExpandText || type == kTypeMultiText;
}

const char kHex[] = "0123456789abcdef";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Escape(const std::string& text, bool inKeyPath) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%' || (inKeyPath && (c == '[' || c == ']'))) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u == 0x7F) return false;
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        *out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string LittleEndian(uint64_t value, size_t bytes) {
    std::string out;
    for (size_t i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

uint64_t FromLittleEndian(const std::string& data) {
    uint64_t value = 0;
    for (size_t i = data.size(); i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

bool ParseDecimal(const std::string& text, uint64_t largest, uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (largest - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

std::string FormatData(const TValue& value, std::string* typeName) {
    for (const auto& t : kTypeNames) {
        if (t.type != value.type) continue;
        if (IsTextType(value.type)) {
            *typeName = t.name;
            return Escape(value.data, false);
        }
        if ((value.type == kTypeDword && value.data.size() == 4) ||
            (value.type == kTypeQword && value.data.size() == 8)) {
            *typeName = t.name;
            return std::to_string(FromLittleEndian(value.data));
        }
        if (value.type == kTypeBinary) *typeName = t.name;
    }
    if (typeName->empty()) {
        char number[16];
        std::snprintf(number, sizeof number, "#%u", static_cast<unsigned>(value.type));
        *typeName = number;
    }
    std::string hex;
    for (char c : value.data) {
        hex += kHex[static_cast<unsigned char>(c) >> 4];
        hex += kHex[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

bool ParseData(const std::string& typeName, const std::string& data, TValue* value) {
    value->type = UINT32_MAX;
    for (const auto& t : kTypeNames)
        if (typeName == t.name) value->type = t.type;
    if (value->type == UINT32_MAX) {
        uint64_t number;
        if (typeName.size() < 2 || typeName[0] != '#' ||
            !ParseDecimal(typeName.substr(1), UINT32_MAX, &number))
            return false;
        value->type = static_cast<uint32_t>(number);
        // A known type written as a number comes only from a value of unusual size.
    }
    if (IsTextType(value->type) && typeName[0] != '#')
        return Unescape(data, &value->data) && value->data.size() <= kMaxValueBytes;
    if ((value->type == kTypeDword || value->type == kTypeQword) && typeName[0] != '#') {
        const bool dword = value->type == kTypeDword;
        uint64_t number;
        if (!ParseDecimal(data, dword ? UINT32_MAX : UINT64_MAX, &number)) return false;
        value->data = LittleEndian(number, dword ? 4 : 8);
        return true;
    }
    if (data.size() % 2 != 0 || data.size() / 2 > kMaxValueBytes) return false;
    value->data.clear();
    for (size_t i = 0; i < data.size(); i += 2) {
        const int high = HexDigit(data[i]);
        const int low = HexDigit(data[i + 1]);
        if (high < 0 || low < 0) return false;
        value->data += static_cast<char>(high * 16 + low);
    }
    return true;
}

void FormatKey(const TKey& key, const std::string& path, std::string* out) {
    if (!path.empty() || !key.values.empty()) {
        out->append("[").append(Escape(path, true)).append("]\n");
        for (const auto& [name, value] : key.values) {
            std::string typeName;
            const std::string data = FormatData(value, &typeName);
            *out += Escape(name, false) + "\t" + typeName + "\t" + data + "\n";
        }
    }
    for (const auto& [folded, sub] : key.subkeys)
        FormatKey(*sub, path.empty() ? sub->name : path + "\\" + sub->name, out);
}

} // namespace

std::string FoldName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool SplitKeyPath(const std::string& path, std::vector<std::string>* parts) {
    parts->clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            if (end - start > kMaxKeyNameBytes || parts->size() >= kMaxKeyDepth) return false;
            parts->push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return true;
}

TKey* TKey::Subkey(const std::string& name) const {
    const auto it = subkeys.find(FoldName(name));
    return it == subkeys.end() ? nullptr : it->second.get();
}

TKey* TKey::AddSubkey(const std::string& name) {
    auto& slot = subkeys[FoldName(name)];
    if (!slot) {
        slot = std::make_unique<TKey>();
        slot->name = name;
    }
    return slot.get();
}

bool TKey::RemoveSubkey(const std::string& name) {
    return subkeys.erase(FoldName(name)) > 0;
}

const TValue* TKey::Value(const std::string& name) const {
    const std::string folded = FoldName(name);
    for (const auto& [n, v] : values)
        if (FoldName(n) == folded) return &v;
    return nullptr;
}

void TKey::SetValue(const std::string& name, const TValue& value) {
    const std::string folded = FoldName(name);
    for (auto& [n, v] : values) {
        if (FoldName(n) == folded) {
            v = value;
            return;
        }
    }
    values.emplace_back(name, value);
}

bool TKey::RemoveValue(const std::string& name) {
    const std::string folded = FoldName(name);
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (FoldName(it->first) == folded) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

bool TKey::Equals(const TKey& other) const {
    if (name != other.name || values != other.values || subkeys.size() != other.subkeys.size())
        return false;
    for (const auto& [folded, sub] : subkeys) {
        const auto it = other.subkeys.find(folded);
        if (it == other.subkeys.end() || !sub->Equals(*it->second)) return false;
    }
    return true;
}

bool ParseStore(const std::string& text, TKey* root, std::string* reason) {
    root->subkeys.clear();
    root->values.clear();
    auto fail = [&](size_t line, const char* why) {
        if (reason) *reason = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    if (text.size() > kMaxStoreFileBytes) return fail(0, "too large");
    TKey* current = root;
    size_t start = 0;
    size_t number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return fail(number + 1, "unfinished line");
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (++number == 1) {
            if (line != kHeader) return fail(number, "not a key store");
            continue;
        }
        if (line.empty()) continue;
        if (line[0] == '[') {
            std::string path;
            std::vector<std::string> parts;
            if (line.back() != ']' || line.size() < 2 ||
                !Unescape(line.substr(1, line.size() - 2), &path) || !SplitKeyPath(path, &parts))
                return fail(number, "bad key");
            current = root;
            for (const auto& part : parts)
                current = current->AddSubkey(part);
            continue;
        }
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos)
            return fail(number, "bad value");
        std::string name;
        TValue value;
        if (!Unescape(line.substr(0, tab1), &name) || name.size() > kMaxValueNameBytes ||
            !ParseData(line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1), &value))
            return fail(number, "bad value");
        if (current->Value(name)) return fail(number, "value given twice");
        current->values.emplace_back(name, value);
    }
    if (number == 0) return fail(1, "not a key store");
    return true;
}

std::string FormatStore(const TKey& root) {
    std::string out = std::string(kHeader) + "\n";
    FormatKey(root, "", &out);
    return out;
}

TLoadResult LoadStore(const std::string& path, TKey* root, std::string* report) {
    root->subkeys.clear();
    root->values.clear();
    if (report) report->clear();
    HostProcess::TOwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return errno == ENOENT ? TLoadResult::kMissing : TLoadResult::kUnreadable;
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return TLoadResult::kUnreadable;
    std::string text;
    std::string reason;
    bool complete = static_cast<uint64_t>(st.st_size) <= kMaxStoreFileBytes;
    char buffer[65536];
    while (complete) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return TLoadResult::kUnreadable;
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        complete = text.size() <= kMaxStoreFileBytes;
    }
    if (!complete)
        reason = "too large";
    else if (ParseStore(text, root, &reason))
        return TLoadResult::kLoaded;
    root->subkeys.clear();
    root->values.clear();
    const std::string aside = path + ".damaged";
    const bool moved = ::rename(path.c_str(), aside.c_str()) == 0;
    if (report)
        *report = "The key store " + path + " is damaged (" + reason + ")" +
                  (moved ? "; it was set aside as " + aside : "; it could not be set aside") +
                  " and starts empty.";
    return TLoadResult::kDamaged;
}

bool MakeStoreFolders(const std::string& path, int* error) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0700) != 0 &&
            errno != EEXIST) {
            if (error) *error = errno;
            return false;
        }
    }
    return true;
}

bool SaveStore(const std::string& path, const TKey& root, int* error) {
    if (!MakeStoreFolders(path, error)) return false;
    const std::string text = FormatStore(root);
    return HostFile::ReplaceFile(
        path, [&](int fd) { return HostFile::WriteAll(fd, text.data(), text.size()); }, error);
}

} // namespace HostRegistry
