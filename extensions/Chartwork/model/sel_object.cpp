/*
 * Implements what the chart's selectable objects share: answering property and token requests,
 * joining a selection, being cloned and flattened. Which part of an object is meant travels as a
 * TGSel record inside a TValue; NewValue packs it, From unpacks it, and the token and selection
 * methods pass it on. An object reaches its chart through Contents(), and each method here tests
 * that for null before using the chart type, selection or change notices behind it. Cloning runs
 * in passes: the make pass records original and copy in the destination document, where
 * CGCloneTargetContents can look a copy up.
 */
#include "extensions/Chartwork/model/sel_object.h"

#include "components/commands/command_list.h"
#include "components/commands/mouse_command.h"
#include "components/styles/style_list.h"
#include "core/persistence/cluster.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "storage/documents/mivo_document.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/ui_thread.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"

#include <cstring>

namespace {

constexpr uint32_t kTGIndexSelTag = 0x16D7840;
constexpr uint32_t kTGScalerSelTag = 0x16D2840;
constexpr uint32_t kTGTypeSelTag = 0x16D6840;
// The elements of a piece that a token names by a part code with the element replaced.
constexpr uint32_t kPieceElements[] = {0x16A8A6A, 0x16A8A8A, 0x16A8AAA,
                                       0x145C87A, 0x145C88A, 0x57840};

// The records form a small tree: the index and type kinds derive from the plain TGSel kind, and
// the scaler kind derives from the index kind. The derived kinds carry no register function
// because TGSel::RegisterClass registers all four.
TStruct gTGSelRecord(TGSel::kType, 0, 0, &TGSel::RegisterClass);
TStruct gTGIndexSelRecord(kTGIndexSelTag, TGSel::kType, 2, nullptr);
TStruct gTGScalerSelRecord(kTGScalerSelTag, kTGIndexSelTag, 2, nullptr);
TStruct gTGTypeSelRecord(kTGTypeSelTag, TGSel::kType, 2, nullptr);

// Holds a value for the scope.
struct THeldPart {
    // Takes over the caller's use of the value without adding one, so a fresh value from NewValue
    // goes straight in. Null is allowed and releases nothing.
    explicit THeldPart(TValue* v) : v(v) {}
    ~THeldPart() {
        if (v) v->Release();
    }
    // A copy would release the same value a second time.
    THeldPart(const THeldPart&) = delete;
    THeldPart& operator=(const THeldPart&) = delete;
    TValue* v;
};

} // namespace

// The field offsets 0, 4, 8 and 10 have to match the layout of TGSel, since its values are raw
// copies of the struct. A changed member means a changed offset here.
void TGSel::RegisterClass() {
    if (!gClassList) return;
    const int32_t c = gClassList->RegisterClass(&gTGSelRecord, 1, sizeof(TGSel), nullptr);
    gClassList->AddField(c, 0x16D5815, kTypeTag, 0, 0);
    gClassList->AddField(c, 0x16D5825, kTypeTag, 0, 4);
    gClassList->AddField(c, 0x16D5835, kTypeInt16, 0, 8);
    gClassList->AddField(c, 0x16D5845, kTypeIndex16, 0, 10);
    for (TStruct* kind : {&gTGIndexSelRecord, &gTGScalerSelRecord, &gTGTypeSelRecord})
        gClassList->RegisterClass(kind, 1, sizeof(TGSel), nullptr);
}

// Succeeds only for a value of exactly kType with a payload of at least sizeof(TGSel) bytes; the
// tags of the derived kinds are refused. On failure `out` keeps what it held, so callers must look
// at the result before relying on it.
bool TGSel::From(const TValue* value, TGSel* out) {
    if (!value || value->Type() != kType || !value->payload ||
        value->size < static_cast<int16_t>(sizeof(TGSel)))
        return false;
    std::memcpy(out, reinterpret_cast<const void*>(value->payload), sizeof(TGSel));
    return true;
}

// The caller owns the returned value and has to release it, which the callers in this code leave
// to THeldPart.
TValue* TGSel::NewValue() const {
    return new TValue(kType, this, static_cast<int16_t>(sizeof(TGSel)), false);
}

namespace {

// Turns the message call into a method call. The cast is unchecked and rests on the method being
// registered on sClass, so that `self` is a CGSelObject.
uintptr_t SelObjectSelect(CObject* self, TMessage* message, const TValue* target,
                          const TValue* window) {
    return StatusAnswer(static_cast<CGSelObject*>(self)->Select(message, target, window));
}

} // namespace

TClass CGSelObject::sClass(kCGSelObjectClassTag, kCActorClassTag, 1, &CGSelObject::RegisterClass);

