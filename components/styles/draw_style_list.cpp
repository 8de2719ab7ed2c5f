/*
 * Keeps a document's fill and line styles in one indexed list and answers, changes, draws and
 * transfers them by index. Index 0 stands for no style, and two special indexes stand for the
 * roots, which are made on demand outside the entries. Holders keep a 16-bit index and one use of
 * its entry, so the setters take the index by pointer and may move it to another style. A type
 * manager keeps those uses right while indexes are stored, moved between documents or discarded.
 * The list and its document point at each other, and both links are set and cleared together.
 */
#include "components/styles/draw_style_list.h"

#include "components/styles/color_list.h"
#include "components/styles/draw_style_elements.h"
#include "components/styles/draw_styles.h"
#include "components/styles/gradient_fill.h"
#include "components/styles/pattern_fill.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/message.h"
#include "core/lists/fixed_list.h"
#include "core/lists/ind_list.h"
#include "core/lists/list32.h"
#include "core/strings/string_list.h"
#include "graphics/values/ink.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/streams/item_stream.h"
#include "core/strings/named_reference.h"
#include "core/strings/str.h"
#include "core/kernel/type_registry.h"
#include "core/lists/use_var_list.h"
#include "core/persistence/cluster.h"
#include "graphics/shapes/shape.h"
#include "storage/documents/mivo_document.h"

#include <cstring>
#include <vector>

namespace {

// Reads the program's sheet into the list; answers the indexes made, in the sheet's order.
std::vector<int32_t> ReadSheet(CStyleList* list, int16_t resourceId) {
    RItem item(kResTypeDrawStyleSheet, resourceId, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) ThrowError(kStatusNoStyleAtIndex);
    TItemStream stream(&item);
    std::vector<int32_t> made;
    list->CreateFromStream(&stream, &made);
    return made;
}

// The n-th style read from a sheet when it is of the kind, else 0.
int16_t SheetStyle(CStyleList* list, const std::vector<int32_t>& made, int n, uint32_t kind) {
    // A sheet that is too short, an entry that was not made and a style of the other kind all give
    // 0, which leaves that standard style unset.
    if (n >= static_cast<int>(made.size()) || made[n] <= 0) return 0;
    CStyle* style = list->CStyleList::StyleAt(made[n], 0);
    return style && style->Kind() == kind ? static_cast<int16_t>(made[n]) : 0;
}

} // namespace

TClass CDrawStyleList::sClass(kCDrawStyleListClassTag, kCStyleListClassTag, 1,
                              &CDrawStyleList::RegisterClass);

namespace {

CObject* MakeStoredDrawStyleList(const RItem& item, TClassInstanceSize size) {
    return new CDrawStyleList(item, size);
}

// A new list in its owner (the document's container), for the document the owner lies in.
CObject* MakeDrawStyleList(uintptr_t owner, uintptr_t) {
    // The owner arrives as a plain number holding an object pointer. Without an owner, or in a
    // document of another class, the list is made with no document.
    auto* home = reinterpret_cast<CObject*>(owner);
    CDocument* document = home ? home->SearchDocument() : nullptr;
    auto* mivo = document && document->IsA(kCMivoDocumentClassTag)
                     ? static_cast<CMivoDocument*>(document)
                     : nullptr;
    return new CDrawStyleList(home, mivo);
}

constexpr uint32_t kParamDrawStyleListIndex = 0x1454017;

} // namespace

void CDrawStyleList::RegisterClass() {
    // The style classes come before the list's own class, whose stored entries are made of them.
    CFillStyle::RegisterClass();
    CPatternFill::RegisterClass();
    CGradientFill::RegisterClass();
    CLineStyle::RegisterClass();
    const int32_t maker = RegisterMaker(sClass.tag, &MakeDrawStyleList);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
    // The maker takes this second argument but leaves it unnamed and unused.
    gConstructorList->AddParameter(maker, kParamDrawStyleListIndex, kTypeIndex, 0, 4, 0);
    // The messages first: the class's method table is made as the class is registered.
    RegisterDrawStyleListMessages(&sClass);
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
    // Each standard index is registered as its own 16-bit field, placed by its enum value times
    // two bytes. Changing the order of the enum would therefore move the stored fields.
    for (const auto& f : fields)
        gClassList->AddField(c, f.field, kTypeIndex16, 0,
                             static_cast<int16_t>(VL_FIELD_OFFSET(CDrawStyleList, standard) +
                                                  f.which * static_cast<int>(sizeof(int16_t))));
}

CDrawStyleList::CDrawStyleList(const CObject* owner, CMivoDocument* d)
    : CStyleList(owner, nullptr, kDrawStyleListFlags, 0), document(d) {
    SetStyleRefType(kTypeDrawStyleIndex);
    SetStyleDocument(d);
    if (d) d->SetDrawStyleList(this);
}

// A list read from storage starts without a document; FlattenExtra attaches it once the cluster
// has been read.
CDrawStyleList::CDrawStyleList(const RItem& item, TClassInstanceSize size)
    : CStyleList(item, size), document(nullptr) {
    SetStyleRefType(kTypeDrawStyleIndex);
}

