#include "desktop/services/module_file.h"

#include "core/strings/str.h"
#include "host/files/program_folder.h"

#include <string>

HINSTANCE gActInstance = nullptr;

int32_t VHGetModuleFileName(HINSTANCE module, CStr* name) {
    if (!name) return 0;
    const std::string file = (!module || module == gActInstance) ? ProgramFile() : std::string();
    CStr utf8;
    utf8.Set(file.data(), static_cast<int32_t>(file.size()), kStrEncodingUTF8);
    const std::u16string wide = utf8.ToUTF16();
    name->Set(wide.data(), static_cast<int32_t>(wide.size() * 2), kStrEncodingUTF16);
    return static_cast<int32_t>(wide.size());
}
