#include "components/styles/draw_style_list.h"

#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/streams/item_stream.h"
#include "core/strings/named_reference.h"
#include "core/strings/str.h"
#include "core/kernel/type_registry.h"
#include "core/lists/use_var_list.h"
#include "graphics/shapes/shape.h"
#include "storage/mivo_document.h"

#include <cstring>

namespace {

// Reads the program's sheet into the list; answers the first index made (the others follow).
int32_t ReadSheet(CStyleList* list, int16_t resourceId) {
    RItem item(kResTypeDrawStyleSheet, resourceId, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) ThrowError(kStatusNoStyleAtIndex);
    TItemStream stream(&item);
    return list->CreateFromStream(&stream);
}

// The n-th style of the kind read from a sheet whose first style is `first`, else 0.
int16_t SheetStyle(CStyleList* list, int32_t first, int n, uint32_t kind) {
    if (first <= 0) return 0;
    CStyle* style = list->CStyleList::StyleAt(first + n, 0);
    return style && style->Kind() == kind ? static_cast<int16_t>(first + n) : 0;
}

} // namespace

TClass CDrawStyleList::sClass(kCDrawStyleListClassTag, kCStyleListClassTag, 1,
                              &CDrawStyleList::RegisterClass);

namespace {

CObject* MakeStoredDrawStyleList(const RItem& item, TClassInstanceSize size) {
    return new CDrawStyleList(item, size);
}

// Standard indexes are stored as 16-bit integers.
constexpr uint32_t kTypeStandardIndex = 0x45080;

} // namespace

void CDrawStyleList::RegisterClass() {
    CFillStyle::RegisterClass();
    CLineStyle::RegisterClass();
    const int32_t c =
        gClassList->RegisterClass(&sClass, 1, sizeof(CDrawStyleList), &MakeStoredDrawStyleList);
    const struct {
        uint32_t field;
        TStandardDrawStyle which;
    } fields[] = {{kFieldDrawStandardFill1, kStdFill1},
                  {kFieldDrawStandardFill2, kStdFill2},
                  {kFieldDrawStandardFill3, kStdFill3},
                  {kFieldDrawStandardLine1, kStdLine1},
                  {kFieldDrawStandardLine2, kStdLine2}};
    for (const auto& f : fields)
        gClassList->AddField(c, f.field, kTypeStandardIndex, 0,
                             static_cast<int16_t>(VL_FIELD_OFFSET(CDrawStyleList, standard) +
                                                  f.which * static_cast<int>(sizeof(int16_t))));
}

CDrawStyleList::CDrawStyleList(const CObject* owner, CMivoDocument* d)
    : CStyleList(owner, nullptr, kDrawStyleListFlags, 0), document(d) {
    SetStyleRefType(kTypeDrawStyleIndex);
    SetStyleDocument(d);
    if (d) d->SetDrawStyleList(this);
}

CDrawStyleList::CDrawStyleList(const RItem& item, TClassInstanceSize size)
    : CStyleList(item, size), document(nullptr) {
    SetStyleRefType(kTypeDrawStyleIndex);
}

CDrawStyleList::~CDrawStyleList() {
    for (CStyle* root : {fillRoot, lineRoot})
        if (root) {
            root->ForgetList();
            root->Release();
        }
    if (document && document->DrawStyleList() == this) document->SetDrawStyleList(nullptr);
}

void CDrawStyleList::AttachToDocument(CMivoDocument* d) {
    if (document && document != d && document->DrawStyleList() == this)
        document->SetDrawStyleList(nullptr);
    document = d;
    SetStyleDocument(d);
    if (d) d->SetDrawStyleList(this);
}

CDrawStyle* CDrawStyleList::DrawStyleAt(int32_t index) {
    if (index < 1) return nullptr;
    return dynamic_cast<CDrawStyle*>(StyleAt(index, 0));
}

CFillStyle* CDrawStyleList::FillStyleAt(int32_t index) {
    return dynamic_cast<CFillStyle*>(DrawStyleAt(index));
}

CLineStyle* CDrawStyleList::LineStyleAt(int32_t index) {
    return dynamic_cast<CLineStyle*>(DrawStyleAt(index));
}

