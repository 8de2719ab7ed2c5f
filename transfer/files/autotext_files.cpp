// Where the quick typer's AutoText list lies: the user's file in the preference folder (its
// name is a text of the program's resources), and the localized default list that takes the
// place of a missing or unreadable one.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/program_strings.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "text/editing/quick_typer_service.h"
#include "transfer/files/file_spec.h"

namespace {

// The AutoText file's name among the generic texts.
constexpr int32_t kGenericAutoTextFileName = 53;

std::string UserAutoTextFile() {
    if (!gApplication) return {};
    try {
        TempRef<CStr> name(AcquireProgramString(kStringListGeneric, kGenericAutoTextFileName));
        if (!name || name->IsEmpty()) return {};
        TFileSpec file;
        gApplication->StdLookupAPrefFile(*name.Get(), 0, &file);
        return file.NativePath();
    } catch (CException* e) {
        e->Release(); // no preference folder: the list lives in memory only
        return {};
    }
}

std::string LocalizedAutoTextDefaults() {
    try {
        TFileSpec file;
        file.SetLocalized(CStr(u"AutoText"), CStr(u"xml"));
        return file.NativePath();
    } catch (CException* e) {
        e->Release(); // no resource folder: no defaults
        return {};
    }
}

struct TInstallAutoTextFiles {
    TInstallAutoTextFiles() {
        TQuickTyperHooks hooks;
        hooks.userFile = &UserAutoTextFile;
        hooks.defaultsFile = &LocalizedAutoTextDefaults;
        SetQuickTyperHooks(hooks);
    }
} sInstallAutoTextFiles;

} // namespace
