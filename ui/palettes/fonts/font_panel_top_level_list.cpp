/*
 * Presents one or two nodes as a list whose items open into lists of font families. Calls that
 * take an index pass through IsDocumentNode, which tells the nodes apart by hasDocument, the state
 * last announced to the observers. A notice from the targeteer leads to TargetChanged, which
 * brings hasDocument up to date before it tells the observers. The open states are read from the
 * settings once, at construction, and written back by SetSubTreeExpanded; without a settings node
 * they last as long as the list.
 */
#include "ui/palettes/fonts/font_panel_top_level_list.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/collections/collection_service.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/fonts_list.h"
#include "text/styles/text_styles.h"
#include "ui/palettes/fonts/font_choices.h"

#include <cstdio>
#include <string>

TClass CFontPanelTopLevelList::sClass(kCFontPanelTopLevelListClassTag, kCObjectClassTag, 0,
                                      &CFontPanelTopLevelList::RegisterClass);

namespace {

constexpr int32_t kStatusIndexRange = static_cast<int32_t>(0x800CE018);
constexpr int32_t kStatusPropDelivered = 0x3C0A8;
constexpr uint32_t kTypeItemKind = 0x34080;
constexpr uint16_t kItemKindAnswer = 0x8000;
// These keys locate kept data: with a changed spelling the states of earlier runs would go unread
// and the defaults would stand.
constexpr const char* kKeyPalettes = "Palettes";
constexpr const char* kKeyStates = "States";
constexpr const char* kKeyDocumentExpanded = "DocumentExpanded";
constexpr const char* kKeyInstalledExpanded = "InstalledExpanded";
constexpr const char* kKeyHierachical = "is_Hierachical";

uintptr_t TargetNoticeHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CFontPanelTopLevelList*>(self)->TargetNotice(message)));
}

// Answers one reference, which the caller releases, or null when the registry or the service is
// not there.
Sorvex::IRuntimeService* AcquireRuntime() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry || !registry->IsServiceRegistered(kRuntimeServiceId)) return nullptr;
    return static_cast<Sorvex::IRuntimeService*>(
        registry->AcquireService(kRuntimeServiceId, IID_IRuntimeService));
}

// The child dictionary of the key, made when missing (one reference), or null.
Sorvex::IMutableDictionary* ChildNode(Sorvex::IMutableDictionary* parent, const std::string& key) {
    // A null parent gives a null child, so AcquireStateNode can chain its levels and test nothing
    // between them.
    if (!parent) return nullptr;
    return static_cast<Sorvex::IMutableDictionary*>(
        parent->SetNew(parent->KeyForName(key), Sorvex::kCollectionKindDictionary,
                       Sorvex::IID_IMutableDictionary, false));
}

// The settings node of the panel's state (one reference), or null without the settings.
Sorvex::IMutableDictionary* AcquireStateNode() {
    TempRef<Sorvex::IRuntimeService> runtime(AcquireRuntime());
    if (!runtime) return nullptr;
    TempRef<Sorvex::IMutableDictionary> root(static_cast<Sorvex::IMutableDictionary*>(
        runtime->AcquirePreferences(Sorvex::IID_IMutableDictionary)));
    TempRef<Sorvex::IMutableDictionary> palettes(ChildNode(root.Get(), kKeyPalettes));
    TempRef<Sorvex::IMutableDictionary> states(ChildNode(palettes.Get(), kKeyStates));
    char name[16];
    // Three letters, eight hexadecimal digits and the final zero take 12 of the 16 bytes:
    // 0x145D7D7 gives "tag0145D7D7".
    std::snprintf(name, sizeof name, "tag%08X", kFontPanelStateTag);
    return ChildNode(states.Get(), name);
}

CStr NodeText(int32_t entry) {
    CStr text;
    ResGetString(entry, kFontPanelTexts, nullptr, &text);
    return text;
}

CObject* MakeFontPanelTopLevelList() {
    return new CFontPanelTopLevelList;
}

} // namespace

void CFontPanelTopLevelList::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgChanged, &TargetNoticeHandler);
    // The application's property of the panel's list makes one through it.
    if (gConstructorList)
        RegisterMaker(kCFontPanelTopLevelListClassTag, &MakeFontPanelTopLevelList);
}

CFontPanelTopLevelList::CFontPanelTopLevelList() : CObject(nullptr) {
    hasDocument = TargetDocument() != nullptr;
    try {
        stateNode = AcquireStateNode();
    } catch (CException* e) {
        e->Release(); // without the settings the defaults stand
        stateNode = nullptr;
    }
    if (stateNode) {
        documentExpanded = stateNode->GetBoolean(stateNode->KeyForName(kKeyDocumentExpanded), true);
        installedExpanded =
            stateNode->GetBoolean(stateNode->KeyForName(kKeyInstalledExpanded), false);
    }
    gDocuSelTargeteer.AddObserver(this);
}

CFontPanelTopLevelList::~CFontPanelTopLevelList() {
    // Off the targeteer first, so that no notice reaches a list whose observers are already gone.
    gDocuSelTargeteer.RemoveObserver(this);
    observers.DeleteAll();
    if (stateNode) stateNode->Release();
}

IVLUnknown* CFontPanelTopLevelList::AcquireInterface(const TGUID& iid) {
    // Both list interfaces get the same pointer, which works because the hierarchical one extends
    // the plain one. CObject is a base as well, so the cast settles which base's pointer goes out;
    // the AddRef is the caller's reference.
    if (iid != Sorvex::IID_IListProvider && iid != Sorvex::IID_IHierachicalListProvider)
        return CObject::AcquireInterface(iid);
    AddRef();
    return static_cast<Sorvex::IHierachicalListProvider*>(this);
}

