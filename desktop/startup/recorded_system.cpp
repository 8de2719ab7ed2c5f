// The hyperlink commands name the running system by the platform and version recorded at
// start-up: the kernel's name and its release numbers.
#include "components/commands/hyperlink_command.h"
#include "desktop/startup/init_instance.h"

#include <sys/utsname.h>

namespace {

THostSystemVersion RecordedSystem() {
    THostSystemVersion system;
    struct utsname names {};
    if (uname(&names) == 0) system.name = names.sysname;
    const TOSVersionInfo& version = SystemVersion();
    system.major = version.dwMajorVersion;
    system.minor = version.dwMinorVersion;
    return system;
}

struct TInstallRecordedSystem {
    TInstallRecordedSystem() { gRecordedSystemVersion = &RecordedSystem; }
} sInstallRecordedSystem;

} // namespace
