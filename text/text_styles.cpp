/*
 * Holds a list's character and paragraph styles, a default index for each kind, and a placeholder
 * object for each whole group. InitList fills the defaults, and RepairDefaults replaces bad ones
 * once a cluster has been read, from the inherited list or from stored sheets of the program.
 * Indexes travel with use counts: DefaultStyleIndex hands out a use, and DeleteAt takes one back
 * and normally removes the style with the last. SetDirectProperty relies on this when it moves a
 * use into a slot.
 */
#include "text/text_styles.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/kernel/storage_item.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "core/streams/item_stream.h"
#include "core/lists/use_var_list.h"
#include "storage/mivo_document.h"
#include "text/char_style.h"
#include "graphics/typography/font_interfaces.h"
#include "text/para_style.h"

TClass CTextStyles::sClass(kCTextStylesClassTag, kCStyleListClassTag, 1,
                           &CTextStyles::RegisterClass);

namespace {

constexpr uint32_t kTypeDefaultIndex = 0x45080;

CObject* MakeTextStyles(const RItem& item, TClassInstanceSize size) {
    return new CTextStyles(item, size);
}

} // namespace

void CTextStyles::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 1, sizeof(CTextStyles), &MakeTextStyles);
    gClassList->AddField(c, kFieldDefaultCharStyle, kTypeDefaultIndex, 0,
                         VL_FIELD_OFFSET(CTextStyles, defaultCharStyle));
    gClassList->AddField(c, kFieldDefaultParaStyle, kTypeDefaultIndex, 0,
                         VL_FIELD_OFFSET(CTextStyles, defaultParaStyle));
}

CTextStyles::CTextStyles(const RItem& item, TClassInstanceSize size) : CStyleList(item, size) {
    SetStyleRefType(kTypeTextStyleRef);
    BindFontCollection();
}

namespace {

// The link to the list is cut before the release: the placeholder was initialized with this list
// and must not point to it if another holder keeps the object alive.
void ReleasePlaceholder(CStyle* placeholder) {
    if (!placeholder) return;
    placeholder->ForgetList();
    placeholder->Release();
}

} // namespace

CTextStyles::CTextStyles(const CObject* owner, CActor* next, uint16_t flags, int32_t index)
    : CStyleList(owner, next, flags, index) {
    SetStyleRefType(kTypeTextStyleRef);
    AddSectionFlags(kSheetImplicitTypeFaces);
    BindFontCollection();
}

CTextStyles::~CTextStyles() {
    ReleasePlaceholder(charGroup);
    ReleasePlaceholder(paraGroup);
    if (fontCollection) fontCollection->Release();
}

CStyle* CTextStyles::StyleAt(int32_t index, uint32_t kind) {
    if (index != kCharStyleGroup && index != kParaStyleGroupIndex)
        return CStyleList::StyleAt(index, kind);
    CStyle*& placeholder = index == kCharStyleGroup ? charGroup : paraGroup;
    if (!placeholder) {
        // The placeholders belong to the run-time home: they are never stored.
        CMivoDocument* document = StyleDocument();
        placeholder = new CStyle(document ? document->RuntimeOnlyHome() : nullptr);
        placeholder->Initialize(this, index, 0, 0, 0);
    }
    return placeholder;
}

CStyle* CTextStyles::TextStyleAt(int32_t index, uint32_t classTag) {
    CStyle* style = StyleAt(index, 0);
    return style ? style : StyleAt(index, classTag);
}

// A positive index comes with one more use, which the caller gives back through DeleteAt. An unset
// default (0) is answered without one.
int32_t CTextStyles::DefaultCharStyle() {
    if (defaultCharStyle > 0) UseFreeAt(defaultCharStyle, true);
    return defaultCharStyle;
}

int32_t CTextStyles::DefaultParaStyle() {
    if (defaultParaStyle > 0) UseFreeAt(defaultParaStyle, true);
    return defaultParaStyle;
}

int32_t CTextStyles::DefaultStyleIndex(uint32_t classTag) {
    if (classTag == kCCharStyleClassTag) return DefaultCharStyle();
    if (classTag == kCParaStyleClassTag) return DefaultParaStyle();
    return 0;
}

// Reads the indexes directly and not through DefaultStyleIndex, so no use is added and the caller
// must not give one back.
CStyle* CTextStyles::DefaultSheet(uint32_t classTag) {
    const int32_t index = classTag == kCCharStyleClassTag   ? defaultCharStyle
                          : classTag == kCParaStyleClassTag ? defaultParaStyle
                                                            : 0;
    return index > 0 ? StyleAt(index, classTag) : nullptr;
}

void CTextStyles::AddToInventoryList(CList32* list) {
    if (!list) return;
    list->InsertInOrder(ComponentIndex() | kCharGroupCode);
    list->InsertInOrder(ComponentIndex() | kParaGroupCode);
}

