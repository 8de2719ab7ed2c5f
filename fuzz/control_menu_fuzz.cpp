// Feeds raw bytes to the reader of a pop-down menu's automatic pull-down as the control's menu
// uses it: the head (a 32-bit value, the order key, a count of milieu tags and the tags, the
// title as a flattened access-key string), then the elements. A count beyond the data or above
// the most a pull-down names, a title whose length points anywhere and unknown element classes
// must end in a refusal, never a read past the data. The first byte chooses the byte order.
// What was read is then set up and deleted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "desktop/mdi/menu_handler.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/menus/menu.h"

namespace {

constexpr uint32_t kControlMenuFuzzTags[] = {0x7FF104, 0x7FF114};

void StartMenusOnce() {
    static const bool started = [] {
        auto* list = new CCommandList;
        for (uint32_t tag : kControlMenuFuzzTags) {
            TempRef<CCommand> command(new CCommand);
            command->SetCommandTag(tag);
            list->AddCommand(command.Get());
        }
        SetApplicationCommandList(list);
        list->Release();
        new CMenuHandler; // the program's one handler, kept to the end
        return true;
    }();
    (void)started;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    StartKernelOnce();
    StartMenusOnce();
    const bool highFirst = (data[0] & 1) != 0;
    // A copy of exactly the data's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindSubMenu, 0, true));
    try {
        TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
        stream.SetSex(highFirst);
        menu->ReadAutoMenuItems(&stream, TResSpec{});
    } catch (CException* e) {
        e->Release();
    }
    try {
        menu->Setup(0);
        menu->IsEmpty();
        while (menu->Count() > 0)
            menu->DeleteAt(1);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
