/*
 * Builds folder paths from environment variables and the password database, reading them anew on
 * each call. Preferences and data go through BaseFolder, which falls back to ProfileFolder when
 * its variable is unset or not absolute. PasswordHomeFolder stands apart and does not look at
 * HOME.
 */
#include "host/files/user_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace HostFile {

namespace {

std::string WithoutFinalSlash(std::string folder) {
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
    // A base of "/" would otherwise give "//vorlano".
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
    // With <= a start equal to the length still gives one last, empty item, which the test below
    // drops. The default list yields /usr/local/share, then /usr/share.
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        const std::string item = list.substr(start, colon - start);
        if (!item.empty() && item[0] == '/') folders.push_back(WithoutFinalSlash(item));
        start = colon + 1;
    }
    return folders;
}

std::string PasswordHomeFolder() {
    struct passwd entry = {};
    struct passwd* found = nullptr;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no size to name, hence the fallback.
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    // A user without an entry gives result 0 with found null, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    // pw_dir may point into buffer, so it is copied into a string before buffer goes.
    return WithoutFinalSlash(found->pw_dir);
}

} // namespace HostFile
