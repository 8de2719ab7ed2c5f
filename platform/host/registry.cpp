#include "platform/host/registry.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace HostRegistry {

namespace {

constexpr char kStoreName[] = "registry";

using TStore = std::map<std::string, std::string>;

bool KeyAllowed(const std::string& key) {
    // A line that begins with '#' is a comment: no key may.
    if (key.empty() || key.size() > kMaxKeyBytes || key[0] == '#') return false;
    for (char c : key)
        if (c == '=' || c == '\n' || c == '\r' || c == '\0') return false;
    return true;
}

// Values keep backslashes and line breaks as \\ and \n, so each entry is one line.
std::string Escape(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        if (text[i] == '\\')
            *out += '\\';
        else if (text[i] == 'n')
            *out += '\n';
        else
            return false;
    }
    return true;
}

bool MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

// Reads the store; a missing file is an empty store, an unreadable or malformed one fails.
bool ReadStore(const std::string& path, TStore* store) {
    store->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kMaxStoreBytes) {
        ::close(fd);
        return false;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (text.size() + static_cast<size_t>(n) > kMaxStoreBytes) {
            ::close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ParseStore(text, store);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the store beside the old one and renames it over it.
bool WriteStore(const std::string& folder, const TStore& store) {
    std::string text;
    for (const auto& [key, value] : store)
        text += key + "=" + Escape(value) + "\n";
    if (text.size() > kMaxStoreBytes) return false;
    std::string temp = folder + "/" + kStoreName + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.c_str());
        return false;
    }
    const std::string path = folder + "/" + kStoreName;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool Change(const std::string& key, const std::string* value) {
    if (!KeyAllowed(key) || (value && value->size() > kMaxValueBytes)) return false;
    const std::string folder = SettingsFolder();
    if (folder.empty()) return false;
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(folder.substr(0, slash)))
        return false;
    if (!MakeFolder(folder)) return false;
    TStore store;
    if (!ReadStore(folder + "/" + kStoreName, &store)) return false;
    if (value)
        store[key] = *value;
    else if (store.erase(key) == 0)
        return true;
    return WriteStore(folder, store);
}

} // namespace

bool ParseStore(const std::string& text, TStore* store) {
    store->clear();
    if (text.size() > kMaxStoreBytes) return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return false;
        const std::string key = line.substr(0, equals);
        std::string value;
        if (!KeyAllowed(key) || !Unescape(line.substr(equals + 1), &value) ||
            value.size() > kMaxValueBytes)
            return false;
        (*store)[key] = value;
    }
    return true;
}

std::string SettingsFolder() {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return std::string();
        base = std::string(home) + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/vorlano";
}

bool GetValue(const std::string& key, std::string* value) {
    if (!KeyAllowed(key)) return false;
    const std::string folder = SettingsFolder();
    if (folder.empty()) return false;
    TStore store;
    if (!ReadStore(folder + "/" + kStoreName, &store)) return false;
    const auto found = store.find(key);
    if (found == store.end()) return false;
    if (value) *value = found->second;
    return true;
}

bool SetValue(const std::string& key, const std::string& value) {
    return Change(key, &value);
}

bool DeleteValue(const std::string& key) {
    return Change(key, nullptr);
}

} // namespace HostRegistry