// Gives back one use of a style. While others remain, the base class does all the work; at the
// last use, a character style stays if a cached paragraph style reads it, and a paragraph style
// takes its character style along.
void CTextStyles::DeleteAt(int32_t index) {
    CUseVarList* elements = Elements();
    if (index <= 0 || !elements || !elements->ElementValid(index)) return;
    if (elements->UseCountAt(index) > 1) return CStyleList::DeleteAt(index);
    CStyle* style = CachedStyle(index);
    if (!style) style = StyleAt(index, 0);
    // The scan looks at cached styles and loads none. Returning before the base call leaves the
    // last use in place.
    if (auto* charStyle = dynamic_cast<CCharStyle*>(style)) {
        // A paragraph style still reading it keeps it.
        for (int32_t i = 1; i <= elements->Count(); ++i)
            if (auto* para = dynamic_cast<CParaStyle*>(CachedStyle(i)))
                if (para->PeekCharStyleCache() == charStyle) return;
    }
    if (auto* para = dynamic_cast<CParaStyle*>(style)) {
        // Its character style goes with it when nothing else uses that.
        CCharStyle* charStyle = para->PeekCharStyleCache();
        const int32_t charIndex = charStyle ? charStyle->Index() : 0;
        // A temporary use keeps the character style in being while the paragraph style is deleted.
        // If the paragraph style held the only use, the count goes from 1 to 2, back to 1 when
        // that use is given up, and the DeleteAt below removes the style.
        if (charIndex > 0) UseFreeAt(charIndex, true);
        CStyleList::DeleteAt(index);
        // Must follow the paragraph style's deletion: the scan in the nested call would otherwise
        // still find it reading the character style and keep that.
        if (charIndex > 0) DeleteAt(charIndex);
        return;
    }
    CStyleList::DeleteAt(index);
}

// Replaces the style index in a slot and moves the uses with it. Until the old index is released
// near the end, each early return leaves the slot as it was and gives back any use that the
// resolved reference brought.
int32_t CTextStyles::SetDirectProperty(int16_t* slot, uint32_t tag, const TValue* value,
                                       uint16_t flags) {
    if (!slot) return kStatusStyleRefused;
    const bool charTag = tag == 0x147411A || tag == kCCharStyleClassTag;
    const bool paraTag = tag == kParaPropSheetToken || tag == kCParaStyleClassTag;
    if (!charTag && !paraTag) return kStatusStyleRefused;
    const uint32_t kind = charTag ? kCCharStyleClassTag : kCParaStyleClassTag;
    // A slot holding a style of the other kind is not this tag's to change.
    CStyle* current = *slot > 0 ? CStyleList::StyleAt(*slot, 0) : nullptr;
    // Both character tags refuse a slot with a paragraph style. Of the paragraph tags only the
    // class tag refuses a character style; kParaPropSheetToken goes on and replaces it.
    if (current && ((charTag && current->Kind() == kCParaStyleClassTag) ||
                    (tag == kCParaStyleClassTag && current->Kind() == kCCharStyleClassTag)))
        return kStatusStyleRefused;
    const int32_t index = ResolveStyleReference(value, kind);
    // The slot already holds this style with its own use, so the new use goes back. With 5 in the
    // slot and a value that resolves to 5, the answer is 0.
    if (index != 0 && index == *slot) {
        DeleteAt(index);
        return 0;
    }
    if (index > 0) {
        CStyle* style = CStyleList::StyleAt(index, 0);
        if (!style || style->Kind() != kind) {
            DeleteAt(index);
            return kStatusStyleChanged;
        }
    }
    // An empty reference clears the slot only when flag 0x1 allows it: an old 5 is then released
    // and 0 stored.
    if (index == 0 && !(flags & 0x1)) return kStatusNoStyleNamed;
    if (*slot > 0) DeleteAt(*slot);
    *slot = static_cast<int16_t>(index);
    return kStatusStyleChanged;
}

namespace {

// The style a stored sheet of the program holds first, with one use for its name.
int32_t ReadProgramSheet(CStyleList* list, int16_t resourceId) {
    RItem item(kResTypeStyleSheet, resourceId, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) ThrowError(kStatusNoStyleAtIndex);
    TItemStream stream(&item);
    return list->CreateFromStream(&stream);
}

} // namespace

// The base class goes first: the elements must have been read before the defaults can be checked
// against them.
void CTextStyles::FlattenExtra(int16_t phase, void* parameterBlock) {
    CStyleList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenClusterRead) RepairDefaults();
}

