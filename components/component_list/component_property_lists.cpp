// A component's keyed properties in its property-list chain, its name in the component list,
// its folder, the default names of new components and the description drawn for a component
// that has nothing else to show.
#include "components/component_list/component_list.h"
#include "components/component_list/folder_comp.h"
#include "components/kernel/mivo_component.h"
#include "components/styles/draw_style_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list_value.h"
#include "core/lists/var_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/typography/style_ink_wrapper.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Value lists of a keyed property list: typed variable-size values, or values of one size.
constexpr uint16_t kPropertyVariableTyped = 0x0001;
constexpr uint16_t kPropertyFixedSize = 0x0002;
// The flattened size of a value alone.
constexpr uint16_t kFlattenValueAlone = 3;
// The texts of string list 3000: the description and its note.
constexpr int32_t kTextDescription = 47;
constexpr int32_t kTextDescriptionNote = 48;
// The style that descriptions are drawn in.
constexpr int32_t kDescriptionStyle = 15;
constexpr uint32_t kTypeIndexValue = 0x35800;
constexpr char16_t kLineEnd = 13;
// A folder's expanded state, set when a component is put into it open.
constexpr uint32_t kPropFolderExpanded = 0x10483A;
// Bringing a style over from another document's list.
constexpr int kStyleImportReason = 41;

bool DictionaryEmpty(CList* list) {
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ElementValid(i)) return false;
    return true;
}

} // namespace

// ---- the chain and the component list ----

void CMivoComponent::PropertyListChanged(const CList* list) {
    if (CComponentList* components = OwnComponentList(); components && list)
        components->NotifyChangeAt(componentIndex, list->ListKey());
}

void CMivoComponent::PropertyListGone(const CList* list) {
    PropertyListChanged(list);
    if (gApplication) gApplication->SendNotis(this);
}

// ---- keyed properties ----

void CMivoComponent::AddProperty(uint32_t listKey, uint32_t key, const TValue* value,
                                 uint16_t flags) {
    const bool typed = value && value->typeId != 0;
    auto* dict = static_cast<CUDict*>(GetPropertyList(listKey));
    if (dict) {
        CList* values = dict->IsA(kCUDictClassTag) ? dict->ValueList() : nullptr;
        if (values && values->IsA(kCFixedListClassTag) && typed) {
            auto* fixed = static_cast<CFixedList*>(values);
            if (fixed->ElementSize() == 0)
                fixed->SetNewElementSize(
                    static_cast<int16_t>(value->FlattenSize(kFlattenValueAlone)), value->typeId);
        }
    } else {
        if (!typed) return; // an untyped value makes no list
        dict = new CUDict(this, 0);
        CList* values = nullptr;
        if (flags & kPropertyVariableTyped)
            values = new CVarList(dict, 0, 0, 0, value->typeId);
        else if (flags & kPropertyFixedSize)
            values =
                new CFixedList(dict, static_cast<int16_t>(value->FlattenSize(kFlattenValueAlone)),
                               0, 0, 0, value->typeId);
        else
            values = new CVarList(dict, 0, 0, 0, kTypeFlattenedValue); // each value its own type
        dict->SetValueList(values);
        dict->SetListKey(listKey);
        AddPropertyList(dict);
    }
    if (!dict->IsA(kCUDictClassTag)) ThrowError(kStatusBadParameter);
    const int32_t index = dict->Set(key, nullptr);
    if (value) dict->VReplaceAt(index, value);
    SetClusterDirty();
}

void CMivoComponent::RemoveProperty(uint32_t listKey, uint32_t key) {
    CList* list = GetPropertyList(listKey);
    if (!list || !list->IsA(kCUDictClassTag)) return;
    auto* dict = static_cast<CUDict*>(list);
    if (const int32_t index = dict->Lookup(key)) dict->DeleteAt(index);
    if (DictionaryEmpty(dict)) RemovePropertyList(dict);
}

void CMivoComponent::ReadProperty(uint32_t listKey, uint32_t key, TValue* out) {
    CList* list = GetPropertyList(listKey);
    if (!list || !list->IsA(kCUDictClassTag)) return;
    auto* dict = static_cast<CUDict*>(list);
    if (const int32_t index = dict->Lookup(key)) dict->VGetAt(index, out);
}

void CMivoComponent::RemoveProperties(uint32_t key) {
    std::vector<CList*> emptied;
    for (CList* list = PropertyLists(); list; list = list->NextList()) {
        if (!list->IsA(kCUDictClassTag)) continue;
        auto* dict = static_cast<CUDict*>(list);
        const int32_t index = dict->Lookup(key);
        if (!index) continue;
        dict->DeleteAt(index);
        if (DictionaryEmpty(dict)) emptied.push_back(dict);
    }
    for (CList* list : emptied)
        RemovePropertyList(list);
}