void CGSelObject::RegisterClass() {
    // Abstract: no constructor is registered.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGSelObject), nullptr);
    gClassList->AddField(c, kCgFieldObjectFlags, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(CGSelObject, objectFlags));
    // The two parameters are added in the order in which SelObjectSelect takes them: first the
    // target, then the window, which may be missing.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgSelect, &SelObjectSelect);
    AddParameter(&sClass, at, kElemDirectObject, kElementItself, 0, 4, 0);
    AddParameter(&sClass, at, kElemSelectWindowToken, kElementItself, kParamOptional, 4, 0);
}

CGSelObject::CGSelObject(const CObject* owner, CGContents* contents) : CActor(owner, contents) {}

CGSelObject::CGSelObject(const RItem& item, TClassInstanceSize size) : CActor(item, size) {}

// The constructor hands the contents to CActor as the next actor, and this reads it back. The cast
// is unchecked, so a selectable object must never get a next actor of another class.
CGContents* CGSelObject::Contents() const {
    return static_cast<CGContents*>(NextActor());
}

// The chart type is answered as the tag of its kind, and refused while the object has no contents
// or the contents has no type.
int32_t CGSelObject::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropCgChartTypeTag: {
        CGContents* contents = Contents();
        CGType* type = contents ? contents->GetType() : nullptr;
        if (!type) return kStatusPropertyRefused;
        out->AddToList(kTypeTag, type->KindTag(), true);
        return 0;
    }
    case kPropCgRefusedHere:
        return kStatusPropertyRefused;
    default:
        return CActor::GetProperty(tag, out, parameter, flag);
    }
}

// The contents hears of the write before anything changes, and afterwards gets the status by
// address, so it can replace the status that is returned. Calling ApplyProperty directly would
// skip both notices.
int32_t CGSelObject::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (CGContents* contents = Contents()) contents->WantChange();
    int32_t result = ApplyProperty(tag, value, parameter);
    IChanged(&result, parameter);
    return result;
}

int32_t CGSelObject::ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    return CObject::SetProperty(tag, value, parameter);
}

void CGSelObject::IChanged(int32_t* result, const TValue* partCode) {
    if (CGContents* contents = Contents()) contents->IChanged(result, this, partCode);
}

// Mode 0 hides and mode 1 shows; other modes leave the flag as it is.
void CGSelObject::Hide(int mode) {
    if (mode == 0)
        objectFlags |= kSelHidden;
    else if (mode == 1)
        objectFlags &= static_cast<uint16_t>(~kSelHidden);
}

// The base answer for an object without a colour: -1 and a null slot. The last argument is not
// written.
int16_t CGSelObject::GetColor(const TValue*, int16_t** slot, uint8_t*) {
    if (slot) *slot = nullptr;
    return -1;
}

void CGSelObject::SetColor(int16_t, uint8_t, const TValue*) {}

// Only a readable TGSel whose part is a value-list tag is turned down. Null or a value of another
// kind passes, and Select then hands it to the selection unchanged.
bool CGSelObject::PartCodeIsValidForSelect(const TValue* partCode) {
    TGSel sel;
    if (!TGSel::From(partCode, &sel)) return true;
    return !CGSelObject::IsValueListTag(sel.part);
}

// The fixed tags below answer only until the module exists and has its table; from then on the
// table alone decides, even for these tags.
bool CGSelObject::IsValueListTag(uint32_t tag) {
    // The module's table of value-list kinds decides once it is read.
    if (CGModule::sCGModule && CGModule::sCGModule->HasValueListKinds())
        return CGModule::sCGModule->IsValidValueListTag(tag);
    switch (tag) {
    case 0x16B481A:
    case 0x16B482A:
    case 0x16B483A:
    case 0x16B601A:
    case 0x16B603A:
    case 0x16B48FA:
        return true;
    default:
        return false;
    }
}

CGSelObject* CGSelObject::OfToken(const TToken& token) {
    CObject* object = token.Object();
    return CObject::IsA(object, kCGSelObjectClassTag) ? static_cast<CGSelObject*>(object) : nullptr;
}

// Changes the caller's part code in place: its element becomes 0 while the rest of the record
// stays. The token argument is not used, and directions other than kSelMoveObject are left to the
// caller with false.
bool CGSelObject::SelTokenForNext(int direction, TValue* partCode, TToken*) {
    if (direction != kSelMoveObject) return false;
    TGSel sel;
    if (TGSel::From(partCode, &sel)) {
        sel.element = 0;
        std::memcpy(reinterpret_cast<void*>(partCode->payload), &sel, sizeof sel);
    }
    return true;
}