void CTextStyles::RepairDefaults() {
    if (!Elements()) return;
    for (int k = 0; k < 2; ++k) {
        int16_t& slot = k == 0 ? defaultCharStyle : defaultParaStyle;
        const uint32_t kind = k == 0 ? kCCharStyleClassTag : kCParaStyleClassTag;
        // The result is written back because the check may answer another index than the slot
        // held; 0 means that a new default is needed.
        if (const int32_t kept = ValidateDefault(slot, kind)) {
            slot = static_cast<int16_t>(kept);
            continue;
        }
        int32_t index = 0;
        if (auto* from = dynamic_cast<CTextStyles*>(InheritList())) {
            const int32_t source = k == 0 ? from->defaultCharStyle : from->defaultParaStyle;
            index = Transfer(from, source, kStyleTransferBetweenLists, kind);
            DeleteAt(index); // the name holds it
        } else {
            index = ReadProgramSheet(this, static_cast<int16_t>(kDefaultStyleSheets + k));
        }
        slot = static_cast<int16_t>(index);
        if (CStyle* style = index > 0 ? CStyleList::StyleAt(index, 0) : nullptr)
            style->SetStyleFlags(kStyleDefault | kStyleProtectedDefault, false);
        DocumentDirty(false);
    }
}

// A nonzero id names two sheets in a row: with 100, sheet 100 gives the character default and 101
// the paragraph default. With 0 the defaults come from the inherited list, and without such a list
// both stay as they are.
void CTextStyles::InitList(int16_t resourceId) {
    if (resourceId != 0) {
        for (int k = 0; k < 2; ++k) {
            const int32_t index = ReadProgramSheet(this, static_cast<int16_t>(resourceId + k));
            (k == 0 ? defaultCharStyle : defaultParaStyle) = static_cast<int16_t>(index);
        }
    } else if (auto* from = dynamic_cast<CTextStyles*>(InheritList())) {
        const int32_t chars =
            Transfer(from, from->defaultCharStyle, kStyleTransferBetweenLists, kCCharStyleClassTag);
        const int32_t paras =
            Transfer(from, from->defaultParaStyle, kStyleTransferBetweenLists, kCParaStyleClassTag);
        // The transfers' own uses go back: the names hold the styles.
        DeleteAt(chars);
        DeleteAt(paras);
        defaultCharStyle = static_cast<int16_t>(chars);
        defaultParaStyle = static_cast<int16_t>(paras);
        AddSectionFlags(kSheetDefaultsInherited);
    }
    for (int32_t index :
         {static_cast<int32_t>(defaultCharStyle), static_cast<int32_t>(defaultParaStyle)})
        if (CStyle* style = index > 0 ? CStyleList::StyleAt(index, 0) : nullptr)
            style->SetStyleFlags(kStyleDefault | kStyleProtectedDefault, false);
}

int32_t CTextStyles::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kStyleListPropClass && parameter && parameter->Type() == kTypeInsertHere) {
        out->AddToList(kTypeTag, kCStyleClassTag, false);
        return 0;
    }
    const bool group = parameter && parameter->Type() == kTypeStyleListPart;
    if (tag == kSheetPropGroupToken && !group) return kStatusStyleRefused;
    if (!group ||
        (tag != kSheetPropGroupToken && tag != kSheetPropGroupTitle && tag != kStylePropName))
        return CStyleList::GetProperty(tag, out, parameter, flag);
    const bool paragraphs = (static_cast<uint32_t>(parameter->payload) & kParaGroupBit) != 0;
    if (tag == kSheetPropGroupToken) {
        TToken token;
        auto* part = new TValue(kTypeStyleListPart, paragraphs ? kParaGroupCode : kCharGroupCode);
        try {
            token.SetToken(this, part);
        } catch (...) {
            // The part must be released on both ways out, since SetToken may throw.
            part->Release();
            throw;
        }
        part->Release();
        out->Set(&token, true);
        return 0;
    }
    CStr* title = NewResGetConstString(kCharStyleTextsList, paragraphs ? 2 : 1, nullptr);
    if (tag == kSheetPropGroupTitle) {
        if (!title) return kStatusStyleRefused;
        out->AddToList(title, kTypeCStr, false);
        title->Release();
        return 0;
    }
    // SiMalloc gives raw memory, so the fields are set to their defaults before any is filled.
    auto* icon = static_cast<TIconTitle*>(SiMalloc(sizeof(TIconTitle)));
    *icon = TIconTitle{};
    icon->icon.id = paragraphs ? kParaGroupIcon : kCharGroupIcon;
    icon->icon.domain = BaseDomain();
    icon->name = title; // the receiver owns it
    out->AddToList(kTypeIconTitle, icon, static_cast<int16_t>(sizeof(TIconTitle)), true, false);
    return 0;
}

// Bit 0x1 marks a character property and 0x2 a paragraph property; a tag that is both gives 3, one
// that is neither 0.
uint16_t CTextStyles::TextStylesInfo(uint32_t tag) {
    uint16_t info = 0;
    if (CCharStyle::IsCharProp(tag)) info |= 0x1;
    if (CParaStyle::IsParaProp(tag)) info |= 0x2;
    return info;
}