CDrawStyleList::~CDrawStyleList() {
    // The lists observe the entries: they go first.
    for (CIndList* ui : {fillUIList, lineUIList})
        if (ui) ui->Release();
    // The roots are not entries of the list, so it releases them itself. Each is told to forget
    // the list first, so that a root someone else still holds does not point at a list that is
    // gone.
    for (CStyle* root : {fillRoot, lineRoot})
        if (root) {
            root->ForgetList();
            root->Release();
        }
    // The document may have been given another draw-style list in the meantime, so its link is
    // cleared only when it still names this one.
    if (document && document->DrawStyleList() == this) document->SetDrawStyleList(nullptr);
}

void CDrawStyleList::FlattenExtra(int16_t phase, void* parameterBlock) {
    // A list taken out of its document drops both links before the base class goes on, so the
    // document can't reach it afterwards.
    if (phase == kFlattenTakenOut && document) {
        if (document->DrawStyleList() == this) document->SetDrawStyleList(nullptr);
        document = nullptr;
    }
    CStyleList::FlattenExtra(phase, parameterBlock);
    // A stored list read again joins its document when that has no draw-style list yet.
    if (phase == kFlattenClusterRead && !document) {
        CMivoDocument* home = StyleDocument();
        if (home && !home->DrawStyleList()) AttachToDocument(home);
    }
    // The update runs after the attempt to join the document, so it can already work with the
    // document link.
    if (phase == kFlattenClusterRead) UpdateAfterRead();
    if (phase == kFlattenConvertFormat && parameterBlock) ConvertDocuFormat(parameterBlock);
}

// Moves the list to another document, or detaches it when given null. A list the new document
// already has is replaced without being asked, so callers check for one first, as FlattenExtra
// does.
void CDrawStyleList::AttachToDocument(CMivoDocument* d) {
    if (document && document != d && document->DrawStyleList() == this)
        document->SetDrawStyleList(nullptr);
    document = d;
    SetStyleDocument(d);
    if (d) d->SetDrawStyleList(this);
}

CDrawStyle* CDrawStyleList::DrawStyleAt(int32_t index) {
    // Indexes below 1 name no entry here. Should a root be found, the cast still gives null,
    // because roots are made as plain CStyle objects.
    if (index < 1) return nullptr;
    return dynamic_cast<CDrawStyle*>(StyleAt(index, 0));
}

// Gives null for a line as well as for an absent style, so other methods use it as a test of the
// style's kind.
CFillStyle* CDrawStyleList::FillStyleAt(int32_t index) {
    return dynamic_cast<CFillStyle*>(DrawStyleAt(index));
}

CLineStyle* CDrawStyleList::LineStyleAt(int32_t index) {
    return dynamic_cast<CLineStyle*>(DrawStyleAt(index));
}

void CDrawStyleList::Draw(int16_t index, RShape& shape, int16_t mode, IFocus* focus) {
    if (CDrawStyle* style = DrawStyleAt(index)) style->Draw(shape, mode, focus);
}

void CDrawStyleList::Draw(int16_t index, RShape& shape, int16_t mode, IFocus* focus,
                          const TDrawStyleModification* modification) {
    if (CDrawStyle* style = DrawStyleAt(index)) style->Draw(shape, mode, focus, modification);
}

bool CDrawStyleList::GetInk(int16_t index, RInk* out) {
    // Without a style the answer is false and the caller's ink is left as it was.
    CDrawStyle* style = DrawStyleAt(index);
    return style && style->GetInk(out);
}

bool CDrawStyleList::IsTransparent(int16_t index) {
    // An index without a style counts as transparent, which matches Draw painting nothing for it.
    CDrawStyle* style = DrawStyleAt(index);
    return !style || style->IsTransparent();
}

CStyle* CDrawStyleList::Root(int16_t index) {
    // The reference binds to the member itself, so the root made below is kept for the next
    // request. Any index other than kFillRootIndex lands on the line root; StyleAt lets only the
    // two root indexes through.
    CStyle*& root = index == kFillRootIndex ? fillRoot : lineRoot;
    if (!root) {
        CMivoDocument* home = StyleDocument();
        // The runtime-only home is preferred as the root's owner, and the document serves when
        // there is none.
        CObject* runtimeHome = home ? home->RuntimeOnlyHome() : nullptr;
        root = new CStyle(runtimeHome ? runtimeHome : home);
        root->Initialize(this, index, 0, 0, 0);
    }
    return root;
}

CStyle* CDrawStyleList::StyleAt(int32_t index, uint32_t kind) {
    // Roots are answered whatever kind was asked for; the kind is passed on only for ordinary
    // entries.
    if (index == kFillRootIndex || index == kLineRootIndex)
        return Root(static_cast<int16_t>(index));
    return CStyleList::StyleAt(index, kind);
}

CStyleList* CDrawStyleList::InheritList() {
    CMivoDocument* mine = StyleDocument();
    CMivoDocument* from = mine ? mine->InheritDocu() : nullptr;
    // A document that inherits from itself, or whose inherited document shares this list, answers
    // null, so a walk along the chain does not come back to the same list at once.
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
    // Index 0 is a valid state meaning no style: asked for the style itself it answers a
    // draw-style index of 0 with status 0, while a property such as a colour is refused.
    if (index != 0) {
        CStyle* style = StyleAt(index, kCFillStyleClassTag);
        const int32_t status = style ? style->GetStyleProp(tag, out, flag) : kStatusPropertyRefused;
        if (status != kStatusPropertyRefused) return status;
    } else if (tag == kFillPropSelf || tag == kFillPropNamed) {
        return AnswerNoStyle(out);
    }
    return kStatusPropertyRefused;
}