// ---- name and folder ----

CStr* CMivoComponent::GetComponentName(CStr* out) {
    CComponentList* list = OwnComponentList();
    if (componentIndex == 0 || !list) return nullptr;
    return list->GetComponentName(componentIndex, out);
}

int32_t CMivoComponent::GetFolderComponentIndex() {
    CComponentList* list = OwnComponentList();
    if (!list || !(list->ComponentFlags2(componentIndex) & kCompFlags2InFolder)) return 0;
    TValue folder;
    ReadProperty(kListKeyFolders, static_cast<uint32_t>(componentIndex), &folder);
    const int16_t stored = static_cast<int16_t>(folder.payload);
    // Every index of a shorter list fits the stored entry, which then tells alone.
    if (stored > 0 || list->Count() <= INT16_MAX) return stored > 0 ? stored : 0;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        if (!list->ComponentValid(i) || list->ComponentClassAt(i) != kCFolderCompClassTag) continue;
        CObject* found = list->ComponentObjectAt(i);
        if (CObject::IsA(found, kCFolderCompClassTag) &&
            static_cast<CFolderComp*>(found)->IsMember(componentIndex))
            return i;
    }
    return 0;
}

namespace {

void Agreed(int32_t status) {
    if (status < 0) ThrowError(status);
}

// Tells a folder at once that an entry of its component list left it or came.
void TellFolder(CObject* folder, CMivoComponent* sender, int32_t kind, int32_t index) {
    if (!folder) return;
    TListChangeInfo record{nullptr, nullptr, kind, index, 0};
    TValue parameter;
    SetListChangeCopy(&parameter, &record, static_cast<int32_t>(sizeof record));
    TMessage message(kMsgListChange, sender);
    message.AddElement(kElemListChange, &parameter, true);
    folder->Message(&message);
}

} // namespace

void CMivoComponent::SetFolderComponent(int32_t folderIndex, bool open) {
    CComponentList* list = OwnComponentList();
    if (!list || componentIndex == 0) return;
    list->SuspendNotifications();
    TListChangeInfo* before = list->LastNotification();
    try {
        uint16_t flags2 = list->ComponentFlags2(componentIndex);
        CObject* oldFolder = nullptr;
        if (flags2 & kCompFlags2InFolder) {
            if (const int32_t old = GetFolderComponentIndex())
                oldFolder = list->ComponentObjectAt(old);
            if (oldFolder) Agreed(oldFolder->WantChange(0, 0, nullptr));
        }
        CObject* newFolder = nullptr;
        if (folderIndex != 0) {
            newFolder = list->ComponentObjectAt(folderIndex);
            if (newFolder) Agreed(newFolder->WantChange(0, 0, nullptr));
            // The entry holds 16 bits: a folder past them is stored as 0, found by its members.
            const int16_t stored =
                folderIndex > 0 && folderIndex <= INT16_MAX ? static_cast<int16_t>(folderIndex) : 0;
            const TValue folder(kTypeIndex16,
                                static_cast<uintptr_t>(static_cast<uint16_t>(stored)));
            AddProperty(kListKeyFolders, static_cast<uint32_t>(componentIndex), &folder,
                        kPropertyFixedSize);
            flags2 |= kCompFlags2InFolder;
        } else {
            RemoveProperty(kListKeyFolders, static_cast<uint32_t>(componentIndex));
            flags2 &= static_cast<uint16_t>(~kCompFlags2InFolder);
        }
        list->SetComponentFlags2(componentIndex, flags2);
        TellFolder(oldFolder, this, kListChangeDeleted, componentIndex);
        TellFolder(newFolder, this, kListChangeAdded, componentIndex);
        list->NotifyChangeAt(componentIndex, 0);
        if (newFolder && open) {
            const TValue expanded(kTypeBoolean, 1);
            if (newFolder->SetProperty(kPropFolderExpanded, &expanded, nullptr) ==
                kStatusChangeDone)
                list->NotifyChangeAt(folderIndex, kPropFolderExpanded);
        }
        IncDirty();
    } catch (...) {
        list->ClearNotifications(before);
        list->ResumeNotifications();
        throw;
    }
    list->ResumeNotifications();
}

// ---- the default draw style ----

