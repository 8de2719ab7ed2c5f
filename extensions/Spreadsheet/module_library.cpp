// The loadable spreadsheet module: the library made of the module's object files. Its entry
// points (`__QuibExtInit`, `__QuibExtTerm`) and its static registrations come with those files;
// once every module is loaded the sheet's calculation functions join the program's function
// groups, and they leave again when the module ends, while its code is still there.
#include "extensions/Spreadsheet/model/sp_function_group.h"
#include "runtime/extensions/extension_entry.h"

void ExtensionInitialize() {
    CSpFunctionGroup::Install();
}

void ExtensionTerminate() {
    CSpFunctionGroup::Uninstall();
}
