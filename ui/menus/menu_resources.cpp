// Reading menus from resources: a 'Menu' (flags, command tag, identity, elements), the element
// list also used by the menu extensions, and the automatic pull-downs of the menu bar.
#include "ui/menus/menu.h"

#include "components/commands/command.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/item_stream.h"
#include "core/strings/access_key_str.h"
#include "core/strings/str_spec.h"
#include "ui/menus/menu_handler_link.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/sub_menu_item.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The elements whose flags word precedes their data.
constexpr uint32_t kResCommandItem = 0x90842;
constexpr uint32_t kResCommandListItem = 0x96042;
constexpr uint32_t kResSeparator = 0;
// Element flags: a command that opens its own sub-menu; that sub-menu is named by the command
// (and so can be torn off).
constexpr uint16_t kElementOwnSubMenu = 0x0008;
constexpr uint16_t kElementNamesSubMenu = 0x0010;
// The requests for a command's name: by a menu, by a control's menu.
constexpr uint16_t kNameAskedByMenu = 0x11;
constexpr uint16_t kNameAskedByControlMenu = 0x41;

// The 'Menu' resources being read inside one another (one program thread at a time).
struct TReadingMenu {
    CDomain* domain;
    CWinResContainer* file;
    int16_t id;
};
std::vector<TReadingMenu> sReading;

struct TReadingGuard {
    explicit TReadingGuard(const TResSpec& spec) {
        for (const TReadingMenu& r : sReading)
            if (r.id == spec.id && r.domain == spec.domain && r.file == spec.file)
                ThrowError(kStatusBadParameter); // a menu that contains itself
        if (static_cast<int32_t>(sReading.size()) >= kDeepestMenuResource)
            ThrowError(kStatusBadParameter);
        sReading.push_back({spec.domain, spec.file, spec.id});
    }
    ~TReadingGuard() { sReading.pop_back(); }
    TReadingGuard(const TReadingGuard&) = delete;
    TReadingGuard& operator=(const TReadingGuard&) = delete;
};

RItem MenuResource(const TResSpec& spec) {
    return spec.file ? RItem(kResTypeMenuResource, spec.id, spec.file)
                     : RItem(kResTypeMenuResource, spec.id, spec.domain);
}

// The element a construction message makes (one reference), never null.
CObject* ConstructElement(uint32_t tag, CMenu* into, uint16_t elementFlags, TStream* stream) {
    if (!gConstructorList) ThrowError(kStatusMissing);
    TMessage creation(tag, into);
    const TValue me(into, kCMenuClassTag);
    const TValue flagWord(kTypeUInt16, static_cast<uintptr_t>(elementFlags));
    const TValue source(stream, kTStreamClassTag);
    creation.SetElement(kElemItemMenu, const_cast<TValue*>(&me), true);
    creation.SetElement(kElemItemFlags, const_cast<TValue*>(&flagWord), true);
    creation.SetElement(kElemItemStream, const_cast<TValue*>(&source), true);
    CObject* made = gConstructorList->Construct(&creation);
    if (!made) ThrowError(kStatusMissing);
    return made;
}

} // namespace

void CMenu::Initialize(const TResSpec& spec) {
    RItem item = MenuResource(spec);
    if (item.IsEmpty()) return;
    TReadingGuard guard(spec);
    TItemStream stream(&item);
    ReadMenu(&stream, spec, false);
}

void CMenu::ReadMenuResource(const TResSpec* spec) {
    if (!spec) ThrowError(kStatusMissing);
    RItem item = MenuResource(*spec);
    if (item.IsEmpty()) return;
    TReadingGuard guard(*spec);
    TItemStream stream(&item);
    ReadMenu(&stream, *spec, true);
}

void CMenu::ReadSubMenuResource(CSubMenuItem* item, const TResSpec& spec) {
    RItem found = MenuResource(spec);
    if (found.IsEmpty()) return;
    TReadingGuard guard(spec);
    TItemStream stream(&found);
    item->CreateSubMenu(&stream, spec);
}

void CMenu::ReadMenu(TStream* stream, const TResSpec& spec, bool append) {
    if (!stream) ThrowError(kStatusMissing);
    uint16_t menuFlags = 0;
    uint32_t tag = 0;
    char identity[kMenuIdentityLength + 1] = {};
    *stream >> menuFlags >> tag;
    stream->Read(kMenuIdentityLength, identity);
    TGUID read{};
    read = identity; // text that is no braced GUID throws 0x8003B018
    flags |= menuFlags;
    commandTag = tag;
    guid = read;
    ReadElements(append ? Count() + 1 : 1, stream, spec);
}