int32_t CFontPanelTopLevelList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                            bool flag) {
    if (tag != kPropFontPanelItemKind || parameter)
        return CObject::GetProperty(tag, out, parameter, flag);
    if (out) out->Set(kTypeItemKind, static_cast<uintptr_t>(kItemKindAnswer));
    return 0;
}

CMivoDocument* CFontPanelTopLevelList::TargetDocument() {
    CDocument* document = CDocument::TargetDocument();
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

int32_t CFontPanelTopLevelList::TargetNotice(TMessage* message) {
    TempRef<TValue> which(message ? message->LookupElement(kElemDirectObject) : nullptr);
    if (!which || static_cast<uint32_t>(which->payload) != kNoticeTargetChanged) return 0;
    TargetChanged();
    return 0;
}

// hasDocument changes before the observers are told, so a Count they make in answer already fits
// the notice. When a document comes, Count goes from 1 to 2 and the installed node moves from
// index 0 to 1; when it goes, the node moves back. If there was one before and is one now, it may
// be another, so node 0 is reported as changed without a comparison.
void CFontPanelTopLevelList::TargetChanged() {
    const bool now = TargetDocument() != nullptr;
    if (now != hasDocument) {
        hasDocument = now;
        if (now)
            observers.InsertBefore(0);
        else
            observers.DeleteAt(0);
    } else if (now) {
        observers.ChangeAt(0, 0);
        observers.ChangeAt(0, kFontPanelDocumentAspect);
    }
}

bool CFontPanelTopLevelList::IsDocumentNode(int32_t index) const {
    // Index 0 names either node, depending on hasDocument: with a document 0 gives true and 1
    // false, without one 0 gives false and 1 throws.
    if (index < 0 || index >= (hasDocument ? 2 : 1)) ThrowError(kStatusIndexRange);
    return hasDocument && index == 0;
}

IVLUnknown* CFontPanelTopLevelList::AcquireInfo() {
    TempRef<Sorvex::ICollectionService> collections(Sorvex::AcquireCollectionService());
    if (!collections) return nullptr;
    TempRef<Sorvex::IMutableDictionary> info(
        static_cast<Sorvex::IMutableDictionary*>(collections->CreateObject(
            Sorvex::kCollectionKindDictionary, Sorvex::IID_IMutableDictionary, 0)));
    if (!info) return nullptr;
    info->SetBoolean(info->KeyForName(kKeyHierachical), true, false);
    return info->AcquireInterface(IID_IVLUnknown);
}

TValue* CFontPanelTopLevelList::GetAt(int32_t index, TValue* out) {
    if (!out) ThrowError(kStatusMissing);
    // Called for its range check alone: the value is the list itself for either node.
    IsDocumentNode(index);
    out->Set(static_cast<IVLUnknown*>(static_cast<Sorvex::IHierachicalListProvider*>(this)));
    return out;
}

int32_t CFontPanelTopLevelList::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                                   const TValue*) {
    // Checked before the tag, so a wrong index throws even for a tag that would be refused.
    const bool document = IsDocumentNode(index);
    if (tag != kFontsListElementTitle) return kStatusPropertyRefused;
    if (!out) return kStatusPropDelivered;
    CStr text = NodeText(document ? kFontPanelTextDocument : kFontPanelTextInstalled);
    if (document) {
        CMivoDocument* target = TargetDocument();
        // hasDocument may be behind the target asked for here, so the document can be null; its
        // name is then empty.
        const std::u16string name = target ? target->DisplayName(0) : std::u16string();
        std::u16string shown = text.ToUTF16();
        const size_t at = shown.find(u"^0");
        // Replaced as UTF-16, where the mark is two code units, and only at its first place:
        // "Fonts of ^0" with a document "Flyer" would give "Fonts of Flyer".
        if (at != std::u16string::npos) shown.replace(at, 2, name);
        text = CStr(shown.c_str());
    }
    TempRef<CStr> title(new CStr(text));
    out->AddToList(title.Get(), kTypeCStr, false);
    return kStatusPropDelivered;
}

int32_t CFontPanelTopLevelList::SubTreeState(int32_t index) {
    return (IsDocumentNode(index) ? documentExpanded : installedExpanded) ? 2 : 1;
}

IVLUnknown* CFontPanelTopLevelList::AcquireSubList(int32_t index, const TGUID& iid) {
    // With a document, the installed families show those it uses marked.
    return AcquireFrontFontsList(
        IsDocumentNode(index) ? TFrontFontsList::kUsed : TFrontFontsList::kAllMarked, iid);
}

void CFontPanelTopLevelList::SetSubTreeExpanded(int32_t index, bool expanded) {
    // The member is set first and holds without a settings node too; SubTreeState answers from it,
    // not from the settings.
    const bool document = IsDocumentNode(index);
    (document ? documentExpanded : installedExpanded) = expanded;
    if (!stateNode) return;
    TempRef<Sorvex::IRuntimeService> runtime(AcquireRuntime());
    // The write stands between EditPreferences(true) and EditPreferences(false); the catch closes
    // the pair on a throw as well and passes the exception on.
    if (runtime) runtime->EditPreferences(true);
    try {
        stateNode->SetBoolean(
            stateNode->KeyForName(document ? kKeyDocumentExpanded : kKeyInstalledExpanded),
            expanded, false);
    } catch (...) {
        if (runtime) runtime->EditPreferences(false);
        throw;
    }
    if (runtime) runtime->EditPreferences(false);
}