int32_t CDrawStyleList::GetLineStyleProp(int16_t index, uint32_t tag, TValue* out, bool flag) {
    // Works as the fill reader does, but looks the style up as a line and knows the line's own
    // self and named tags for index 0.
    if (index != 0) {
        CStyle* style = StyleAt(index, kCLineStyleClassTag);
        const int32_t status = style ? style->GetStyleProp(tag, out, flag) : kStatusPropertyRefused;
        if (status != kStatusPropertyRefused) return status;
    } else if (tag == kLinePropSelf || tag == kLinePropNamed) {
        return AnswerNoStyle(out);
    }
    return kStatusPropertyRefused;
}

void CDrawStyleList::InitList(int16_t resourceId) {
    // A nonzero id names two sheets in a row: id 200 would read fills from 200 and lines from 201.
    // With id 0 the standard styles come from the inherited document's list, and without such a
    // list the standard indexes stay as they are.
    if (resourceId != 0) {
        const std::vector<int32_t> fills = ReadSheet(this, resourceId);
        // Position in the sheet decides the role: the first three fills become the three standard
        // fills in order, and likewise the first two lines below.
        for (int k = 0; k < 3; ++k)
            standard[kStdFill1 + k] = SheetStyle(this, fills, k, kCFillStyleClassTag);
        const std::vector<int32_t> lines = ReadSheet(this, static_cast<int16_t>(resourceId + 1));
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
            // A line that already has its own fill entry keeps it, and one without own data is
            // passed over.
            if (!own.Get() || own.Get()->Find(kLinePropFill, &size, nullptr, false)) continue;
            own.Get()->SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &lineFill, sizeof lineFill);
            // The index was written straight into the line's data, so the use that goes with it
            // has to be counted by hand. The invalidation follows once the data is complete.
            UseFreeAt(lineFill, true);
            line->Invalidate(kLinePropFill, 0);
        }
    } else if (auto* from = dynamic_cast<CDrawStyleList*>(InheritList())) {
        for (int k = 0; k < kStdDrawStyleCount; ++k) {
            const uint32_t kind = k < kStdLine1 ? kCFillStyleClassTag : kCLineStyleClassTag;
            // An index is valid only in its own list, so each standard style is transferred and
            // gets a new index here. One the inherited list lacks becomes 0.
            const int32_t index = from->standard[k] > 0 ? Transfer(from, from->standard[k],
                                                                   kStyleTransferBetweenLists, kind)
                                                        : 0;
            // The standard indexes hold no use: the transfer's goes back at once.
            if (index > 0) DeleteAt(index);
            standard[k] = static_cast<int16_t>(index);
        }
        AddSectionFlags(kDrawStylesInherited);
    }
    // Runs for both sources. The first standard fill and the first standard line get flags of
    // their own, the other standard styles share a second set, and unset ones are skipped.
    for (int k = 0; k < kStdDrawStyleCount; ++k) {
        CStyle* style = standard[k] > 0 ? CStyleList::StyleAt(standard[k], 0) : nullptr;
        if (!style) continue;
        const bool first = k == kStdFill1 || k == kStdLine1;
        style->SetStyleFlags(first ? kDrawStandardFirstFlags : kDrawStandardOtherFlags, false);
    }
}

namespace {

// Moves the holder's use from *index to `chosen` (which holds one use for it already). A
// holder's own unnamed variant hands its own values on to the chosen style (`Apply`).
int32_t ChooseStyle(CDrawStyleList* list, int16_t* index, int32_t chosen) {
    // Apply needs the old style's values, so it has to run before the old use is given back below.
    // It may answer another index than the one chosen.
    if (*index != 0 && chosen > 0) {
        CStyle* current = list->CStyleList::StyleAt(*index, 0);
        auto* picked = dynamic_cast<CDrawStyle*>(list->CStyleList::StyleAt(chosen, 0));
        if (current && !current->Named() && picked) chosen = picked->Apply(*index);
    }
    // Picking the style already held also passes here: with index 5 and choice 5, the reference
    // brought a second use of 5, this gives one back, and the answer is 0 for no change. With
    // choice 8 the use of 5 goes, the index becomes 8 and the answer is kStatusStyleChanged.
    if (*index != 0) list->DeleteAt(*index);
    if (chosen == *index) return 0;
    *index = static_cast<int16_t>(chosen);
    return kStatusStyleChanged;
}

} // namespace

int32_t CDrawStyleList::SetFillStyleProp(int16_t* index, uint32_t tag, const TValue* value,
                                         uint16_t flags) {
    // A line-only property lacks the fill bit and is refused here before anything is touched.
    if (!index || !(DrawStylesInfo(tag) & kDrawInfoFill)) return kStatusPropertyRefused;
    if (tag == kFillPropSelf || tag == kFillPropNamed) {
        const int32_t chosen = ResolveStyleReference(value, kCFillStyleClassTag);
        // Moving to no style needs the kChooseNoStyle flag. Without it a reference that resolves
        // to nothing leaves the holder's index and use alone.
        if (chosen == 0 && !(flags & kChooseNoStyle)) return kStatusNoStyleChosen;
        return ChooseStyle(this, index, chosen);
    }
    // Changing the kind converts the style at its index, and the index itself is passed by value,
    // so the holder keeps it and others holding the same index see the change too. With no fill at
    // the index the request falls through to the general setter.
    if (tag == kFillPropKind && *index != 0 && FillStyleAt(*index)) {
        if (!value) return kStatusPropertyRefused;
        const int32_t status = ConvertStyle(*index, SingleValue(value).GetTag());
        // The style is looked up after the conversion, since the object at the index may no longer
        // be the one found before.
        if (status == kStatusStyleChanged)
            if (CStyle* style = StyleAt(*index, 0)) style->Invalidate(kFillPropKind, 0);
        return status;
    }
    return SetDirectStyleProp(index, kCFillStyleClassTag, tag, value, flags);
}