int32_t CMenu::ReadElements(int32_t position, TStream* stream, const TResSpec& spec) {
    if (position < 1) ThrowError(kStatusElementIndex);
    if (!stream) ThrowError(kStatusMissing);
    int16_t count = 0;
    *stream >> count;
    int32_t at = std::min<int32_t>(position, Count() + 1);
    int32_t taken = 0;
    for (int16_t k = 0; k < count; ++k) {
        uint32_t tag = 0;
        *stream >> tag;
        if (tag == kResSeparator) {
            InsertElementBefore(at++, nullptr);
            ++taken;
            continue;
        }
        uint16_t elementFlags = 0;
        const bool commandItem = tag == kResCommandItem || tag == kResCommandListItem;
        if (commandItem) {
            *stream >> elementFlags;
            // The program makes the commands its menus name when it lacks them.
            if (gMenuHandler && stream->BytesAvailable(4)) {
                uint32_t named = 0;
                *stream >> named;
                stream->SetPos(-4, 1);
                gMenuHandler->PrepareCommand(named);
            }
        }
        if (elementFlags & kElementOwnSubMenu) {
            TempRef<CMenu> sub(new CMenu(menuOwner, kMenuKindSubMenu, 0, false));
            sub->SetTextStyle(textStyle);
            TempRef<CObject> made(ConstructElement(tag, sub.Get(), elementFlags, stream));
            if (!made->IsA(kCMenuItemClassTag))
                ThrowMissingInterface(Sorvex::IID_ISorvexMenuElement);
            auto* item = static_cast<CMenuItem*>(made.Get());
            sub->InsertBefore(1, item);
            TempRef<CStr> name;
            if (CCommand* command = item->ItemCommand()) {
                CCommand::TCommandInfo info;
                info.contextFlags = contextFlag ? kNameAskedByControlMenu : kNameAskedByMenu;
                TStrSpec text;
                info.name = &text;
                if (elementFlags & kElementNamesSubMenu) sub->SetCommandTag(command->CommandTag());
                command->GetInfo(item, &info);
                name = TempRef<CStr>(new CStr);
                text.AsString(name.Get());
            }
            TempRef<CSubMenuItem> entry(new CSubMenuItem(0, 0, sub.Get(), name.Get()));
            InsertElementBefore(at++, entry.Get());
            ++taken;
            continue;
        }
        TempRef<CObject> made(ConstructElement(tag, this, elementFlags, stream));
        TempRef<Sorvex::ISorvexMenuElement> element(static_cast<Sorvex::ISorvexMenuElement*>(
            made->AcquireInterface(Sorvex::IID_ISorvexMenuElement)));
        if (!element) ThrowMissingInterface(Sorvex::IID_ISorvexMenuElement);
        // The element reads the rest of its data before it takes its place, so that one that
        // ends early is not left half-read in the menu.
        if (made->IsA(kCMenuItemClassTag))
            static_cast<CMenuItem*>(made.Get())->Initialize(stream, spec);
        // A command item whose value is refused is left out, and the menu reads on.
        if (made->IsA(kCCommandMenuItemClassTag) &&
            static_cast<CCommandMenuItem*>(made.Get())->ValueRefused()) {
            std::fprintf(stderr,
                         "vorlano: the value of item %d of menu %d is not readable; the item is "
                         "left out\n",
                         k + 1, spec.id);
            continue;
        }
        InsertElementBefore(at++, element.Get());
        ++taken;
    }
    return taken;
}

bool CMenu::ReadMenuOrAutoMenu(const TResSpec& spec) {
    if (!MenuResource(spec).IsEmpty()) {
        Initialize(spec);
        return true;
    }
    RItem item = spec.file ? RItem(kResTypeAutoMenu, spec.id, spec.file)
                           : RItem(kResTypeAutoMenu, spec.id, spec.domain);
    if (item.IsEmpty()) return false;
    TReadingGuard guard(spec);
    TItemStream stream(&item);
    ReadAutoMenuItems(&stream, spec);
    return true;
}

void CMenu::ReadAutoMenuItems(TStream* stream, const TResSpec& spec) {
    if (!stream) ThrowError(kStatusMissing);
    // The head is the pull-down's own; only its items are read into this menu.
    uint32_t unused = 0;
    *stream >> unused;
    TempRef<CAccessKeyStr> title(CSubMenuItem::ReadAutoMenuHead(stream, nullptr, nullptr));
    ReadElements(Count() + 1, stream, spec);
}

void CMenu::AddAutoMenu(TStream* stream, const TResSpec& spec) {
    if (!stream) ThrowError(kStatusMissing);
    TempRef<CSubMenuItem> item(new CSubMenuItem(this));
    item->InitializeAutoMenu(stream, spec);
    InsertInOrder(item.Get());
    item->CreateSubMenu(stream, spec);
}
