// Feeds raw bytes to the reader of menu resource elements, as a menu reads them: a count, then
// per element its constructor tag, the flags word of the command and command-list items and
// the item's own data (a command tag or name, a value, a title, a view template id). A stream
// that ends early or names an unknown command must leave the item without a command, never read
// past the data. The first byte chooses the byte order and the menu's kind; the items read are
// then set up, asked for their help texts and performed as a menu does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_item.h"

namespace {

// The commands the resources may name, by tag or by name.
constexpr uint32_t kMenuFuzzTags[] = {0x7FF004, 0x7FF014, 0x7FF024};
constexpr const char* kMenuFuzzNames[] = {"One", "Two", "Three"};

void StartCommandsOnce() {
    static const bool started = [] {
        auto* list = new CCommandList;
        for (size_t k = 0; k < 3; ++k) {
            TempRef<CCommand> command(new CCommand);
            command->SetCommandTag(kMenuFuzzTags[k]);
            command->SetCommandName(CStr(kMenuFuzzNames[k]));
            list->AddCommand(command.Get());
        }
        SetApplicationCommandList(list);
        list->Release();
        return true;
    }();
    (void)started;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    StartKernelOnce();
    StartCommandsOnce();
    const uint8_t how = data[0];
    // A copy of exactly the resource's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetSex((how & 1) != 0);
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, (how & 2) != 0));
    if (how & 4) menu->AddFlags(kMenuObservingItems);
    try {
        menu->ReadElements(1, &stream, TResSpec{});
        menu->Setup(0);
        menu->Available();
        for (int32_t k = 1; k <= menu->Count(); ++k) {
            CMenuItem* item = menu->ItemObj(k);
            if (!item) continue;
            CStr help, name;
            item->HelpText(0, &help, &name);
            item->Setup(false);
            item->RemoveSysItems();
        }
        menu->Setup(0);
        for (int32_t k = 1; k <= menu->EntryCount() && k <= 16; ++k)
            menu->PerformEntry(k);
        while (menu->Count() > 0)
            menu->DeleteAt(1);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
