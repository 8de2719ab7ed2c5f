/*
 * Builds the folder paths from HOME and the XDG variables on each call, without looking whether
 * the folders exist. Relative paths are not used, and an empty answer means that no base was
 * found.
 */
#include "platform/host/user_folders.h"

#include <cstdlib>

namespace HostFile {

namespace {

std::string WithoutFinalSlash(std::string folder) {
    // The size check keeps "/" itself; "/data//" becomes "/data".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// An absolute setting, else "$HOME/<fallback>", else empty.
std::string BaseFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return WithoutFinalSlash(value);
    const std::string home = ProfileFolder();
    return home.empty() ? std::string() : WithoutFinalSlash(home + "/" + fallback);
}

} // namespace

std::string ProfileFolder() {
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? WithoutFinalSlash(home) : std::string();
}

std::string PreferencesFolder() {
    const std::string base = BaseFolder("XDG_CONFIG_HOME", ".config");
    // A base of "/" gives "/vorlano", not "//vorlano".
    return base.empty() ? base : (base == "/" ? "" : base) + "/vorlano";
}

std::string DataFolder() {
    return BaseFolder("XDG_DATA_HOME", ".local/share");
}

std::vector<std::string> SharedDataFolders() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::string list = value && *value ? value : "/usr/local/share/:/usr/share/";
    std::vector<std::string> folders;
    size_t start = 0;
    // For "/a:/b" start goes 0, 3, 6 and ends past the size of 5. Empty and relative entries are
    // dropped, so the list can come out empty.
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        const std::string item = list.substr(start, colon - start);
        if (!item.empty() && item[0] == '/') folders.push_back(WithoutFinalSlash(item));
        start = colon + 1;
    }
    return folders;
}

} // namespace HostFile