void CDrawStyleList::Draw(int16_t index, RShape& shape, int16_t mode, IFocus* focus) {
    if (CDrawStyle* style = DrawStyleAt(index)) style->Draw(shape, mode, focus);
}

bool CDrawStyleList::GetInk(int16_t index, RInk* out) {
    CDrawStyle* style = DrawStyleAt(index);
    return style && style->GetInk(out);
}

bool CDrawStyleList::IsTransparent(int16_t index) {
    CDrawStyle* style = DrawStyleAt(index);
    return !style || style->IsTransparent();
}

CStyle* CDrawStyleList::Root(int16_t index) {
    CStyle*& root = index == kFillRootIndex ? fillRoot : lineRoot;
    if (!root) {
        CMivoDocument* home = StyleDocument();
        CObject* runtimeHome = home ? home->RuntimeOnlyHome() : nullptr;
        root = new CStyle(runtimeHome ? runtimeHome : home);
        root->Initialize(this, index, 0, 0, 0);
    }
    return root;
}

CStyle* CDrawStyleList::StyleAt(int32_t index, uint32_t kind) {
    if (index == kFillRootIndex || index == kLineRootIndex)
        return Root(static_cast<int16_t>(index));
    return CStyleList::StyleAt(index, kind);
}

CStyleList* CDrawStyleList::InheritList() {
    CMivoDocument* mine = StyleDocument();
    CMivoDocument* from = mine ? mine->InheritDocu() : nullptr;
    if (!from || from == mine) return nullptr;
    CDrawStyleList* list = from->DrawStyleList();
    return list == this ? nullptr : list;
}

uint16_t CDrawStyleList::DrawStylesInfo(uint32_t tag) {
    // Fill properties count for lines too: a line paints with a fill style.
    if (TStyleClass::PropKnown(kCFillStyleClassTag, tag, false) || tag == 0x145C89A ||
        tag == 0x147F86A)
        return kDrawInfoFill | kDrawInfoLine;
    if (TStyleClass::PropKnown(kCLineStyleClassTag, tag, false)) return kDrawInfoLine;
    return 0;
}

namespace {

int32_t AnswerNoStyle(TValue* out) {
    if (out) out->AddToList(kTypeDrawStyleIndex, 0, false);
    return 0;
}

} // namespace

int32_t CDrawStyleList::GetFillStyleProp(int16_t index, uint32_t tag, TValue* out, bool flag) {
    if (index != 0) {
        CStyle* style = StyleAt(index, kCFillStyleClassTag);
        const int32_t status = style ? style->GetStyleProp(tag, out, flag) : kStatusStyleRefused;
        if (status != kStatusStyleRefused) return status;
    } else if (tag == kFillPropSelf || tag == kFillPropNamed) {
        return AnswerNoStyle(out);
    }
    return kStatusStyleRefused;
}

int32_t CDrawStyleList::GetLineStyleProp(int16_t index, uint32_t tag, TValue* out, bool flag) {
    if (index != 0) {
        CStyle* style = StyleAt(index, kCLineStyleClassTag);
        const int32_t status = style ? style->GetStyleProp(tag, out, flag) : kStatusStyleRefused;
        if (status != kStatusStyleRefused) return status;
    } else if (tag == kLinePropSelf || tag == kLinePropNamed) {
        return AnswerNoStyle(out);
    }
    return kStatusStyleRefused;
}