// Points the token at the category axis that belongs to this object. Without a chart type or a
// matching axis the token keeps what it held.
void CGSelObject::CategoryAxisToken(TToken* token) {
    CGContents* contents = Contents();
    CGType* type = contents ? contents->GetType() : nullptr;
    if (!type) return;
    // A chart without categories has no such axis, so the token names the chart type itself.
    if (!type->IsCategoryChart()) {
        token->SetToken(type, nullptr);
        return;
    }
    // Here the main X axis is the answer whichever object asks, so the series and axis cases below
    // are not reached.
    if (!type->DrawsByCategory() && type->Axis(1) && type->Axis(1)->IsCategoryAxis()) {
        if (type->mainXAxis) token->SetToken(type->mainXAxis, nullptr);
        return;
    }
    // A series follows the X axis it is drawn on, overlay or main. An axis answers with itself, or
    // else with its other axis if that one is the category axis.
    if (auto* series = dynamic_cast<CGSeries*>(this)) {
        CGScaler* axis =
            (series->DisplayState() & kSeriesOverlay) ? type->overlayXAxis : type->mainXAxis;
        if (axis) token->SetToken(axis, nullptr);
    } else if (auto* axis = dynamic_cast<CGScaler*>(this)) {
        if (axis->IsCategoryAxis())
            token->SetToken(axis, nullptr);
        else if (axis->GetOtherAxis() && axis->GetOtherAxis()->IsCategoryAxis())
            token->SetToken(axis->GetOtherAxis(), nullptr);
    }
}

int32_t CGSelObject::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestMayCreate) {
        auto* p = static_cast<TTokMayCreateParams*>(params);
        const TStruct* asked = TStruct::FindClassInfo(p->elementClass);
        // Only the chart type class and classes derived from it may be created here; any other
        // request throws instead of answering 0.
        if (!::IsA(asked, kCGTypeClassTag)) ThrowError(kStatusCannotCreateHere);
        p->result = 1;
        return 0;
    }
    if (request == kTokRequestPiece) {
        auto* p = static_cast<TTokPieceParams*>(params);
        const uint32_t element = p->propertyTag;
        switch (element) {
        case kElemCgContents:
        case kElemCgContentsToo:
            if (CGContents* contents = Contents()) {
                p->destination->SetToken(contents, nullptr);
                return 0;
            }
            return kStatusNoPiece;
        case kElemCgCategoryAxis:
            CategoryAxisToken(p->destination);
            return 0;
        case kElemCgLegend:
            if (CGContents* contents = Contents()) {
                p->destination->SetToken(contents->LegendHelper(), nullptr);
                return 0;
            }
            return kStatusNoPiece;
        case kElemCgTitle:
            if (CGContents* contents = Contents()) {
                // The title helper with the title text as its piece.
                TGSel text;
                text.part = kPartCgText;
                THeldPart part(text.NewValue());
                p->destination->SetToken(contents->TitleHelper(), part.v);
                return 0;
            }
            return kStatusNoPiece;
        default:
            break;
        }
        // For example, a request for 0x57840 with a part code whose element is 0x145C87A yields a
        // token on this object with the same record, except that its element is now 0x57840.
        // Without a part code the record starts from the TGSel defaults.
        for (const uint32_t piece : kPieceElements) {
            if (piece != element) continue;
            TGSel sel;
            if (p->partCode && !TGSel::From(p->partCode, &sel)) {
                // A part code of another kind is dropped: the token names the object alone.
                p->destination->SetToken(this, nullptr);
                return 0;
            }
            if (!p->partCode) sel = TGSel{};
            sel.element = element;
            THeldPart part(sel.NewValue());
            p->destination->SetToken(this, part.v);
            return 0;
        }
        return kStatusNoPiece;
    }
    if (request == kTokRequestRelation) {
        auto* p = static_cast<TTokRelationParams*>(params);
        p->relation = 0;
        const TToken* other = p->other;
        // A token that names no property matches whichever property is asked about; one that names
        // a property must name the same one.
        if (other && other->Object() == this &&
            (!other->IsPropertyToken() || other->Property() == p->propertyTag) &&
            other->PartCode() == p->partCode)
            p->relation = 1;
        return 0;
    }
    return CActor::TokenAccessor(request, params);
}