int16_t CMivoComponent::DefaultDrawStyle(uint32_t property) {
    CMivoDocument* document = MivoDocument();
    if (!document) return 0;
    // The style index a property value names: its payload, or the payload of a token's part.
    const auto styleIndex = [](const TValue& value) -> int32_t {
        if (value.typeId == kTypeToken) {
            const TValue* part = static_cast<const TToken&>(value).PartCode();
            return part ? static_cast<int32_t>(part->payload) : 0;
        }
        return static_cast<int32_t>(value.payload);
    };
    TValue value;
    if (document->GetDocuPropertyOrDefault(property, &value) == 0 && !value.IsEmpty()) {
        const int32_t index = styleIndex(value);
        if (CDrawStyleList* styles = document->DrawStyleList(); styles && index > 0)
            styles->UseFreeAt(index, true);
        return static_cast<int16_t>(index);
    }
    CMivoDocument* inherited = document->InheritDocu();
    if (!inherited || inherited == document) return 0;
    TValue other;
    if (inherited->GetDocuPropertyOrDefault(property, &other) != 0 || other.IsEmpty()) return 0;
    CDrawStyleList* own = document->DrawStyleList();
    CDrawStyleList* from = inherited->DrawStyleList();
    const int32_t index = styleIndex(other);
    if (!own || !from || index <= 0) return 0;
    return static_cast<int16_t>(own->Transfer(from, index, kStyleImportReason, 0));
}

// ---- default names and descriptions ----

CStr* CMivoComponent::CreateDefaultNameFromDocuProp(uint32_t property, int16_t list, int32_t index,
                                                    CDomain* domain) {
    CMivoDocument* document = MivoDocument();
    if (!document || document->IsScrap()) return nullptr;
    auto* name = new CStr;
    try {
        ResGetString(index, list, domain, name);
        TValue counter;
        document->GetDocuPropertyOrDefault(property, &counter);
        const auto next = static_cast<int32_t>(counter.payload) + 1;
        const TValue advanced(kTypeIndexValue, static_cast<uintptr_t>(static_cast<uint32_t>(next)));
        document->SetDocuProperty(property, &advanced);
        const CStr number(std::to_string(next).c_str());
        name->ReplaceParam(&number, 0);
    } catch (...) {
        name->Release();
        throw;
    }
    return name;
}

std::vector<int32_t> DescriptionBaseLines(int32_t areaHeight, int32_t lineHeight, int32_t lines) {
    std::vector<int32_t> baseLines;
    int32_t y = areaHeight / 2 - lines * (3 * lineHeight / 4);
    for (int32_t i = 0; i < lines; ++i) {
        y += 3 * lineHeight / 2;
        baseLines.push_back(y);
    }
    return baseLines;
}

void CMivoComponent::DrawCenteredDescription(IFocus* focus, TPoint area, CStr* text) {
    if (!focus || !text) return;
    std::vector<std::u16string> lines;
    std::u16string line;
    for (const char16_t c : text->ToUTF16()) {
        if (c == kLineEnd) {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    // Without the typography service the text cannot be measured, so not placed: it is left
    // out and the view goes on.
    if (lines.empty() || !TypographyAvailable()) return;
    RStyle style = RStyle::PrintableDefStyle(kDescriptionStyle);
    TCharStyleMetric metric;
    style.CharStyleMetric(&metric);
    const std::vector<int32_t> baseLines = DescriptionBaseLines(
        area.y, metric.values[kMetricHeight], static_cast<int32_t>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const CStr lineText(lines[i].c_str());
        TPoint anchor{0, baseLines[i]};
        RShape shape(&lineText, &anchor);
        shape.SetStyle(style.Record());
        const Fixed width = shape.MeasureText(0, nullptr);
        anchor.x = (area.x - width) / 2;
        shape.SetText(&lineText, &anchor);
        focus->DrawShape(shape);
    }
}

void CMivoComponent::DrawDefaultDescription(IFocus* focus, TPoint area, int16_t list, int32_t index,
                                            CDomain* domain, bool note) {
    CStr text;
    ResGetString(kTextDescription, kCautionListComponents, nullptr, &text);
    CStr name;
    GetComponentName(&name);
    CStr kind;
    ResGetString(index, list, domain, &kind);
    CStr noteText;
    if (note) ResGetString(kTextDescriptionNote, kCautionListComponents, nullptr, &noteText);
    const CStr empty;
    text.ReplaceParam(&name, 0);
    text.ReplaceParam(&kind, 1);
    text.ReplaceParam(&noteText, 2);
    text.ReplaceParam(&empty, 3);
    text.Trim();
    DrawCenteredDescription(focus, area, &text);
}