void CDrawStyleList::InitList(int16_t resourceId) {
    if (resourceId != 0) {
        const int32_t fills = ReadSheet(this, resourceId);
        for (int k = 0; k < 3; ++k)
            standard[kStdFill1 + k] = SheetStyle(this, fills, k, kCFillStyleClassTag);
        const int32_t lines = ReadSheet(this, static_cast<int16_t>(resourceId + 1));
        for (int k = 0; k < 2; ++k)
            standard[kStdLine1 + k] = SheetStyle(this, lines, k, kCLineStyleClassTag);
        // A sheet line without a fill of its own paints with the second standard fill, as a
        // new line on the root does; its entry holds one use of that fill.
        const int16_t lineFill = standard[kStdFill2];
        for (int k = kStdLine1; k <= kStdLine2 && lineFill > 0; ++k) {
            CLineStyle* line = LineStyleAt(standard[k]);
            if (!line) continue;
            TStyleOwnData own(line);
            int32_t size = 0;
            if (!own.Get() || own.Get()->Find(kLinePropFill, &size, nullptr, false)) continue;
            own.Get()->SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &lineFill, sizeof lineFill);
            UseFreeAt(lineFill, true);
            line->Invalidate(kLinePropFill, 0);
        }
    } else if (auto* from = dynamic_cast<CDrawStyleList*>(InheritList())) {
        for (int k = 0; k < kStdDrawStyleCount; ++k) {
            const uint32_t kind = k < kStdLine1 ? kCFillStyleClassTag : kCLineStyleClassTag;
            const int32_t index = from->standard[k] > 0 ? Transfer(from, from->standard[k],
                                                                   kStyleTransferBetweenLists, kind)
                                                        : 0;
            // The standard indexes hold no use: the transfer's goes back at once.
            if (index > 0) DeleteAt(index);
            standard[k] = static_cast<int16_t>(index);
        }
        AddSectionFlags(kDrawStylesInherited);
    }
    for (int k = 0; k < kStdDrawStyleCount; ++k) {
        CStyle* style = standard[k] > 0 ? CStyleList::StyleAt(standard[k], 0) : nullptr;
        if (!style) continue;
        const bool first = k == kStdFill1 || k == kStdLine1;
        style->SetStyleFlags(first ? kDrawStandardFirstFlags : kDrawStandardOtherFlags, false);
    }
}

namespace {

// Moves the holder's use from *index to `chosen` (which holds one use for it already).
int32_t ChooseStyle(CStyleList* list, int16_t* index, int32_t chosen) {
    if (*index != 0) list->DeleteAt(*index);
    if (chosen == *index) return 0;
    *index = static_cast<int16_t>(chosen);
    return kStatusStyleChanged;
}

} // namespace

int32_t CDrawStyleList::SetFillStyleProp(int16_t* index, uint32_t tag, const TValue* value,
                                         uint16_t flags) {
    if (!index || !(DrawStylesInfo(tag) & kDrawInfoFill)) return kStatusStyleRefused;
    if (tag == kFillPropSelf || tag == kFillPropNamed) {
        const int32_t chosen = ResolveStyleReference(value, kCFillStyleClassTag);
        if (chosen == 0 && !(flags & kChooseNoStyle)) return kStatusNoStyleChosen;
        return ChooseStyle(this, index, chosen);
    }
    if (tag == kFillPropKind && *index != 0 && FillStyleAt(*index)) {
        if (!value) return kStatusStyleRefused;
        TValue single;
        single.Set(const_cast<TValue*>(value), true);
        single.ConvertToSingle();
        return ConvertStyle(*index, single.GetTag());
    }
    return SetDirectStyleProp(index, kCFillStyleClassTag, tag, value, flags);
}

int32_t CDrawStyleList::SetLineStyleProp(int16_t* index, uint32_t tag, const TValue* value,
                                         uint16_t flags) {
    if (!index || !(DrawStylesInfo(tag) & kDrawInfoLine)) return kStatusStyleRefused;
    if (tag == kLinePropSelf || tag == kLinePropNamed) {
        const int32_t chosen = ResolveStyleReference(value, kCLineStyleClassTag);
        if (chosen == 0 && !(flags & kChooseNoStyle)) return kStatusNoStyleChosen;
        return ChooseStyle(this, index, chosen);
    }
    return SetDirectStyleProp(index, kCLineStyleClassTag, tag, value, flags);
}

// ---- draw-style index values ----

CDrawStyleList* DrawStyleListOf(CObject* object) {
    if (!object) return nullptr;
    CDocument* home = object->IsA(kCDocumentClassTag) ? static_cast<CDocument*>(object)
                                                      : object->SearchDocument();
    // The document class itself: a value held by a module has no draw styles.
    if (!home || !home->IsA(kCMivoDocumentClassTag)) return nullptr;
    return static_cast<CMivoDocument*>(home)->DrawStyleList();
}

