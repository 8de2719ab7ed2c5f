// Feeds raw bytes to the menu resource readers as the menu handler uses them at start-up: a
// 'Menu' layout (flags, command tag, identity, elements, among them sub-menu items and command
// items that open their own sub-menus) read into a menu bar, then an 'EMnu' extension applied to
// the menus reached from that bar. Counts beyond the data, identities that are no braced GUID,
// unknown element classes, offsets and block lengths that point anywhere must end in a refusal,
// never a read past the data or an endless descent. The first byte chooses the byte order; the
// next two give the length of the 'Menu' part, the rest is the 'EMnu'. What was read is then
// set up, shown in three milieus and deleted.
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

constexpr uint32_t kMenuResourceFuzzTags[] = {0x7FF004, 0x7FF014, 0x7FF024};

void StartMenusOnce() {
    static const bool started = [] {
        auto* list = new CCommandList;
        for (uint32_t tag : kMenuResourceFuzzTags) {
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
    if (size < 3 || size > (1u << 16)) return 0;
    StartKernelOnce();
    StartMenusOnce();
    const bool highFirst = (data[0] & 1) != 0;
    const size_t menuLength = std::min<size_t>(size - 3, static_cast<size_t>(data[1] << 8 | data[2]));
    // Copies of exactly each part's size, so that any overread is caught.
    const std::vector<uint8_t> menuBytes(data + 3, data + 3 + menuLength);
    const std::vector<uint8_t> extensionBytes(data + 3 + menuLength, data + size);
    TempRef<CMenu> bar(new CMenu(nullptr, kMenuKindBar, 0, false));
    bar->Activate(true);
    try {
        TPtrStream stream(menuBytes.data(), static_cast<int32_t>(menuBytes.size()));
        stream.SetSex(highFirst);
        bar->ReadMenu(&stream, TResSpec{}, false);
    } catch (CException* e) {
        e->Release();
    }
    try {
        TPtrStream stream(extensionBytes.data(), static_cast<int32_t>(extensionBytes.size()));
        stream.SetSex(highFirst);
        CMenuHandler::ExtendMenus(bar.Get(), &stream, TResSpec{});
    } catch (CException* e) {
        e->Release();
    }
    try {
        bar->Setup(0);
        const uint32_t empty[] = {0};
        const uint32_t some[] = {kMenuResourceFuzzTags[0], 0};
        bar->MilieuChanged(some);
        bar->MilieuChanged(empty);
        bar->NativeCount();
        while (bar->Count() > 0)
            bar->DeleteAt(1);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
