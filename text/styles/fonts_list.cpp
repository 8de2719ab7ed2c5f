#include "text/styles/fonts_list.h"

#include "components/styles/style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "graphics/typography/font_interfaces.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/text_styles.h"

#include <vector>

TClass CFontsListsBase::sClass(kCFontsListsBaseClassTag, kCObjectClassTag, 0, nullptr);
TClass CImplicitFontsList::sClass(kCImplicitFontsListClassTag, kCFontsListsBaseClassTag, 0,
                                  nullptr);
TClass CFontsListList::sClass(kCFontsListListClassTag, kCFontsListsBaseClassTag, 0, nullptr);

namespace {

std::u16string NameOfFont(IVLUnknown* font) {
    CStr name;
    CFontDescriptor::DisplayNameOf(font, &name);
    return name.ToUTF16();
}

// The font's root interface (one reference), or null.
IVLUnknown* AcquireRootOf(CFontDescriptor* descriptor) {
    return descriptor ? descriptor->AcquireInstance(IID_IVLUnknown) : nullptr;
}

bool IsMissingFont(IVLUnknown* font) {
    TempRef<IVLUnknown> instance(font ? font->AcquireInterface(TPX::IID_IFontInstance) : nullptr);
    return instance && static_cast<TPX::IFontInstance*>(instance.Get())->MissingParts() > 0;
}

} // namespace

std::vector<CCharStyle*> SheetCharStyles(CTextStyles* sheet) {
    std::vector<CCharStyle*> styles;
    TStyleListIterator it(sheet, 0x3, kCCharStyleClassTag, -1);
    for (CStyle* s = nullptr; it.PlusPlus(&s);)
        if (auto* style = dynamic_cast<CCharStyle*>(s); style && style->Index() > 0)
            styles.push_back(style);
    return styles;
}

// ---- the common part ----

CFontsListsBase::CFontsListsBase(CTextStyles* owner_) : owner(owner_) {}

CFontsListsBase::~CFontsListsBase() {
    for (auto& [name, entry] : entries)
        if (entry.instance) entry.instance->Release();
}

void CFontsListsBase::EndChange() {
    if (suspension > 0) --suspension;
    if (suspension == 0 && pending) {
        pending = false;
        Changed();
    }
}

void CFontsListsBase::Changed() {
    if (suspension > 0) {
        pending = true;
        return;
    }
    ++notices;
}

const TFontsListEntry* CFontsListsBase::Entry(const std::u16string& name) const {
    auto it = entries.find(name);
    return it == entries.end() ? nullptr : &it->second;
}

TFontsListEntry& CFontsListsBase::EntryFor(const std::u16string& name, IVLUnknown* instance) {
    TFontsListEntry& entry = entries[name];
    if (!entry.instance && instance) {
        instance->AddRef();
        entry.instance = instance;
    }
    return entry;
}

bool CFontsListsBase::ClearBits(uint16_t flags, const std::u16string* name) {
    bool changed = false;
    for (auto& [key, entry] : entries) {
        if (name && key != *name) continue;
        changed |= (entry.bits & flags) != 0;
        entry.bits = static_cast<uint16_t>(entry.bits & ~flags);
    }
    return changed;
}

// ---- the typefaces of one chosen font ----

CImplicitFontsList::CImplicitFontsList(CTextStyles* owner_, IVLUnknown* chosen_)
    : CFontsListsBase(owner_) {
    if (!chosen_) ThrowError(kStatusMissing);
    chosen = chosen_->AcquireInterface(IID_IVLUnknown);
    if (!chosen) ThrowMissingInterface(IID_IVLUnknown);
}

CImplicitFontsList::~CImplicitFontsList() {
    if (chosen) chosen->Release();
}

void CImplicitFontsList::AddImplicitFont(IVLUnknown* instance, const std::u16string& name,
                                         CCharStyle* style) {
    uint16_t bits = 0;
    if (style) {
        if (!instance) ThrowError(kStatusMissing);
        bits = IsMissingFont(instance) ? 0 : style->MetricCheck();
    }
    EntryFor(name, instance).bits |= bits;
    Changed();
}

// ---- the chosen fonts ----

CFontsListList::CFontsListList(CTextStyles* owner_) : CFontsListsBase(owner_) {}

CFontsListList::~CFontsListList() {
    if (owner) owner->ForgetFontsListList(this);
    ClearSubLists();
}

void CFontsListList::ClearSubLists() {
    for (auto& [name, list] : subLists) {
        list->Detach();
        list->Release();
    }
    subLists.clear();
}

void CFontsListList::Detach() {
    owner = nullptr;
    for (auto& [name, list] : subLists)
        list->Detach();
}

CImplicitFontsList* CFontsListList::SubList(const std::u16string& name) const {
    auto it = subLists.find(name);
    return it == subLists.end() ? nullptr : it->second;
}

void CFontsListList::Rebuild() {
    if (!owner) return;
    for (auto& [name, entry] : entries)
        if (entry.instance) entry.instance->Release();
    entries.clear();
    ClearSubLists();
    BeginChange();
    try {
        for (CCharStyle* style : SheetCharStyles(owner)) {
            const TRCharProp* r = style->GetStyleInfo(0);
            if (!r) continue;
            AddStyleFonts(owner->FontAt(r->requestedFont), owner->FontAt(r->resolvedFont), style);
        }
    } catch (...) {
        EndChange();
        throw;
    }
    Changed();
    EndChange();
}

void CFontsListList::AddStyleFonts(CFontDescriptor* chosen, CFontDescriptor* used,
                                   CCharStyle* style) {
    TempRef<IVLUnknown> font(AcquireRootOf(chosen));
    if (!font) return;
    const std::u16string name = NameOfFont(font.Get());
    const uint16_t bits =
        style && chosen == used && !IsMissingFont(font.Get()) ? style->MetricCheck() : 0;
    EntryFor(name, font.Get()).bits |= bits;
    CImplicitFontsList* sub = SubList(name);
    if (!sub) {
        sub = new CImplicitFontsList(owner, font.Get());
        subLists[name] = sub;
    }
    if (used && !used->Unused()) {
        TempRef<IVLUnknown> face(AcquireRootOf(used));
        if (face) {
            const std::u16string faceName = NameOfFont(face.Get());
            if (faceName != name) sub->AddImplicitFont(face.Get(), faceName, style);
        }
    }
    Changed();
}

void CFontsListList::RecheckMetrics(uint16_t flags, IVLUnknown* instance, bool keep) {
    BeginChange();
    try {
        bool changed = false;
        std::u16string name;
        if (instance) name = NameOfFont(instance);
        changed |= ClearBits(flags, instance ? &name : nullptr);
        for (auto& [key, sub] : subLists)
            if (sub->ClearBits(flags, instance ? &name : nullptr)) sub->Changed();
        if (!keep && owner) {
            for (CCharStyle* style : SheetCharStyles(owner)) {
                const TRCharProp* r = style->GetStyleInfo(0);
                TempRef<IVLUnknown> used(r ? AcquireRootOf(owner->FontAt(r->resolvedFont))
                                           : nullptr);
                if (!used) continue;
                const std::u16string usedName = NameOfFont(used.Get());
                if (instance && usedName != name) continue;
                const uint16_t bits = style->MetricCheck();
                if (!bits) continue;
                TFontsListEntry& entry = EntryFor(usedName, used.Get());
                changed |= (entry.bits | bits) != entry.bits;
                entry.bits |= bits;
            }
        }
        if (changed) Changed();
    } catch (...) {
        EndChange();
        throw;
    }
    EndChange();
}