namespace {

// The list a value names, seen from the context's document: the chain's n-th list.
CDrawStyleList* IndexedList(CObject* context, uint32_t value) {
    CDrawStyleList* list = DrawStyleListOf(context);
    if (!list) return nullptr;
    return dynamic_cast<CDrawStyleList*>(
        list->ChainList(static_cast<int>(value >> kStyleChainShift)));
}

int32_t IndexOfValue(uint32_t value) {
    return static_cast<int32_t>(value & kStyleIndexMask);
}

// The name of the style a value names in the context's document, a new string; null when it
// names none or an unnamed style.
CStr* IndexedStyleName(CObject* context, uint32_t value) {
    CDrawStyleList* list = IndexedList(context, value);
    CStyle* style = list ? list->StyleAt(IndexOfValue(value), 0) : nullptr;
    return style ? style->Name(nullptr) : nullptr;
}

int16_t StoredIndex(const TCloneFlattenedBlock* b, uint8_t** at) {
    if (!b || !b->data || b->length < 2) return 0;
    *at = static_cast<uint8_t*>(b->data->Lock()) + b->length - 2;
    int16_t index = 0;
    std::memcpy(&index, *at, 2);
    return index;
}

uint32_t DrawStyleIndexTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kDrawStyleIndexKind;
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        // Against text only within a document's draw styles.
        if (b->second->typeId != kTypeDrawStyleIndex && !DrawStyleListOf(b->context)) {
            b->result = 0;
            return kManagerHandled;
        }
        return CompareNamedReference(b, kTypeDrawStyleIndex, IndexedStyleName);
    }
    case kOpPromote:
    case kOpConvertTo:
        return PromoteNamedReference(static_cast<TConvertBlock*>(block), IndexedStyleName);
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        if (!b->context) {
            b->result = 0;
            return kManagerNotHandled; // no document to hold the use
        }
        return DefaultSmallTypeManager(operation, block);
    }
    case kOpFlattenToStream:
    case kOpFlattenToHandle: {
        // A stored index holds one use, of the storing document's own list: a style of another
        // document's list comes over first.
        auto* b = static_cast<TFlattenBlock*>(block);
        CDrawStyleList* list = DrawStyleListOf(b->context);
        if (list && b->value) {
            const auto value = static_cast<uint32_t>(b->value->payload);
            const int chain = static_cast<int>(value >> kStyleChainShift);
            int32_t local = IndexOfValue(value);
            if (chain == 0) {
                if (list->Elements() && list->Elements()->ElementValid(local))
                    list->UseFreeAt(local, true);
                else
                    local = 0;
            } else if (CStyleList* behind = list->ChainList(chain); behind && behind != list) {
                CStyle* style = behind->StyleAt(local, 0);
                local =
                    style ? list->Transfer(behind, local, kStyleTransferBetweenLists, style->Kind())
                          : 0;
            } else {
                local = 0;
            }
            b->value->payload = StyleReference(0, local);
        }
        return DefaultSmallTypeManager(operation, block);
    }
    case kOpCloneFlattened: {
        // Moved into another document: the style comes along into that document's list.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        if (!b || !b->clone || b->clone->kind != kCloneKindMove) return kManagerHandled;
        CDrawStyleList* from = DrawStyleListOf(b->source);
        CDrawStyleList* to = DrawStyleListOf(b->destination);
        uint8_t* at = nullptr;
        const int16_t index = StoredIndex(b, &at);
        CStyle* style = from && index > 0 ? from->StyleAt(index, 0) : nullptr;
        if (!to || from == to || !style) return kManagerHandled;
        const auto moved = static_cast<int16_t>(
            to->Transfer(from, index, kStyleTransferBetweenLists, style->Kind()));
        std::memcpy(at, &moved, 2);
        return kManagerHandled;
    }
    case kOpReleaseFlattened: {
        // A discarded stored index gives its use back.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        CDrawStyleList* list = DrawStyleListOf(b ? b->destination : nullptr);
        uint8_t* at = nullptr;
        const int16_t index = StoredIndex(b, &at);
        if (list && index > 0) list->DeleteAt(index);
        return kManagerHandled;
    }
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}

TTypeRegistrator sDrawStyleIndexType(kTypeDrawStyleIndex, &DrawStyleIndexTypeManager);

} // namespace
