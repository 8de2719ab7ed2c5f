/*
 * Looks up the real user id in the password database and falls back on the environment.
 */
#include "host/kernel/user_name.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

std::string HostLoginName() {
    struct passwd entry = {};
    struct passwd* found = nullptr;
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it names no limit. The entry's strings lie in this buffer, so it
    // must outlive their use.
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}