int32_t CGSelObject::Select(TMessage* message, const TValue* target, const TValue* window) {
    const TToken* token =
        target && TToken::IsToken(target) ? static_cast<const TToken*>(target) : nullptr;
    // A target must be a token on this very object, otherwise this throws before the selection is
    // touched. A missing target passes here and ends below with status 0.
    if (target && (!token || token->Object() != this)) ThrowError(kStatusBadTokenPosition);
    CGContents* contents = Contents();
    CGSelection* selection = contents ? contents->GetSelection(1, window) : nullptr;
    if (!selection || !token || !message) return 0;
    // The first select message of a user action replaces the selection.
    if (!CUIThread::TestStateFlagInCur(kUIStateSelectionsAddUp)) {
        selection->Clear();
        CUIThread::SetStateFlagInCur(kUIStateSelectionsAddUp);
    }
    // BeginChange must be paired with EndChange, so an exception from adding the token is held
    // until the change is closed and only then thrown on.
    selection->BeginChange();
    selection->WillChangeSel(0);
    CException* held = nullptr;
    try {
        TValue* part = token->PartCode();
        if (part && PartCodeIsValidForSelect(part))
            selection->AddToken(this, part);
        else
            selection->AddToken(this, nullptr);
    } catch (CException* e) {
        held = e;
    }
    selection->EndChange();
    if (held) throw held;
    return 0;
}

void CGSelObject::DoubleClickAction(CView*, CGSelection*) {
    OpenChartInfoWindow();
}

// Does nothing unless the application's default command is a mouse command.
void SwitchOnArrowCommand() {
    CCommandList* list = ApplicationCommandList();
    CCommand* arrow = list ? list->DefaultCommand() : nullptr;
    if (CObject::IsA(arrow, kCMouseCommandClassTag))
        static_cast<CMouseCommand*>(arrow)->SwitchOn(0);
}

void OpenChartInfoWindow() {
    SwitchOnArrowCommand();
    if (gApplication) gApplication->OpenModelessWindow(kChartModelessWindow, nullptr);
}

// The clone destination may be the document itself or an object inside one; null when neither
// leads to a document.
CMivoDocument* CGCloneTargetDocument(const TClonePB* pb) {
    CObject* destination = pb ? pb->destination : nullptr;
    if (!destination) return nullptr;
    if (auto* document = dynamic_cast<CMivoDocument*>(destination)) return document;
    return dynamic_cast<CMivoDocument*>(destination->Document());
}

// A destination that is itself a contents wins. Otherwise the copy of `source` recorded in the
// target document is used, so the source must have been cloned first.
CGContents* CGCloneTargetContents(const TClonePB* pb, CGContents* source) {
    if (auto* target = dynamic_cast<CGContents*>(pb ? pb->destination : nullptr)) return target;
    CMivoDocument* document = CGCloneTargetDocument(pb);
    CMivoDocument::TClonedPiece piece;
    if (document && source && document->FindClone(source, nullptr, 0, &piece))
        return dynamic_cast<CGContents*>(piece.clone);
    return nullptr;
}

// Gives the index under which a style is known in the target list. Indexes of 0 or less pass
// through, so -1 stays -1, while 5 without a target list becomes 0. With no source list, or the
// same list on both sides, 5 stays 5; between two lists the index Transfer returns replaces it.
int16_t CGStyleInto(CStyleList* from, CStyleList* to, int16_t style) {
    if (style <= 0 || !to) return style > 0 ? 0 : style;
    if (!from || from == to) {
        to->UseFreeAt(style, true);
        return style;
    }
    return static_cast<int16_t>(to->Transfer(from, style, kStyleTransferBetweenLists, 0));
}

// Accepts a value1 of 0 or kClonePurposePiece and throws for others. The block is read without a
// test, so it must not be null.
void CGCheckCloneMode(const TClonePB* pb) {
    if (pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kStatusCgCloneRefused);
}

CObject* CGSelObject::Clone(TClonePB* pb) {
    if (pb && pb->phase == kClonePassMake) {
        CObject* copy = CObject::Clone(pb);
        if (auto* sel = dynamic_cast<CGSelObject*>(copy)) sel->objectFlags = objectFlags;
        // The destination's document records the pair, so that the lists and links copied
        // after it find the copy.
        CMivoDocument* target = CGCloneTargetDocument(pb);
        // The pair is recorded only while the target document has a clone under way, that is, at a
        // level above 0.
        if (copy && target && target->CloneLevel() > 0)
            target->AddClone(this, nullptr, copy, nullptr);
        return copy;
    }
    // This pass makes no copy: the base class does its part and the object itself is returned, not
    // the base result.
    if (pb && pb->phase == kClonePassTransfer) {
        CObject::Clone(pb);
        return this;
    }
    return CObject::Clone(pb);
}

void CGSelObject::FlattenExtra(int16_t phase, void* parameterBlock) {
    CActor::FlattenExtra(phase, parameterBlock);
    // Set after the base class has handled the phase, so CActor still sees the flags as they were.
    if (phase == kFlattenTakenOut) objectFlags |= kSelRemoved;
}