int32_t CDrawStyleList::SetLineStyleProp(int16_t* index, uint32_t tag, const TValue* value,
                                         uint16_t flags) {
    // Fill properties pass as well, because DrawStylesInfo gives them the line bit.
    if (!index || !(DrawStylesInfo(tag) & kDrawInfoLine)) return kStatusPropertyRefused;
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
    // The object may be the document itself or anything lying in one; both lead to the same list.
    // No object, no document or a document of another class gives null.
    CDocument* home = object->IsA(kCDocumentClassTag) ? static_cast<CDocument*>(object)
                                                      : object->SearchDocument();
    // The document class itself: a value held by a module has no draw styles.
    if (!home || !home->IsA(kCMivoDocumentClassTag)) return nullptr;
    return static_cast<CMivoDocument*>(home)->DrawStyleList();
}

namespace {

// The list a value names, seen from the context's document: the chain's n-th list.
CDrawStyleList* IndexedList(CObject* context, uint32_t value) {
    // A value packs two numbers: the bits from kStyleChainShift up count lists along the
    // inheritance chain, and the bits under kStyleIndexMask are the index in that list. Chain
    // number 0 is the context's own list.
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

// Teaches the value system how to compare, convert, store and show draw-style indexes. The storing
// operations carry the use counts: storing takes a use, moving transfers the style, and releasing
// gives the use back.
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
        // Without a list the value is written as it stands. Otherwise the value in the block is
        // itself rewritten to a reference of chain 0 before the default manager stores it.
        if (list && b->value) {
            const auto value = static_cast<uint32_t>(b->value->payload);
            const int chain = static_cast<int>(value >> kStyleChainShift);
            int32_t local = IndexOfValue(value);
            if (chain == 0) {
                // Only a valid entry can take a use; a stale index is stored as 0, meaning no
                // style.
                if (list->Elements() && list->Elements()->ElementValid(local))
                    list->UseFreeAt(local, true);
                else
                    local = 0;
            } else if (CStyleList* behind = list->ChainList(chain); behind && behind != list) {
                // A value naming index 7 of an inherited list might come back from the transfer as
                // local index 12, and 12 is what gets stored. No use is added here, since the
                // transfer already brings one.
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
        // Only a move needs work; other clones are answered as handled with their bytes unchanged.
        if (!b || !b->clone || b->clone->kind != kCloneKindMove) return kManagerHandled;
        CDrawStyleList* from = DrawStyleListOf(b->source);
        CDrawStyleList* to = DrawStyleListOf(b->destination);
        uint8_t* at = nullptr;
        const int16_t index = StoredStyleIndex(b, &at);
        CStyle* style = from && index > 0 ? from->StyleAt(index, 0) : nullptr;
        // Within the same list the stored index stays right, so nothing is transferred. The bytes
        // also stay as they are when there is no destination list or no style to bring.
        if (!to || from == to || !style) return kManagerHandled;
        const auto moved = static_cast<int16_t>(
            to->Transfer(from, index, kStyleTransferBetweenLists, style->Kind()));
        // The index lies somewhere inside flattened bytes, so it is copied bytewise rather than
        // written through a 16-bit pointer that would need alignment.
        std::memcpy(at, &moved, 2);
        return kManagerHandled;
    }
    case kOpReleaseFlattened: {
        // A discarded stored index gives its use back.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        CDrawStyleList* list = DrawStyleListOf(b ? b->destination : nullptr);
        uint8_t* at = nullptr;
        const int16_t index = StoredStyleIndex(b, &at);
        // The use belongs to the list of the document that held the stored bytes, passed here as
        // the destination. An index of 0 holds none.
        if (list && index > 0) list->DeleteAt(index);
        return kManagerHandled;
    }
    case kOpText: {
        // The style's name (empty for an unnamed style), for a value shown in a document.
        auto* b = static_cast<TValueTextBlock*>(block);
        // Outside a document's draw styles the request is declined, so the value is not shown as
        // an empty name.
        if (!b || !b->value || !b->send || !DrawStyleListOf(b->context)) return kManagerNotHandled;
        CStr* name = IndexedStyleName(b->context, static_cast<uint32_t>(b->value->payload));
        // The name is a new string, so it is released once the receiver has been called; without a
        // name an empty string is sent.
        b->send(b->data, name ? *name : CStr());
        if (name) name->Release();
        return kManagerHandled;
    }
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}

TTypeRegistrator sDrawStyleIndexType(kTypeDrawStyleIndex, &DrawStyleIndexTypeManager);

} // namespace

// ---- services of the list ----

void CDrawStyleList::AddToInventoryList(CList32* list) {
    if (!list) return;
    // One component appears twice in the inventory, once for its fills and once for its lines. The
    // same two constants serve as payloads of the kind parts handled in GetProperty.
    list->InsertInOrder(ComponentIndex() | kInventoryFills);
    list->InsertInOrder(ComponentIndex() | kInventoryLines);
}

uint32_t CDrawStyleList::GetInfo(int kind, TStyleInfo* info) {
    if (kind != kStyleInfoPalette || !info) return CStyleList::GetInfo(kind, info);
    // The kind is looked for in order of directness: the kind given, then the style's, then the
    // token's part, which is either an index or a kind part. If none settles it, the base class
    // answers.
    uint32_t styleKind = info->kind;
    if (!styleKind && info->style) styleKind = info->style->Kind();
    if (!styleKind && info->token) {
        const TValue* part = info->token->PartCode();
        if (part && (part->Type() == kTypeIndex || part->Type() == kTypeDrawStyleIndex)) {
            const auto index = static_cast<int32_t>(part->payload & kStyleIndexMask);
            if (CStyle* style = CStyleList::StyleAt(index, 0)) styleKind = style->Kind();
        } else if (part && part->Type() == kTypeStyleKindPart) {
            styleKind =
                (part->payload & kStyleKindLineBit) ? kCLineStyleClassTag : kCFillStyleClassTag;
        }
    }
    if (styleKind == kCFillStyleClassTag) return kFillEditWindow;
    if (styleKind == kCLineStyleClassTag) return kLineEditWindow;
    return CStyleList::GetInfo(kind, info);
}

CObject* CDrawStyleList::Clone(TClonePB* pb) {
    if (!pb || pb->kind != 0 || pb->phase != 0) return CStyleList::Clone(pb);
    bool madeHere = false;
    // Without a target only a plain clone or a piece may make one; other purposes throw. The new
    // list gets the destination as owner but no document, so it does not register itself with one
    // here.
    if (!pb->result) {
        if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
            ThrowError(kStatusCloneRequestRefused);
        pb->result = new CDrawStyleList(pb->destination, nullptr);
        madeHere = true;
    }
    auto* target = dynamic_cast<CDrawStyleList*>(pb->result);
    if (!target) return pb->result;
    // Standard indexes are copied as bare numbers, which relies on the entries keeping their
    // indexes in the copy. They are left out only for a piece with flags whose list was made in
    // this call.
    if (!(madeHere && pb->value1 == kClonePurposePiece && pb->flags != 0))
        for (int k = 0; k < kStdDrawStyleCount; ++k)
            target->standard[k] = standard[k];
    target->CopyEntriesFrom(this);
    return pb->result;
}

namespace {

constexpr uint32_t kListPropTitle = 0x6A03A;
constexpr uint32_t kListPropTitledText = 0x7D01A;
constexpr int16_t kFillKindTitledText = 3301;
constexpr int16_t kLineKindTitledText = 3303;
constexpr uint32_t kListPropHierarchy = 0x7D18A;
constexpr uint32_t kListPropFillKinds = 0x145B857;
constexpr uint32_t kListPropLineKinds = 0x145B867;
constexpr uint32_t kListPropStyleClass = 0x7D15A;
constexpr uint32_t kTypeStylePosition = 0x1464000;
constexpr uint32_t kTypeFixedList = 0x3C042;

} // namespace

// Answers in three stages: parts that stand for all fills or all lines, then properties of the
// whole list, then the base class. Kind-part requests not matched in their block still go through
// the later stages.
int32_t CDrawStyleList::GetProperty(uint32_t tag, TValue* out, const TValue* partCode, bool flag) {
    const uint32_t partType = partCode ? partCode->Type() : 0;
    if (partType == kTypeStylePosition && tag == kListPropStyleClass) {
        out->AddToList(kTypeTag, kCDrawStyleClassTag, true);
        return 0;
    }
    if (partType == kTypeStyleKindPart) {
        const bool line = (partCode->payload & kStyleKindLineBit) != 0;
        if (tag == kListPropTitledText) {
            // The kind's title as a titled text of the kind's icon.
            auto* title = static_cast<TIconTitle*>(SiMalloc(sizeof(TIconTitle)));
            *title = TIconTitle{};
            title->icon.id = line ? kLineKindTitledText : kFillKindTitledText;
            title->icon.domain = BaseDomain();
            title->name = new CStr; // the receiver owns it
            ResGetString(line ? kTextLineKindTitle : kTextFillKindTitle, kStyleTextsList, nullptr,
                         title->name);
            out->AddToList(kTypeIconTitle, title, static_cast<int16_t>(sizeof(TIconTitle)), true,
                           false);
            // The value has been added although the status is not 0: kStatusLockedName comes along
            // with the title here and must not be read as no answer.
            return kStatusLockedName;
        }
        if (tag == kListPropTitle) {
            auto* title = new CStr;
            ResGetString(line ? kTextLineKindTitle : kTextFillKindTitle, kStyleTextsList, nullptr,
                         title);
            out->AddToList(title, kTypeCStr, false);
            title->Release();
            return kStatusLockedName;
        }
        if (tag == kDrawPropOwningList) {
            TempRef<TValue> part(
                new TValue(kTypeStyleKindPart, line ? kInventoryLines : kInventoryFills));
            TToken token(this, part.Get());
            out->AddToList(&token, true, false);
            return 0;
        }
        if (tag == kListPropHierarchy) {
            // A subset that can't be made still answers 0, just with nothing added to the output.
            CIndList* subset = CreateHierachySubset(line ? kLineRootIndex : kFillRootIndex);
            if (subset) {
                out->AddToList(subset, subset->Class()->tag, false);
                subset->Release();
            }
            return 0;
        }
    }
    // Without a part there is no telling whether fills or lines are meant, so the request stops
    // here instead of reaching the base class.
    if (tag == kDrawPropOwningList && !partCode) return kStatusPropertyRefused;
    if (tag == kDrawPropFillUIList || tag == kDrawPropLineUIList) {
        CIndList* ui = AcquireUIList(
            tag == kDrawPropFillUIList ? kCFillStyleClassTag : kCLineStyleClassTag, 0);
        if (ui) {
            out->AddToList(ui, ui->Class()->tag, false);
            // AcquireUIList hands over a reference of the caller's own, which goes back once the
            // output has the list. The kinds lists below are shared and bring no reference, so
            // nothing is released there.
            ui->Release();
        }
        return 0;
    }
    if (tag == kListPropFillKinds || tag == kListPropLineKinds) {
        CFixedList* kinds = tag == kListPropFillKinds ? FillClassInfo() : LineClassInfo();
        out->AddToList(kinds, kinds->Class()->tag, false);
        return 0;
    }
    return CStyleList::GetProperty(tag, out, partCode, flag);
}

CIndList* CDrawStyleList::AcquireUIList(uint32_t classTag, int16_t variant) {
    // Only variant 0 of the two draw-style classes is cached; other requests go straight to the
    // base class.
    CIndList** cached = nullptr;
    if (variant == 0 && classTag == kCFillStyleClassTag) cached = &fillUIList;
    if (variant == 0 && classTag == kCLineStyleClassTag) cached = &lineUIList;
    if (!cached) return CStyleList::AcquireUIList(classTag, variant);
    // The reference from the base class stays with the cache until the destructor releases it, and
    // the AddRef below makes a separate one for the caller. Without it the caller's Release would
    // end the cached list. A null result is not remembered, so the next call tries again.
    if (!*cached) *cached = CStyleList::AcquireUIList(classTag, variant);
    if (*cached) (*cached)->AddRef();
    return *cached;
}

int32_t CDrawStyleList::TokenAccessor(int32_t request, void* params) {
    // Handles just one piece request, the owning list of a part, and leaves everything else to the
    // base class.
    auto* p = static_cast<TTokPieceParams*>(params);
    if (request != kTokRequestPiece || !p || p->propertyTag != kDrawPropOwningList ||
        !p->partCode || p->partCode->IsEmpty() || !p->destination)
        return CStyleList::TokenAccessor(request, params);
    // Fill is the default: a part of another type, a zero index or an index without a style all
    // end up as the fills.
    bool line = false;
    const uint32_t type = p->partCode->Type();
    if (type == kTypeStyleKindPart) {
        line = (p->partCode->payload & kStyleKindLineBit) != 0;
    } else if (type == kTypeIndex || type == kTypeDrawStyleIndex) {
        // A draw-style index may name a style of an inherited document's list.
        const auto value = static_cast<uint32_t>(p->partCode->payload);
        CStyleList* list =
            type == kTypeIndex ? this : ChainList(static_cast<int>(value >> kStyleChainShift));
        const int32_t index = type == kTypeIndex ? p->partCode->GetIndex() : IndexOfValue(value);
        CStyle* style = list && index > 0 ? list->StyleAt(index, 0) : nullptr;
        line = style && style->Kind() == kCLineStyleClassTag;
    }
    TempRef<TValue> part(new TValue(kTypeStyleKindPart, line ? kInventoryLines : kInventoryFills));
    p->destination->SetToken(this, part.Get());
    return 0;
}

int32_t CDrawStyleList::SetProperty(uint32_t tag, const TValue* value, const TValue* partCode) {
    // Changing a fill's kind by a plain index is the one case taken here. It follows the same
    // conversion and invalidation as SetFillStyleProp, with the index coming from the part instead
    // of a holder.
    if (tag != kFillPropKind || !partCode || partCode->Type() != kTypeIndex || !value)
        return CStyleList::SetProperty(tag, value, partCode);
    const int32_t index = partCode->GetIndex();
    const int32_t status = ConvertStyle(index, SingleValue(value).GetTag());
    if (status == kStatusStyleChanged)
        if (CStyle* style = StyleAt(index, 0)) style->Invalidate(kFillPropKind, 0);
    return status;
}

int32_t CDrawStyleList::GetStyleProperty(int16_t index, uint32_t tag, TValue* out, bool flag) {
    if (index != 0) {
        // The style found decides which reader is used. An index that is not a fill, including one
        // without a style, goes to the line reader, which refuses what it can't find.
        if (FillStyleAt(index)) return GetFillStyleProp(index, tag, out, flag);
        return GetLineStyleProp(index, tag, out, flag);
    }
    if (tag == kFillPropSelf || tag == kFillPropNamed || tag == kLinePropSelf ||
        tag == kLinePropNamed) {
        if (out) out->AddToList(kTypeDrawStyleIndex, 0, false);
        return 0;
    }
    return kStatusPropertyRefused;
}

int32_t CDrawStyleList::SetDirectProperty(int16_t* index, uint32_t tag, const TValue* value,
                                          uint16_t flags) {
    // Index 0 names no fill and therefore takes the line path; callers starting a fill from
    // nothing need SetFillStyleProp. A null index goes that way too and is refused there.
    if (index && FillStyleAt(*index)) return SetFillStyleProp(index, tag, value, flags);
    return SetLineStyleProp(index, tag, value, flags);
}

namespace {

template <class TSet>
int32_t SetWide(int32_t* index, TSet set) {
    if (!index) return kStatusPropertyRefused;
    // Callers with 32-bit indexes are served through a 16-bit copy. Only the low half goes in and
    // the result is written back even after a refusal: 0x00020005 becomes 5, and a low half of
    // 0xFFFF comes back as -1.
    auto narrow = static_cast<int16_t>(*index & 0xFFFF);
    const int32_t status = set(&narrow);
    *index = narrow;
    return status;
}

} // namespace

int32_t CDrawStyleList::SetFillStyleProp(int32_t* index, uint32_t tag, const TValue* value) {
    // These wide forms pass no flags, so they can't move a holder to no style: such a choice
    // answers kStatusNoStyleChosen.
    return SetWide(index, [&](int16_t* i) { return SetFillStyleProp(i, tag, value, 0); });
}

int32_t CDrawStyleList::SetLineStyleProp(int32_t* index, uint32_t tag, const TValue* value) {
    return SetWide(index, [&](int16_t* i) { return SetLineStyleProp(i, tag, value, 0); });
}

int32_t CDrawStyleList::SetDirectProperty(int32_t* index, uint32_t tag, const TValue* value) {
    return SetWide(index, [&](int16_t* i) { return SetDirectProperty(i, tag, value, 0); });
}

void CDrawStyleList::ApplyStyleProperties(int kind, int32_t index, uint32_t classTag,
                                          RShape* shape) {
    if (!shape) return;
    if (index != 0)
        if (auto* style = dynamic_cast<CDrawStyle*>(StyleAt(index, classTag)))
            style->ApplyStyleProperties(kind, shape);
    // The feedback ink goes on last, so it replaces whatever ink the style has put on the shape.
    // It is also set for index 0, where no style was applied.
    if (kind == kApplyFeedbackKind1 || kind == kApplyFeedbackKind3) {
        constexpr int16_t kFeedbackTransfer = 2;
        constexpr int16_t kColorFeedback = 10;
        constexpr uint16_t kFeedbackGrey = 0x8000;
        RInk feedback(TDirectColor(kColorFeedback, kFeedbackGrey));
        feedback.SetTransferMode(kFeedbackTransfer);
        shape->SetInk(feedback.Record());
    }
}

void CDrawStyleList::DrawStyleChanged(CStyle* style, uint16_t flags) {
    CMivoDocument* home = StyleDocument();
    if (!home || !style) return;
    constexpr uint16_t kShownChange = 0x8;
    // A change with the 0x8 flag is reported in any case. Otherwise the style must be a named
    // entry with more than one use: named style 4 with two uses and flags 0 is reported, with one
    // use it is not, and kInvalNoDocuReport silences both.
    if ((flags & kShownChange) || (style->Named() && style->Index() > 0 &&
                                   UseCountAt(style->Index()) > 1 && !(flags & kInvalNoDocuReport)))
        home->DrawStyleChanged();
}

// Holds back the document's colour list as well as this one. Each call needs its
// ResumeNotifications, and the list must stay in the same document in between, because the colour
// list is looked up anew there.
void CDrawStyleList::SuspendNotifications() {
    CMivoDocument* home = StyleDocument();
    if (CColorList* colors = home ? home->ColorList() : nullptr)
        if (colors->Elements()) colors->Elements()->SuspendNotifications();
    if (Elements()) Elements()->SuspendNotifications();
}

void CDrawStyleList::ResumeNotifications() {
    CMivoDocument* home = StyleDocument();
    if (CColorList* colors = home ? home->ColorList() : nullptr)
        if (colors->Elements()) colors->Elements()->ResumeNotifications();
    if (Elements()) Elements()->ResumeNotifications();
}

// ---- the style kinds ----

namespace {

#pragma pack(push, 2)
// One element of the kinds lists, stored by its bytes: 4 + 2 + 2 + 4 make the 12 the assertion
// checks and the lists are created with. The title is not kept, only the resource id and domain
// needed to read it again.
struct TDrawKindInfo {
    uint32_t classTag;
    uint16_t flags;
    int16_t resourceId;
    uint32_t domain; // the domain's index in the domain list
};
#pragma pack(pop)
static_assert(sizeof(TDrawKindInfo) == 12);

// Both lists are shared by all draw-style lists and are filled together on the first request.
CFixedList* sFillClassInfo = nullptr;
CFixedList* sLineClassInfo = nullptr;

constexpr uint32_t kKindPropClass = 0x6A01A;
constexpr uint32_t kKindPropTitle = 0x6A03A;
// The header is the four-byte class tag plus two bytes of flags; the title's text begins right
// after it.
constexpr int32_t kKindHeaderBytes = 6;

// The title of a kind, read again from its 'DSty' resource: a new string, or null.
CStr* KindTitle(const TDrawKindInfo& info) {
    // Every failure ends in null: no resource file, no resource, or nothing after the header. A
    // resource of 16 bytes has 10 bytes of title.
    CWinResContainer* file = DomainResFile(DomainAt(static_cast<int32_t>(info.domain)));
    TResourceBytes bytes;
    if (!file || !FindResource(file, kResTypeDrawStyleKind, info.resourceId, &bytes) ||
        bytes.size <= kKindHeaderBytes)
        return nullptr;
    THandle at(const_cast<uint8_t*>(bytes.data + kKindHeaderBytes));
    try {
        // An exception while making the string is released here and becomes null, so a damaged
        // title only leaves that one kind without a title.
        return CStr::Create(nullptr, &at, bytes.size - kKindHeaderBytes, 0, 0);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

// Answers the class tag and the title of an element of the kinds lists.
bool ClassListFilter(TListFilterData* data) {
    if (data->code != kFilterGetElementProperty || !data->value) return false;
    auto* kinds = static_cast<CFixedList*>(data->list);
    // Positions count from 1 and are checked before the element is copied out. Answering false
    // leaves the request unhandled.
    if (data->index < 1 || data->index > kinds->Count()) return false;
    TDrawKindInfo info{};
    kinds->GetAt(data->index, &info);
    if (data->tag == kKindPropClass) {
        data->value->Set(kTypeTag, info.classTag);
        data->result = 0;
        return true;
    }
    if (data->tag == kKindPropTitle) {
        CStr* title = KindTitle(info);
        if (!title) return false;
        data->value->Set(title, kTypeCStr);
        title->Release();
        data->result = 0;
        return true;
    }
    return false;
}

// Reads every 'DSty' resource of every domain once: class tag, flags, then the title.
void CreateClassList() {
    // The fill list stands for both, as the two are always made in the same call. Resources that
    // turn up later are not picked up.
    if (sFillClassInfo) return;
    sFillClassInfo = new CFixedList(nullptr, sizeof(TDrawKindInfo), 4, 0, 0, 0);
    sLineClassInfo = new CFixedList(nullptr, sizeof(TDrawKindInfo), 4, 0, 0, 0);
    sFillClassInfo->SetFilter(&ClassListFilter);
    sLineClassInfo->SetFilter(&ClassListFilter);
    for (int32_t d = 1; d <= DomainCount(); ++d) {
        CDomain* domain = DomainAt(d);
        CWinResContainer* file = DomainResFile(domain);
        if (!file) continue;
        for (const int16_t id : ResourceIds(file, kResTypeDrawStyleKind)) {
            TResourceBytes bytes;
            // A resource of exactly six bytes is accepted, as a kind without a title; a shorter
            // one would be read past its end below.
            if (!FindResource(file, kResTypeDrawStyleKind, id, &bytes) ||
                bytes.size < kKindHeaderBytes)
                continue;
            TDrawKindInfo info{};
            // Class tag and flags as the resource compiler writes numbers, low byte first.
            info.classTag = uint32_t(bytes.data[0]) | (uint32_t(bytes.data[1]) << 8) |
                            (uint32_t(bytes.data[2]) << 16) | (uint32_t(bytes.data[3]) << 24);
            info.flags = static_cast<uint16_t>(bytes.data[4] | (bytes.data[5] << 8));
            info.resourceId = id;
            info.domain = static_cast<uint32_t>(d);
            // The two flags are independent: a kind with both enters both lists, and one with
            // neither enters none.
            if (info.flags & kDrawKindOfferedAsFill)
                sFillClassInfo->InsertBefore(0x7FFFFFFF, &info, true);
            if (info.flags & kDrawKindOfferedAsLine)
                sLineClassInfo->InsertBefore(0x7FFFFFFF, &info, true);
        }
    }
}

} // namespace

CFixedList* CDrawStyleList::FillClassInfo() {
    CreateClassList();
    return sFillClassInfo;
}

CFixedList* CDrawStyleList::LineClassInfo() {
    CreateClassList();
    return sLineClassInfo;
}

// Looks for another class of the same kind that knows the property, by making a style of each
// class in turn and asking it. The first match is returned as a new object that the caller owns;
// it is not put into the list here. Null means no class knows the tag.
CStyle* CDrawStyleList::StyleForProp(uint32_t tag, CStyle* style) {
    if (!style) return nullptr;
    CFixedList* kinds = style->Kind() == kCLineStyleClassTag ? LineClassInfo() : FillClassInfo();
    for (int32_t k = 1; k <= kinds->Count(); ++k) {
        TDrawKindInfo info{};
        kinds->GetAt(k, &info);
        // The style's own class is passed over, since only a different class is of interest.
        if (info.classTag == style->Class()->tag) continue;
        CStyle* made = nullptr;
        try {
            TMessage message(info.classTag, this);
            CMivoDocument* document = StyleDocument();
            CObject* runtimeHome = document ? document->RuntimeOnlyHome() : nullptr;
            TValue home(runtimeHome ? runtimeHome : document, kTypeObjectPtr);
            message.AddElement(kParamStyleHome, &home, true);
            CObject* object = gConstructorList ? gConstructorList->Construct(&message) : nullptr;
            made = dynamic_cast<CStyle*>(object);
            // An object that turns out not to be a style is released at once, and a failed
            // construction below just moves on to the next kind.
            if (!made && object) object->Release();
        } catch (CException* e) {
            e->Release();
            made = nullptr;
        }
        if (!made) continue;
        // The candidate takes over the index, flags, name and base of the given style, so a match
        // is ready to take its place.
        made->Initialize(this, style->Index(), style->StyleFlags(), style->NameIndex(),
                         style->BasedUpon());
        if (made->IsStyleProp(tag)) return made;
        // A rejected candidate carries the index of the real style, so it is cut off from the list
        // before its release, as the destructor does with the roots.
        made->ForgetList();
        made->Release();
    }
    return nullptr;
}
