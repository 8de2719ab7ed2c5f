/*
 * Implements the button component: its stored fields, titles and chosen value, formulas and
 * command, copying and size. Changes from outside arrive as property tags; SetProperty hands them
 * to SetOwnProperty and rebuilds the views after a visible change. Titles are counted from 1, and
 * the value is a title's number or 0. A press runs the action formula if there is one, otherwise
 * the command, and setting one of these as a property takes the other away. Formulas that refer to
 * the value are recalculated through the dependency index.
 */
#include "extensions/Button/contents/button_contents.h"

#include "calc/formula/formula_service.h"
#include "components/commands/command.h"
#include "components/commands/document_commands.h"
#include "components/commands/command_list.h"
#include "components/commands/command_wrapper.h"
#include "components/kernel/clone_kinds.h"
#include "components/kernel/component_formulas.h"
#include "components/kernel/containers.h"
#include "components/styles/style_list.h"
#include "components/styles/style.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/numeric/platform_wrappers.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "extensions/Button/calc/bt_formula_edit_interface.h"
#include "extensions/Button/calc/calc_bt_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "text/styles/char_style.h"
#include "ui/views/layout/layouter.h"
#include "ui/component_views/mivo_view.h"
#include "ui/views/view_list.h"
#include "extensions/Button/module/button_module_document.h"
#include "extensions/Button/module_entry.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document_save.h"
#include "text/styles/text_styles.h"

#include <algorithm>

TClass CButtonContents::sClass(kCButtonContentsClassTag, kCMivoComponentClassTag, 2,
                               &CButtonContents::RegisterClass);

namespace {

// The base component's answer for a change it made, and the text styles' flag of a character
// style property.
constexpr int32_t kStatusComponentChanged = 0x1454818;
constexpr uint16_t kStylePropCharacter = 0x1;
// The top byte of the address parts of the button's containers.
constexpr uint32_t kBtContainerPartByte = 0x80;

} // namespace

namespace {

constexpr uint32_t kTypeItemReference = 0x1F4000;
constexpr uint32_t kTypeStrListRef = 0xDF052;
constexpr uint32_t kTypeStyleIndex16 = 0x45080;
constexpr uint32_t kTypeString = 0xC8042;

// The parameters of the constructor made by tag: the owner object and the component's entry.
constexpr uint32_t kParamBtOwner = 0x3C037;
constexpr uint32_t kTypeBtOwner = 0x3C052;
constexpr uint32_t kParamBtEntry = 0x1454017;
constexpr uint32_t kTypeBtEntry = 0x35800;

// Document formats up to this one know no button alignment: their buttons are centred.
constexpr uint16_t kFormatLastWithoutAlignment = 0x2FF;

// The class-tag answers of a button.
constexpr uint32_t kPropClassTagA = 0x7D0DA;
constexpr uint32_t kPropClassTagB = 0x7D0EA;
constexpr uint32_t kPropClassTagC = 0x7D0FA;

// The formula flags of an action formula.
constexpr uint16_t kBtActionFormulaFlags = 2048;

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

// Gives a code's position in its table counted from 1, which is how kind and style are stored, and
// 0 for a code not in the table. GetProperty goes the other way by indexing with the number less
// 1.
template <size_t N>
int16_t NumberOfCode(const uint32_t (&codes)[N], uint32_t code) {
    for (size_t i = 0; i < N; ++i)
        if (codes[i] == code) return int16_t(i + 1);
    return 0;
}

bool IsAlignment(uint32_t code) {
    return code == kBtAlignLeft || code == kBtAlignCentre || code == kBtAlignRight;
}

// Null for a null object and for a document of another class, so callers have to test the answer.
CMivoDocument* DocumentOf(const CObject* object) {
    return object ? dynamic_cast<CMivoDocument*>(object->Document()) : nullptr;
}

// The length is passed in bytes: a title of five UTF-16 units gives 10.
CStr TitleString(std::u16string_view text) {
    CStr s;
    s.Set(text.data(), int32_t(text.size() * sizeof(char16_t)), kStrEncodingUTF16);
    return s;
}

// Clone kinds that move a component or show it again instead of copying it (the component
// base answers them with the component itself).
bool MakesNoCopy(const TClonePB* pb) {
    // A clone for a piece belongs here only if it already carries a filled result value; without
    // one it still makes a copy.
    return pb->kind == kCloneKindMoveFirst || pb->kind == kCloneKindMoveSecond ||
           pb->kind == kCloneKindShowAgain ||
           (pb->value1 == kClonePurposePiece && pb->resultValue && !pb->resultValue->IsEmpty());
}

// A new button without titles heading a new cluster of the container of `destination`'s
// document; the caller gets the creation reference.
CButtonContents* NewButtonHead(const CObject* destination) {
    // A missing destination, a missing document and a container that is no cluster store all end
    // in a null store, which throws before anything is created.
    CDocument* document = destination ? destination->Document() : nullptr;
    auto* store = dynamic_cast<IClusterStore*>(document ? document->ItemContainer() : nullptr);
    if (!store) ThrowError(kStatusMissing);
    return NewClusterHead(store, kCButtonContentsClassTag,
                          [](CObject* placeholder) { return new CButtonContents(placeholder); });
}

} // namespace

// Empty lines are held back until a filled line follows, so breaks at either end make no titles.
// The text CR A CR CR B CR gives three titles, A, an empty one and B: the first break comes before
// any title, the empty line after A waits in pendingEmpty until B arrives, and the last break
// merely ends B.
std::vector<std::u16string> SplitButtonTitles(std::u16string_view text) {
    std::vector<std::u16string> lines;
    if (text.empty()) return lines;
    std::u16string current;
    bool started = false; // a non-empty title was seen
    size_t pendingEmpty = 0;
    auto endLine = [&] {
        if (current.empty()) {
            // Empty lines count only between titles.
            if (started) ++pendingEmpty;
            return;
        }
        lines.insert(lines.end(), pendingEmpty, std::u16string());
        pendingEmpty = 0;
        lines.push_back(std::move(current));
        // A string that was moved from holds an unspecified text, so it is cleared before it
        // collects the next line.
        current.clear();
        started = true;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Two equal break characters stay two breaks: A CR CR B holds an empty line, A CR LF B
        // does not.
        if (c == kCR || c == kLF) {
            // CR LF and LF CR are one break.
            if (i + 1 < text.size() && (text[i + 1] == kCR || text[i + 1] == kLF) &&
                text[i + 1] != c)
                ++i;
            endLine();
        } else {
            current.push_back(c);
        }
    }
    // The last line without break; trailing breaks make no empty titles.
    if (!current.empty()) endLine();
    return lines;
}

// The parameters come in the order in which RegisterClass adds them, owner before entry. The entry
// is cut to 32 bits before it becomes signed, so a negative one keeps its value.
CObject* CButtonContents::Make(uintptr_t owner, uintptr_t index) {
    return new CButtonContents(reinterpret_cast<const CObject*>(owner),
                               static_cast<int32_t>(static_cast<uint32_t>(index)));
}

CObject* CButtonContents::MakeStored(const RItem& item, TClassInstanceSize size) {
    return new CButtonContents(item, size);
}

void CButtonContents::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 2, sizeof(CButtonContents), &MakeStored);
    // Each row ties a stored field's tag to a type and to the member's offset in the object. A
    // member whose type or width changes needs its row changed with it.
    const TClassField fields[] = {
        {kFieldBtFlags, kTypeUInt32, VL_FIELD_OFFSET(CButtonContents, flags)},
        {kFieldBtValue, kTypeInt32, VL_FIELD_OFFSET(CButtonContents, value)},
        {kFieldBtKind, kTypeInt16, VL_FIELD_OFFSET(CButtonContents, kind)},
        {kFieldBtStyle, kTypeInt16, VL_FIELD_OFFSET(CButtonContents, style)},
        {kFieldBtDependency, kTypeIndex, VL_FIELD_OFFSET(CButtonContents, dependencyIndex)},
        {kFieldBtCommandTag, kTypeTag, VL_FIELD_OFFSET(CButtonContents, commandTag)},
        {kFieldBtCommandName, kTypeStringObjectRef, VL_FIELD_OFFSET(CButtonContents, commandName)},
        {kFieldBtDocuCommand, kTypeItemReference, VL_FIELD_OFFSET(CButtonContents, docuCommand)},
        {kFieldBtTextStyle, kTypeStyleIndex16, VL_FIELD_OFFSET(CButtonContents, textStyle)},
        {kFieldBtTitles, kTypeStrListRef, VL_FIELD_OFFSET(CButtonContents, titles)},
        {kFieldBtLayouter, kTypeInt16, VL_FIELD_OFFSET(CButtonContents, layouterId)},
        {kFieldBtTitleFormula, kTypeIndex, VL_FIELD_OFFSET(CButtonContents, titleFormula)},
        {kFieldBtEnabledFormula, kTypeIndex, VL_FIELD_OFFSET(CButtonContents, enabledFormula)},
        {kFieldBtActionFormula, kTypeIndex, VL_FIELD_OFFSET(CButtonContents, actionFormula)},
        {kFieldBtAlignment, kTypeEnumeration, VL_FIELD_OFFSET(CButtonContents, alignment)},
    };
    gClassList->AddFields(c, fields);
    RegisterMessageHandlers();
    // Makers are registered only where a constructor list exists. The order of the two parameters
    // must stay that of Make's arguments, since both arrive there as plain integers.
    if (gConstructorList) {
        const int32_t maker = RegisterMaker(kCButtonContentsClassTag, &Make);
        gConstructorList->AddParameter(maker, kParamBtOwner, kTypeBtOwner, 0, 4, 0);
        gConstructorList->AddParameter(maker, kParamBtEntry, kTypeBtEntry, 0, 4, 0);
    }
}

// A button made this way has a title list and a character style from the start. The constructor
// below sets neither: it serves new cluster heads, which get both from CopyInto.
CButtonContents::CButtonContents(const CObject* owner, int32_t index)
    : CMivoComponent(owner, DocumentActor(owner), 0, index) {
    EnsureTitles();
    if (CMivoDocument* document = DocumentOf(owner))
        if (CTextStyles* styles = document->TextStyles())
            textStyle = int16_t(styles->DefaultCharStyle());
}

CButtonContents::CButtonContents(const CObject* owner)
    : CMivoComponent(owner, DocumentActor(owner), 0, 0) {}

// Nothing is checked here. The fields may be out of range until FlattenExtra runs
// SettleStoredFields in the phase after the cluster was read.
CButtonContents::CButtonContents(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size) {
    // Every stored field comes from the cluster; the document command is read there too.
    docuCommand = RItem();
}

CButtonContents::~CButtonContents() {
    // The views live on as orphans until their windows drop them.
    if (views) {
        {
            // `views` points to one view or to a list of views, as viewsIsList tells, and the
            // iterator walks either. The inner block ends the iterator before the list it walks is
            // released; a single view is not released here.
            TViewsIterator each(views, viewsIsList);
            CObject* view = nullptr;
            while (each.PlusPlus(&view))
                if (CObject::IsA(view, kCMivoViewClassTag))
                    static_cast<CMivoView*>(view)->ClearOwner();
        }
        if (viewsIsList) views->Release();
        views = nullptr;
    }
    DropLoadedCommand();
    if (calcInterface) calcInterface->Release();
    if (titles) titles->Release();
    if (commandName) commandName->Release();
}

CMivoDocument* CButtonContents::ButtonDocument() const {
    return DocumentOf(this);
}

CStrList* CButtonContents::EnsureTitles() {
    // Owned by the button, so that it is stored in the button's cluster.
    if (!titles) titles = new CStrList(this, 1, 0, kBtTitleListFlags);
    return titles;
}

int32_t CButtonContents::TitleCount() const {
    return titles ? titles->Count() : 0;
}

// Any number outside 1 to the title count gives an empty text, so callers may ask for value 0,
// which stands for no chosen title.
void CButtonContents::Title(int32_t n, CStr* out) const {
    *out = CStr();
    if (titles && n >= 1 && n <= titles->Count()) titles->GetAt(n, out);
}

// The copy is made before the old name is released, because `name` may be the button's own
// commandName. Null removes the name.
void CButtonContents::SetCommandName(const CStr* name) {
    CStr* copy = nullptr;
    if (name) {
        copy = new CStr(this);
        *copy = *name;
    }
    if (commandName) commandName->Release();
    commandName = copy;
}

void CButtonContents::Initialize(const TValue* initial, bool* done, const TValue* properties,
                                 bool apply, TMessage* message) {
    // The base is told not to apply the properties. They are applied at the end of this method,
    // when the button has a title, because a value is limited by the number of titles.
    CMivoComponent::Initialize(initial, done, properties, false, message);
    if (initial && done && !*done) {
        SetValueProperty(initial);
        *done = true;
    }
    CStrList* list = EnsureTitles();
    if (list->Count() == 0) {
        CStr title;
        try {
            ResGetString(kBtStrDefaultTitle, kBtStringList, BtModuleDomain(), &title);
        } catch (CException* e) {
            // Without the module's texts the title stays empty.
            e->Release();
        }
        list->InsertBefore(list->Count() + 1, title);
    }
    if (apply && properties && !ProcessPropRecord(properties, nullptr, nullptr))
        ThrowError(kStatusPropertyRefused);
}

CStr* CButtonContents::CreateDefaultName() {
    return CreateDefaultNameFromDocuProp(kDocuPropButtonNumber, kBtStringList, kBtStrDefaultName,
                                         BtModuleDomain());
}

// Brings fields read from a cluster back into the ranges that the tables, the title list and the
// measuring expect. The list has to be filled before the value is checked against its count: a
// stored value 5 with three titles becomes 1, a negative one becomes 0.
void CButtonContents::SettleStoredFields() {
    if (kind < kBtKindPush || kind > kBtKindInvisible) kind = kBtKindPush;
    if (style < kBtStyleMac || style > kBtStylePlatform) style = kBtStylePlatform;
    if (layouterId < kBtLayouterAuto || layouterId > kBtLayouterLast) layouterId = kBtLayouterAuto;
    if (!IsAlignment(alignment)) alignment = kBtAlignCentre;
    if (value < 0) value = 0;
    CStrList* list = EnsureTitles();
    if (list->Count() == 0) list->InsertBefore(1, CStr());
    if (value > list->Count()) value = 1;
    // A name no command can have (they are shorter) names nothing.
    if (commandName && commandName->ByteLength() >= kBtCommandNameLimit) SetCommandName(nullptr);
    // A style index the document's list does not hold: the default character style.
    if (CMivoDocument* document = ButtonDocument())
        if (CTextStyles* styles = document->TextStyles()) {
            TStyleDataHeader header;
            if (textStyle <= 0 || !styles->ReadHeader(textStyle, &header))
                textStyle = int16_t(styles->DefaultCharStyle());
        }
}

void CButtonContents::FlattenExtra(int16_t phase, void* parameter) {
    CMivoComponent::FlattenExtra(phase, parameter);
    // The base has handled the phase by now, so the fields are checked after it is done with them.
    if (phase == kFlattenClusterRead) SettleStoredFields();
    if (phase == kFlattenTakenOut) {
        // Out of the document: its character style and its formulas are given up.
        if (CMivoDocument* document = ButtonDocument())
            if (CTextStyles* styles = document->TextStyles())
                if (textStyle > 0) styles->DeleteAt(textStyle);
        // The service is looked up only if there is something to delete. It gets the whole button
        // and removes the formulas of all parts in one call.
        if (titleFormula || enabledFormula || actionFormula) {
            auto* service =
                static_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
            if (service && service->IsA(kCCalculatorClassTag)) service->DeleteAllFormulas(this);
        }
    }
    // Coming from a format without alignment, the field is set to centre without notice. Going to
    // such a format, a left or right alignment would be lost, so the change is reported and drawn:
    // from 0x300 to 0x2FF a left-aligned button becomes centred and its views are rebuilt.
    if (phase == kFlattenConvertFormat && parameter) {
        const auto* formats = static_cast<const TDocuFormatConversion*>(parameter);
        if (formats->from <= kFormatLastWithoutAlignment) {
            alignment = kBtAlignCentre;
        } else if (formats->to <= kFormatLastWithoutAlignment && alignment != kBtAlignCentre) {
            alignment = kBtAlignCentre;
            Changed(kPropBtAlignment, false);
            RebuildViews(false);
        }
    }
}

// ---- copies ----

void CButtonContents::CopyInto(CButtonContents* copy, TClonePB* pb) const {
    copy->flags = flags;
    copy->value = value;
    copy->kind = kind;
    copy->style = style;
    // These numbers still name formulas of this button's list. They stay so until the transfer
    // pass, where TransferInto clears them and has the formulas made again for the copy.
    copy->titleFormula = titleFormula;
    copy->enabledFormula = enabledFormula;
    copy->actionFormula = actionFormula;
    copy->alignment = alignment;
    copy->commandTag = commandTag;
    copy->SetCommandName(commandName);
    // The copy names the same command item and owns a use of it, as this button does: deleting
    // either gives back only its own use.
    copy->docuCommand = docuCommand;
    if (Sorvex::IItemRecord* record = copy->docuCommand.Record()) record->ChangeUseCount(true);
    copy->textStyle = textStyle;
    copy->layouterId = layouterId;
    if (titles) {
        // CloneIfNeedBe may leave the copy's present list in place. Comparing the pointers keeps
        // that list from being released while the copy still refers to it; only a different object
        // takes its place.
        CObject* cloned = copy->titles;
        CMivoDocument::CloneIfNeedBe(titles, pb, copy, &cloned);
        if (cloned != copy->titles) {
            if (copy->titles) copy->titles->Release();
            copy->titles = static_cast<CStrList*>(cloned);
        }
    }
}

// Works in passes. The make pass creates the copy and fills its fields, the transfer pass then
// carries over what depends on the document or on this button's formulas, and all other passes are
// left to the base.
CObject* CButtonContents::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassMake) {
        CButtonContents* head = nullptr;
        // A result that is already given, or a clone that makes no copy, needs no new cluster.
        // Otherwise purpose 0 and pieces are copied, and any other purpose is refused before a
        // cluster is created.
        if (!pb->result && !MakesNoCopy(pb)) {
            if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
                ThrowError(kStatusBtCloneClass);
            pb->result = head = NewButtonHead(pb->destination ? pb->destination : this);
        }
        // A copy that fails on the way leaves no button made for it behind.
        return MakeCopyOrDrop(pb, head, [&] {
            CObject* made = CMivoComponent::Clone(pb);
            // For a move the base answers this button itself. Copying the button into itself would
            // count another use of its command item, so that case is left out.
            if (made != this && CObject::IsA(made, kCButtonContentsClassTag))
                CopyInto(static_cast<CButtonContents*>(made), pb);
            return made;
        });
    }
    // A result that is this very button is left to the base, since TransferInto would clear the
    // formula numbers it is about to transfer.
    if (pb->phase == kClonePassTransfer && pb->result != this &&
        CObject::IsA(pb->result, kCButtonContentsClassTag)) {
        CObject* result = CMivoComponent::Clone(pb);
        TransferInto(static_cast<CButtonContents*>(pb->result));
        return result;
    }
    return CMivoComponent::Clone(pb);
}

void CButtonContents::TransferInto(CButtonContents* copy) {
    CMivoDocument* from = ButtonDocument();
    CMivoDocument* to = copy->ButtonDocument();
    // The style index and the command item belong to a document and need mapping only between two
    // different ones. Formulas belong to a single button, so the part after this block runs for
    // copies within one document too.
    if (from && to && from != to) {
        CTextStyles* fromStyles = from->TextStyles();
        CTextStyles* toStyles = to->TextStyles();
        if (fromStyles && toStyles) {
            const int32_t index = toStyles->Transfer(
                fromStyles, textStyle, kStyleTransferBetweenLists, kCCharStyleClassTag);
            // A style that could not be transferred is replaced by the target's default, because
            // the old index means nothing in the other list.
            copy->textStyle = index > 0 ? int16_t(index) : int16_t(toStyles->DefaultCharStyle());
        }
        to->TransferDocuCommand(&copy->docuCommand);
        // A command item that stayed this document's is no item of the copy's document: the
        // copy gives its use back and finds its command by name there.
        if (!copy->docuCommand.IsEmpty() && copy->docuCommand.Record() == docuCommand.Record()) {
            if (Sorvex::IItemRecord* record = copy->docuCommand.Record())
                record->ChangeUseCount(false);
            copy->docuCommand = RItem();
        }
    }
    // The copy's formula numbers name formulas of this button's list: the service makes each
    // formula again at the copy, which sets the copy's number. This button keeps its own.
    const struct {
        int16_t part;
        uint32_t* number;
        uint16_t flags;
    } parts[] = {{kBtPartTitle, &copy->titleFormula, 0},
                 {kBtPartEnabled, &copy->enabledFormula, 0},
                 {kBtPartAction, &copy->actionFormula, kBtActionFormulaFlags}};
    auto* service = static_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
    for (const auto& p : parts) {
        // Number and title flag are cleared before the service is asked. Without a calculator the
        // copy so ends up with no formula, instead of keeping a number from another button's list.
        if (!*p.number) continue;
        *p.number = 0;
        if (p.part == kBtPartTitle) copy->flags &= ~kBtFlagTitleFormula;
        copy->SetClusterDirty();
        if (!service || !service->IsA(kCCalculatorClassTag)) continue;
        service->TransferFormula(TAddress(this, uint32_t(p.part)), TAddress(copy, uint32_t(p.part)),
                                 p.flags, nullptr, 0);
    }
}

// ---- tokens ----

int32_t CButtonContents::TokenAccessor(int32_t request, void* params) {
    // A piece request with another tag or without a destination goes on to the base at the end.
    if (params && request == kTokRequestPiece) {
        auto* p = static_cast<TTokPieceParams*>(params);
        if (p->propertyTag == kBtPieceRequest && p->destination) {
            p->destination->SetToken(this, nullptr);
            return 0;
        }
    }
    if (params && request == kTokRequestInsertionPos) {
        auto* p = static_cast<TTokPositionParams*>(params);
        if (!p->partCode || p->partCode->Type() != kTypeIndex || !p->result)
            return kStatusBtWrongRequest;
        const int32_t index = p->partCode->GetIndex();
        // The answer carries the place as an index. For index 3, after gives 4, before gives 3 and
        // replace gives -3, the minus sign telling a replacement from an insertion at 3. The
        // beginning is 1 whatever the index, and an unknown position keeps the end.
        int32_t at = kBtPositionEnd;
        if (p->position == BtCode("afte"))
            at = index + 1;
        else if (p->position == BtCode("befo"))
            at = index;
        else if (p->position == BtCode("bgng"))
            at = 1;
        else if (p->position == BtCode("rplc"))
            at = -index;
        // The token keeps a reference to its part code.
        TempRef<TValue> part(new TValue(kTypeIndex, uintptr_t(uint32_t(at))));
        p->result->SetToken(this, part.Get());
        return 0;
    }
    if (request == kTokRequestAddressToken) {
        // Only an address of the button's containers names the button.
        auto* p = static_cast<TTokAddressParams*>(params);
        // The top byte decides: part 0x80000002 passes, 0x00000002 is refused. A button without
        // containers refuses every address.
        if (!p || !p->token || !Containers() || (p->part >> 24) != kBtContainerPartByte)
            return kStatusNoGenericAddr;
        p->token->SetToken(this, nullptr);
        return 0;
    }
    return CMivoComponent::TokenAccessor(request, params);
}

// ---- titles and value ----

int32_t CButtonContents::ParseTitle(const CStr& text) {
    // Rewrites the list in place: lines replace the titles at their position, further lines are
    // added and surplus titles are cut. With titles A, B, C the text X CR Y replaces two and cuts
    // the third, and a chosen value 3 goes back to 1. The answer is 0 when nothing changed, on
    // which the title property sends no change message.
    const std::vector<std::u16string> lines = SplitButtonTitles(text.ToUTF16());
    CStrList* list = EnsureTitles();
    bool changed = false;
    int32_t n = 0;
    for (const std::u16string& line : lines) {
        ++n;
        const CStr title = TitleString(line);
        if (n <= list->Count()) {
            if (list->ReplaceAt(n, title)) changed = true;
        } else {
            list->InsertBefore(n, title);
            changed = true;
        }
    }
    while (list->Count() > n) {
        const int32_t before = list->Count();
        list->DeleteAt(before);
        changed = true;
        // A title that stays (one whose use count only went down, or a freed entry) ends the
        // cut: a damaged count would otherwise take as many steps as it says.
        if (list->Count() >= before) break;
    }
    // An empty text has no lines and so cuts the whole list. One empty title is put back, so that
    // title 1 exists again.
    if (list->Count() == 0) {
        list->InsertBefore(1, CStr());
        changed = true;
    }
    if (value > list->Count()) value = 1;
    return changed ? kStatusChangeDone : 0;
}

// The last title gets its carriage return too: A and B give A CR B CR. ParseTitle reads this back
// as the same two titles, but it makes no titles from empty lines at either end.
void CButtonContents::UnParseTitle(CStr* text) const {
    *text = CStr();
    const int32_t count = TitleCount();
    for (int32_t i = 1; i <= count; ++i) {
        CStr title;
        titles->GetAt(i, &title);
        text->Concat(title);
        text->Concat(kCR);
    }
}

// Limits the value to 0 up to the title count: with three titles 9 becomes 3 and -2 becomes 0, and
// a check box with one title holds 0 or 1. The comparison uses the limited value, so setting 9
// while 3 is stored answers false and recalculates nothing. Dirty marks and change messages are
// left to the callers.
bool CButtonContents::SetValue(int32_t newValue) {
    const int32_t count = TitleCount();
    if (newValue >= count) newValue = count;
    if (newValue < 0) newValue = 0;
    if (newValue == value) return false;
    value = newValue;
    RecalcValueDependants();
    return true;
}

// Without a dependency index no formula refers to the value and nothing is done. The service is
// looked up by name and its class is tested before use, since the cast itself checks nothing.
void CButtonContents::RecalcValueDependants() {
    if (!dependencyIndex) return;
    auto* service = static_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
    if (!service || !service->IsA(kCCalculatorClassTag)) return;
    CMivoDocument* document = ButtonDocument();
    service->RecalcDependees(document ? static_cast<CObject*>(document) : this,
                             int32_t(dependencyIndex), true);
}

// ---- properties ----

int32_t CButtonContents::Announce(uint32_t tag) {
    // Called before a field is altered, so that whoever is asked still finds the old state;
    // Changed follows when the new one is stored.
    return WantChange(tag, 0, nullptr);
}

int32_t CButtonContents::GetValueProperty(TValue* out) const {
    if (!out) return 0;
    switch (kind) {
    case kBtKindRadio:
    case kBtKindPopup:
        if (flags & kBtFlagValueIsText) {
            if (value >= 1 && value <= TitleCount()) {
                TempRef<CStr> text;
                text.Attach(new CStr);
                Title(value, text.Get());
                out->Set(text.Get(), kCStrClassTag);
            }
        } else {
            out->Set(kTypeInt32, uintptr_t(uint32_t(value)));
        }
        return 0;
    case kBtKindCheckBox:
        out->Set(kTypeInt32, uintptr_t(uint32_t(value ? 1 : 0)));
        return 0;
    default: {
        TempRef<CStr> text;
        text.Attach(new CStr);
        Title(1, text.Get());
        out->Set(text.Get(), kCStrClassTag);
        return 0;
    }
    }
}

// A text chooses the title it matches: with titles Red and Green, Green sets value 2. A text
// without a match changes nothing and is no error. Any other type is read as a number and limited
// by SetValue, whose answer decides whether a change is recorded at all.
int32_t CButtonContents::SetValueProperty(const TValue* in) {
    if (!in) return 0;
    int32_t wanted = 0;
    if (in->Type() == kTypeString || in->Type() == kCStrClassTag) {
        CStr* text = in->AcquireStr();
        int32_t found = 0;
        if (text && titles) {
            uint16_t code = 0;
            // A found position counts only together with code 1; with any other code the text is
            // treated as not found.
            found = titles->Find(*text, 0, &code);
            if (code != 1) found = 0;
        }
        if (text) text->Release();
        if (found <= 0) return 0;
        wanted = found;
    } else {
        wanted = in->GetInt32();
    }
    if (!SetValue(wanted)) return 0;
    if (CMivoDocument* document = ButtonDocument()) document->IncDirty();
    SetClusterDirty();
    Changed(kPropBtValue, false);
    return kStatusChangeDone;
}

// Asks three places in turn: the button's own tags, the base component and last the character
// style. For the button's own tags a null `out` is allowed and just gets the status.
int32_t CButtonContents::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    switch (tag) {
    case kPropBtGenericValue:
    case kPropBtValue:
        return GetValueProperty(out);
    case kPropBtPopupValue:
        if (kind != kBtKindPopup) return kStatusBtNotPopup;
        if (out) out->Set(kTypeIndex, uintptr_t(uint32_t(value)));
        return 0;
    case kPropBtKind:
        // The clamp keeps the index inside the table: kind 0 would answer the first code and kind
        // 9 the fifth.
        if (out) out->Set(kTypeEnumeration, kBtKindCodes[std::clamp<int>(kind, 1, 5) - 1]);
        return 0;
    case kPropBtStyle:
        if (out) out->Set(kTypeEnumeration, kBtStyleCodes[std::clamp<int>(style, 1, 3) - 1]);
        return 0;
    case kPropBtValueType:
        if (out)
            out->Set(kTypeEnumeration,
                     (flags & kBtFlagValueIsText) ? kValueTypeText : kValueTypeIndex);
        return 0;
    case kPropBtTitleList:
        if (out && titles) out->Set(titles, kCStrListClassTag);
        return 0;
    case kPropBtTitleText: {
        // Held, so that a failure while joining the titles lets go of the text.
        TempRef<CStr> text;
        text.Attach(new CStr);
        UnParseTitle(text.Get());
        if (out) out->Set(text.Get(), kCStrClassTag);
        return 0;
    }
    case kPropBtCommandName:
        if (out && commandName) out->Set(commandName, kCStrClassTag);
        return 0;
    case kPropBtTitleFormula:
        // Without a title formula `out` gets nothing, whereas the enabled and action formulas
        // answer an empty text through GetFormulaText.
        if (!titleFormula) return 0;
        return GetFormulaText(tag, out, titleFormula);
    case kPropBtEnabledFormula:
        return GetFormulaText(tag, out, enabledFormula);
    case kPropBtActionFormula:
        return GetFormulaText(tag, out, actionFormula);
    case kPropCalcInterface:
        if (out) out->Set(CalcInterface(), kTypeCalcInterface);
        return 0;
    case kPropBtActionKind:
        if (out) out->Set(kTypeTag, actionFormula ? kPropBtActionFormula : kPropBtCommandName);
        return 0;
    case kPropBtLayouter:
        if (out) out->Set(kTypeInt16, uintptr_t(uint16_t(layouterId)));
        return 0;
    case kPropBtAlignment:
        // A radio group has no alignment: reading it is answered as not available, and setting it
        // is ignored.
        if (kind == kBtKindRadio) return kStatusBtNotAvailable;
        if (out) out->Set(kTypeEnumeration, alignment);
        return 0;
    case kPropBtComponentFlag:
        if (out) out->Set(kTypeBoolean, (flags & kBtFlagComponent) ? 1 : 0);
        return 0;
    case kPropBtFillContainer: {
        // One answer for each container the button is in.
        CContainers* list = Containers();
        for (int32_t slot = 1; out && list && slot <= list->Count(); ++slot)
            if (list->ElementValid(slot))
                out->AddToList(kTypeBoolean,
                               uintptr_t(CContainers::ReadContFlag(list, slot, kContConnected)),
                               true);
        return 0;
    }
    case kPropBtSelf:
        if (out) out->Set(this, kCButtonContentsClassTag);
        return 0;
    case kPropBtTitleEditor: {
        if (!out) return 0;
        CMivoDocument* document = ButtonDocument();
        TempRef<CBtFormulaEditInterface> editor;
        editor.Attach(new CBtFormulaEditInterface(
            document ? static_cast<const CObject*>(document->RuntimeOnlyHome()) : nullptr, this,
            uint32_t(kBtPartTitle)));
        out->Set(editor.Get(), kCBtFormulaEditInterfaceClassTag);
        return 0;
    }
    case kPropClassTagA:
    case kPropClassTagB:
    case kPropClassTagC:
        if (out) out->Set(kTypeTag, kCButtonContentsClassTag);
        return 0;
    default: {
        // Only the refusal of an unknown tag leads on to the style. Any other status of the base,
        // errors included, is final.
        const int32_t status = CMivoComponent::GetProperty(tag, out, parameter, flag);
        if (status != kStatusPropertyRefused) return status;
        // The button's character style answers for the rest.
        CMivoDocument* document = ButtonDocument();
        CTextStyles* styles = document ? document->TextStyles() : nullptr;
        if (!styles) return status;
        return styles->GetStyleProperty(textStyle, tag, out, flag);
    }
    }
}

int32_t CButtonContents::SetProperty(uint32_t tag, const TValue* in, const TValue* parameter) {
    // The rebuild hangs on the status alone: a case of SetOwnProperty that returns
    // kStatusChangeDone is drawn again, one that returns 0 is not. A new property that shows
    // nothing belongs in the list below.
    const int32_t status = SetOwnProperty(tag, in, parameter);
    // Every change the button shows is drawn again; the formulas and the command show nothing.
    const bool shown = tag != kPropBtTitleFormula && tag != kPropBtEnabledFormula &&
                       tag != kPropBtActionFormula && tag != kPropBtCommandName &&
                       tag != kPropBtDroppedCommand && tag != kPropBtComponentFlag;
    if (status == kStatusChangeDone && shown) RebuildViews(true);
    return status;
}

// The plain cases keep one order: test the input, Announce, store, mark the cluster dirty,
// Changed. The announcement is thus made on the old state and the change message on the new one.
// An input that is unusable returns 0 there before anything is announced.
int32_t CButtonContents::SetOwnProperty(uint32_t tag, const TValue* in, const TValue* parameter) {
    switch (tag) {
    case kPropBtGenericValue:
    case kPropBtValue:
        return SetValueProperty(in);
    case kPropBtPopupValue: {
        if (!in || !SetValue(in->GetIndex())) return 0;
        SetNitDirty();
        Changed(tag, false);
        return kStatusChangeDone;
    }
    case kPropBtKind: {
        const int16_t k = in ? NumberOfCode(kBtKindCodes, uint32_t(in->GetEnumeration())) : 0;
        if (k == 0) return 0;
        Announce(tag);
        kind = k;
        // Radio groups and pop-ups show a chosen title, so a button coming from another kind with
        // value 0 starts at title 1.
        if (value == 0 && (k == kBtKindRadio || k == kBtKindPopup)) value = 1;
        SetClusterDirty();
        Changed(tag, false);
        return kStatusChangeDone;
    }
    case kPropBtStyle: {
        const int16_t s = in ? NumberOfCode(kBtStyleCodes, uint32_t(in->GetEnumeration())) : 0;
        if (s == 0 || s == style) return 0;
        Announce(tag);
        style = s;
        SetClusterDirty();
        Changed(tag, false);
        return kStatusChangeDone;
    }
    case kPropBtValueType: {
        const auto code = in ? uint32_t(in->GetEnumeration()) : 0;
        if (code != kValueTypeText && code != kValueTypeIndex) return 0;
        const bool text = code == kValueTypeText;
        if (text == ((flags & kBtFlagValueIsText) != 0)) return 0;
        Announce(tag);
        // An equal mode has returned above, so flipping the bit sets the wanted one. Dependants
        // are recalculated below because a reference to title 2 now reads its text instead of 2.0,
        // or the other way round.
        flags ^= kBtFlagValueIsText;
        SetClusterDirty();
        Changed(tag, false);
        RecalcValueDependants();
        return kStatusChangeDone;
    }
    case kPropBtTitleText: {
        CStr* text = in ? in->AcquireStr() : nullptr;
        Announce(tag);
        // Titles typed by hand take the place of a title formula.
        DeleteFormula(kBtPartTitle);
        // A null value counts as an empty text and leaves one empty title. The formula is gone by
        // now, so no later result of it can overwrite the titles set here.
        const int32_t status = ParseTitle(text ? *text : CStr());
        if (text) text->Release();
        if (status != kStatusChangeDone) return 0;
        if (CMivoDocument* document = ButtonDocument()) document->IncDirty();
        SetClusterDirty();
        Changed(tag, false);
        if (flags & kBtFlagValueIsText) RecalcValueDependants();
        return kStatusChangeDone;
    }
    case kPropBtActionKind:
        // What a press does follows from actionFormula, so this property can only be read.
        return kStatusPropertyRefused;
    case kPropBtTitleFormula:
    case kPropBtEnabledFormula:
    case kPropBtActionFormula: {
        Announce(tag);
        const int16_t part = tag == kPropBtTitleFormula     ? kBtPartTitle
                             : tag == kPropBtEnabledFormula ? kBtPartEnabled
                                                            : kBtPartAction;
        // Comes before the command is dropped: a refused formula makes SetFormulaText throw, and
        // the button then still has its command.
        const int32_t status = SetFormulaText(part, in);
        if (part == kBtPartAction) {
            // An action formula takes the place of the command.
            DropDocuCommand();
            SetCommandName(nullptr);
            commandTag = 0;
            SetClusterDirty();
        }
        return status;
    }
    case kPropBtCommandName: {
        Announce(tag);
        DeleteFormula(kBtPartAction);
        CStr* text = in ? in->AcquireStr() : nullptr;
        // InstallNamedCommand throws for an unknown name; the holder gives the text back on that
        // way too.
        TempRef<CStr> held;
        held.Attach(text);
        const int32_t status = InstallNamedCommand(text);
        SetClusterDirty();
        Changed(tag, false);
        return status;
    }
    case kPropBtLayouter: {
        // A null input stands for the present layouter and so returns as unchanged.
        const int16_t id = in ? in->GetInt16() : layouterId;
        if (id == layouterId || id < kBtLayouterAuto || id > kBtLayouterLast) return 0;
        Announce(tag);
        layouterId = id;
        SetClusterDirty();
        Changed(tag, false);
        return kStatusChangeDone;
    }
    case kPropBtAlignment: {
        if (kind == kBtKindRadio || !in) return 0;
        const auto code = uint32_t(in->GetEnumeration());
        if (!IsAlignment(code) || code == alignment) return 0;
        if (CMivoDocument* document = ButtonDocument())
            document->WantChange(0x1451107, 768, nullptr);
        alignment = code;
        SetClusterDirty();
        Changed(tag, false);
        return kStatusChangeDone;
    }
    case kPropBtFillContainer: {
        CContainers* list = Containers();
        if (!in || !list) return 0;
        const bool fill = in->payload != 0;
        // The first loop only looks, so a state that all containers already have is neither
        // announced nor stored. If slot 1 is filled and slot 2 is not, a request to fill finds the
        // difference at slot 2, and the second loop then sets both.
        bool differs = false;
        for (int32_t slot = 1; slot <= list->Count(); ++slot)
            if (list->ElementValid(slot) &&
                CContainers::ReadContFlag(list, slot, kContConnected) != fill)
                differs = true;
        if (!differs) return 0;
        Announce(tag);
        for (int32_t slot = 1; slot <= list->Count(); ++slot)
            if (list->ElementValid(slot))
                CContainers::SetContFlag(list, slot, kContConnected, fill);
        SetClusterDirty();
        Changed(tag, false);
        return kStatusChangeDone;
    }
    case kPropBtComponentFlag: {
        Announce(tag);
        flags ^= kBtFlagComponent;
        SetClusterDirty();
        Changed(tag, false);
        return kStatusChangeDone;
    }
    case kPropBtDroppedCommand:
        return SetDroppedCommand(in);
    default: {
        const int32_t status = CMivoComponent::SetProperty(tag, in, parameter);
        // The base has made the change itself. The views are only invalidated, not rebuilt,
        // because SetProperty rebuilds for kStatusChangeDone and this is another status.
        if (status == kStatusComponentChanged) {
            ViewsInvalidate(views, viewsIsList, nullptr, 0);
            return status;
        }
        if (status != kStatusPropertyRefused) return status;
        // A character-style property changes the button's own style.
        CMivoDocument* document = ButtonDocument();
        CTextStyles* styles = document ? document->TextStyles() : nullptr;
        // Tags that the styles do not mark as character properties keep the base's refusal. The
        // call below gets the address of textStyle, so that the index can be replaced when the
        // property leads to another style.
        if (!styles || !(styles->PropertyInfo(tag) & kStylePropCharacter)) return status;
        const int32_t set = styles->SetDirectProperty(&textStyle, tag, in, 0);
        if (set == kStatusChangeDone) SetClusterDirty();
        return set == kStatusChangeDone ? kStatusChangeDone : set;
    }
    }
}

// ---- commands and pressing ----

void CButtonContents::DropLoadedCommand() {
    // After this LoadCommand searches again. It has to run when the item, tag or name behind the
    // command changes, or a press would still perform the old command.
    if (loadedCommand) loadedCommand->Release();
    loadedCommand = nullptr;
}

void CButtonContents::DropDocuCommand() {
    // The use is given back before docuCommand is emptied, because afterwards the record can no
    // longer be reached. The loaded command is dropped even if no item was set, since it may have
    // been found by tag or name.
    if (!docuCommand.IsEmpty()) {
        if (Sorvex::IItemRecord* record = docuCommand.Record()) record->ChangeUseCount(false);
        docuCommand = RItem();
        SetClusterDirty();
    }
    DropLoadedCommand();
}

// GetInfo writes into `text` through the header pointer. The answer is false without a command or
// when the header stays empty, and `value` then gets nothing. The command found here stays loaded
// for the next press.
bool CButtonContents::GetHelpText(TValue* value, const TValue* parameter, uint16_t flags) {
    CCommand* command = LoadCommand();
    if (!command) return false;
    TempRef<CStr> text(new CStr);
    CCommand::TCommandInfo info;
    info.parameter = parameter;
    info.contextFlags = flags;
    info.header = text.Get();
    command->GetInfo(this, &info);
    if (text->IsEmpty()) return false;
    if (value) value->AddToList(text.Get(), kCStrClassTag, false);
    return true;
}

// Counts no use itself. DropDocuCommand will later give one back, so the item has to come with a
// use counted for this button.
void CButtonContents::SetDocuCommand(const RItem& item) {
    DropDocuCommand();
    docuCommand = item;
    SetClusterDirty();
}

// Tries the document's command item first, then the tag, then the name, and stops at the first
// hit. The button keeps the reference in loadedCommand, so callers must not release the answer. A
// failed search leaves null there, and the next call searches again.
CCommand* CButtonContents::LoadCommand() {
    if (loadedCommand) return loadedCommand;
    CMivoDocument* document = ButtonDocument();
    CCommand* found = nullptr;
    if (document && !docuCommand.IsEmpty()) found = document->LoadDocuCommand(docuCommand);
    CCommandList* list = ApplicationCommandList();
    if (!found && commandTag && list) found = list->LookupCommandObject(commandTag);
    if (!found && commandName && !commandName->IsEmpty()) found = FindNamedCommand(*commandName);
    loadedCommand = found;
    return loadedCommand;
}

// A command of the document goes before an application command with the same name. The caller gets
// a reference: HasCommandNamed releases it, LoadCommand keeps it.
CCommand* CButtonContents::FindNamedCommand(const CStr& name) {
    CMivoDocument* document = ButtonDocument();
    CCommandList* list = ApplicationCommandList();
    CCommand* found = document ? document->LookupDocuCommand(name) : nullptr;
    if (!found && list) found = list->LookupCommandObject(name, false, true);
    return found;
}

bool CButtonContents::HasCommandNamed(const CStr& name) {
    if (name.IsEmpty()) return false;
    CCommand* found = FindNamedCommand(name);
    if (found) found->Release();
    return found != nullptr;
}

// Dropping the item first also empties the loaded command, so the one given here can take its
// place and LoadCommand answers it without a search. With a null command LoadCommand starts from
// the new tag. The found command's name is stored beside the tag, while the status tells only
// whether the tag changed.
int32_t CButtonContents::InstallCommand(uint32_t tag, CCommand* command) {
    DropDocuCommand();
    int32_t status = 0;
    if (tag != commandTag) {
        commandTag = tag;
        status = kStatusChangeDone;
    }
    if (command) {
        command->AddRef();
        loadedCommand = command;
    }
    if (CCommand* c = LoadCommand()) {
        CStr name;
        c->CommandName(&name);
        SetCommandName(&name);
    }
    SetClusterDirty();
    return status;
}

// Item and tag are cleared before LoadCommand runs, so that the search can go by the new name
// alone; an old tag would otherwise be found first. Once the command is there, its tag and its
// document item are kept as well, and later searches try these before the name. A null or empty
// name removes the command.
int32_t CButtonContents::InstallNamedCommand(const CStr* name) {
    DropDocuCommand();
    if (!name || name->IsEmpty()) {
        SetCommandName(nullptr);
        commandTag = 0;
        return kStatusChangeDone;
    }
    // A name no command can have is kept, so that the user sees what was asked for, but binds
    // nothing.
    SetCommandName(name);
    commandTag = 0;
    CCommand* command = name->ByteLength() < kBtCommandNameLimit ? LoadCommand() : nullptr;
    if (!command) ThrowError(kStatusBtNoCommand);
    commandTag = command->CommandTag();
    TakeDocuCommandOf(command);
    return kStatusChangeDone;
}

void CButtonContents::TakeDocuCommandOf(CCommand* command) {
    CMivoDocument* document = ButtonDocument();
    if (!command || !document) return;
    TValue answer;
    // A command that answers no such item leaves the button with tag and name to find it by.
    if (command->GetProperty(kPropDocuCommandItem, &answer, nullptr, false) != 0) return;
    if (answer.typeId != kTypeDocuCommandItem || !answer.payload) return;
    auto* record = reinterpret_cast<Sorvex::IItemRecord*>(answer.payload);
    // Only a command defined in this button's own document is kept by its item: another
    // document's item would not be there when this one is reopened.
    CItemContainer* container = record->ItemContainer();
    const bool own = container && container == document->ItemContainer();
    // ItemContainer hands out a reference, so it is released on both outcomes, after the
    // comparison is done.
    if (container) container->Release();
    if (!own) return;
    // Two counts with different ends: AddRef keeps the record object alive for docuCommand, and
    // ChangeUseCount counts this button among the item's users. DropDocuCommand gives that use
    // back.
    record->AddRef();
    docuCommand = RItem(record);
    record->ChangeUseCount(true);
    SetClusterDirty();
}

// A value that is no token on a command wrapper returns 0 before the present action is touched. A
// wrapper with a tag goes to InstallCommand; tag 0 means a command known by its name, which goes
// to InstallUserCommand. The holder keeps the acquired command until the end, so both methods add
// a reference of their own for loadedCommand.
int32_t CButtonContents::SetDroppedCommand(const TValue* in) {
    const TToken* token = in && TToken::IsToken(in) ? static_cast<const TToken*>(in) : nullptr;
    CObject* object = token ? token->Object() : nullptr;
    if (!CObject::IsA(object, kCCommandWrapperClassTag)) return 0;
    auto* wrapper = static_cast<CCommandWrapper*>(object);
    Announce(kPropBtDroppedCommand);
    DeleteFormula(kBtPartAction);
    TempRef<CCommand> command;
    command.Attach(wrapper->AcquireCommand());
    const int32_t status = [&] {
        if (const uint32_t tag = wrapper->CommandTag()) return InstallCommand(tag, command.Get());
        CStr name;
        wrapper->CommandName(&name);
        return InstallUserCommand(name, command.Get());
    }();
    SetClusterDirty();
    Changed(kPropBtCommandName, false);
    return status;
}

// Searches for nothing, unlike InstallNamedCommand: the dropped command itself becomes the loaded
// one. With a null command just the name is kept, and LoadCommand looks for it at the next press.
// The tag is cleared so that an earlier command cannot be found in its place.
int32_t CButtonContents::InstallUserCommand(const CStr& name, CCommand* command) {
    DropDocuCommand();
    int32_t status = 0;
    if (!commandName || commandName->Compare(name) != kCompareEqual) {
        SetCommandName(&name);
        status = kStatusChangeDone;
    }
    if (command) {
        command->AddRef();
        loadedCommand = command;
    }
    commandTag = 0;
    TakeDocuCommandOf(command);
    return status;
}

int32_t CButtonContents::Execute() {
    // Radio groups, pop-ups and check boxes have no action to run and are refused.
    if (kind != kBtKindPush && kind != kBtKindInvisible) return kStatusBtWrongRequest;
    // One press is one undo step, whatever the command posts.
    TUndoGroup group;
    if (actionFormula) {
        auto* service = static_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
        if (!service || !service->IsA(kCCalculatorClassTag)) return 0;
        CCalcBtInterface* calc = CalcInterface();
        calc->MakeFormulaList(0);
        CFormulaList* list = calc->FormulaListField();
        // The field holds a marker until the list has been looked up. If the marker is still there
        // after MakeFormulaList, it is turned into null, because it is no address of an object.
        if (list == CCalcInterface::kFormulaListNotLookedUp) list = nullptr;
        const TAddress formula(reinterpret_cast<CObject*>(list), actionFormula);
        const TAddress self(this, 0);
        // The result is not used: an action formula counts by what it does while it is calculated.
        TValue result;
        // A failing action formula never stops the press.
        try {
            service->CalcFormula(formula, self, &result);
        } catch (CException* e) {
            e->Release();
        }
        return 0;
    }
    // Reached only without an action formula. A button whose command cannot be found beeps.
    if (CCommand* command = LoadCommand())
        command->Perform(this, nullptr, 0, 0);
    else
        VHBeep();
    return 0;
}

// ---- formulas ----

namespace {

CObject* FormulaServiceObject() {
    // The calculator stands in where no component formula service exists. The answer may still be
    // null, which the callers test.
    if (CObject* service = ComponentFormulaService()) return service;
    return CMivoService::LookupService(kServiceCalculator);
}

} // namespace

// Made at the first request and kept until the destructor releases it. Callers borrow the pointer
// and add a reference if they keep it longer than the button.
CCalcBtInterface* CButtonContents::CalcInterface() {
    if (!calcInterface) calcInterface = new CCalcBtInterface(this);
    return calcInterface;
}

// Asks the service by message: the formula's number is the direct object, the address of the
// button's part tells whose formula it is, and the service writes into the text object passed
// along. Number 0 answers an empty text without asking, and a tag that is no formula property is
// refused.
int32_t CButtonContents::GetFormulaText(uint32_t tag, TValue* out, uint32_t formula) {
    if (!out) return 0;
    if (formula == 0) {
        auto* empty = new CStr;
        out->AddToList(empty, kTypeCStr, false);
        empty->Release();
        return 0;
    }
    const int16_t part = tag == kPropBtTitleFormula     ? kBtPartTitle
                         : tag == kPropBtEnabledFormula ? kBtPartEnabled
                         : tag == kPropBtActionFormula  ? kBtPartAction
                                                        : 0;
    CObject* service = FormulaServiceObject();
    if (!part || !service) return kStatusPropertyRefused;
    auto* text = new CStr;
    TValue receiver;
    TAddress(this, uint32_t(part)).ToValue(&receiver);
    TMessage m(kMsgGetFormulaText, nullptr);
    m.AppendMessage(1, kElemDirectObject, kEncode32, kTypeFormulaIndex, formula);
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    m.AppendMessage(1, kElemFormulaText, kEncodeObject, static_cast<CObject*>(text), uint32_t{0});
    int32_t status = 0;
    try {
        // The text is held by a plain pointer, so an exception has to release it by hand before it
        // is passed on.
        status = service->Message(&m);
    } catch (...) {
        text->Release();
        throw;
    }
    if (status == 0) out->AddToList(text, kTypeCStr, false);
    text->Release();
    return status;
}

// Sends the text with the receiver's address and writes no formula number itself; that is left to
// the service. A null text is sent as an empty value. A negative status is thrown, and any other
// than kStatusChangeDone goes back without a change message or a dirty count.
int32_t CButtonContents::SetFormulaText(int16_t part, const TValue* text) {
    CObject* service = FormulaServiceObject();
    if (!service) return 0;
    TValue receiver;
    TAddress(this, uint32_t(part)).ToValue(&receiver);
    TValue none;
    TMessage m(kMsgCreateFormula, nullptr);
    m.AppendMessage(1, kElemDirectObject, kEncodeCopy, const_cast<TValue*>(text ? text : &none));
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    m.AppendMessage(1, kElemFormulaFlags, kEncode32, kTypeFormulaFlags,
                    uint32_t(part == kBtPartAction ? kBtActionFormulaFlags : 0));
    const int32_t status = service->Message(&m);
    if (status < 0) ThrowError(status);
    if (status != kStatusChangeDone) return status;
    Changed(part == kBtPartTitle     ? kPropBtTitleFormula
            : part == kBtPartEnabled ? kPropBtEnabledFormula
                                     : kPropBtActionFormula,
            false);
    if (CMivoDocument* document = ButtonDocument()) document->IncDirty();
    return status;
}

// Stores nothing. Without a formula service the text is not checked at all.
void CButtonContents::CheckFormulaText(int16_t part, const std::u16string& text) {
    if (CFormulaService* service = CFormulaService::Service())
        service->CheckFormulaText(text, TAddress(this, uint32_t(part)),
                                  part == kBtPartAction ? kBtActionFormulaFlags : 0);
}

// One connected container is enough for true, whereas the property answers for each container on
// its own.
bool CButtonContents::FillsContainer() const {
    CContainers* list = Containers();
    if (!list) return false;
    for (int32_t slot = 1; slot <= list->Count(); ++slot)
        if (list->ElementValid(slot) && CContainers::ReadContFlag(list, slot, kContConnected))
            return true;
    return false;
}

// Number and title flag are cleared before the service is told, so the button counts as having no
// formula even if there is no service or its answer is a failure. A part without a formula returns
// at once, which lets the title and command cases call this without a test of their own.
void CButtonContents::DeleteFormula(int16_t part) {
    uint32_t* number = part == kBtPartTitle     ? &titleFormula
                       : part == kBtPartEnabled ? &enabledFormula
                       : part == kBtPartAction  ? &actionFormula
                                                : nullptr;
    if (!number || !*number) return;
    *number = 0;
    if (part == kBtPartTitle) flags &= ~kBtFlagTitleFormula;
    SetClusterDirty();
    CObject* service = FormulaServiceObject();
    if (!service) return;
    TValue receiver;
    TAddress(this, uint32_t(part)).ToValue(&receiver);
    TMessage m(kMsgDeleteFormula, nullptr);
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    service->Message(&m);
}

// ---- size ----

namespace {

constexpr Fixed kBtEmptyTitleWidth = IntToFixed(12);
constexpr Fixed kBtPushExtraWidth = IntToFixed(8);
constexpr Fixed kBtPushExtraHeight = IntToFixed(4);
constexpr Fixed kBtPushMinHeight = IntToFixed(19);
constexpr Fixed kBtMarkExtraWidth = IntToFixed(16);
constexpr Fixed kBtDesiredMargin = IntToFixed(2);
// A limit of 0 or less does not count. The minimum is applied last and wins over a smaller
// maximum: size 10 with maximum 8 and minimum 9 gives 9.
Fixed Clamp(Fixed size, Fixed min, Fixed max) {
    if (max > 0 && size > max) size = max;
    if (min > 0 && size < min) size = min;
    return size;
}

// A free axis takes the size within its limits. A preferred one can only grow and ignores the
// limits: 40 stays 40 for a size of 30. Any other kind takes the size as it is.
Fixed ByKind(uint8_t kind, Fixed current, Fixed size, Fixed min, Fixed max) {
    switch (kind) {
    case kLayoutPBFree:
        return Clamp(size, min, max);
    case kLayoutPBPreferred:
        return std::max(current, size);
    default:
        return size;
    }
}

} // namespace

CCharStyle* CButtonContents::CharStyle() const {
    // Null without a document or when the index names no character style; TitleShape then falls
    // back on the default drawing style.
    CMivoDocument* document = ButtonDocument();
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    CStyle* found = styles ? styles->TextStyleAt(textStyle, kCCharStyleClassTag) : nullptr;
    return CObject::IsA(found, kCCharStyleClassTag) ? static_cast<CCharStyle*>(found) : nullptr;
}

// The metric is read from the same style the shape is drawn with, so measuring and drawing agree.
// The extra styles come from the character style and are left out with the default one.
RShape CButtonContents::TitleShape(int32_t n, const TPoint& anchor, TCharStyleMetric* metric) {
    CStr title;
    Title(n, &title);
    CCharStyle* charStyle = CharStyle();
    RStyle style = charStyle ? charStyle->GetDrawingStyle() : RStyle::PrintableDefStyle(0);
    RShape shape(&title, &anchor);
    shape.SetStyle(style.Record());
    if (charStyle) charStyle->ApplyXtraStyles(shape);
    if (metric) style.CharStyleMetric(metric);
    return shape;
}

// The width comes from the shaped title, the height from the style's metric, so titles of one
// style are equally high whatever their letters. A caller that wants no metric passes null, and a
// local one takes its place for the height.
TPoint CButtonContents::MeasureTitle(int32_t n, TCharStyleMetric* metric) {
    TCharStyleMetric own;
    TCharStyleMetric* m = metric ? metric : &own;
    CStr title;
    Title(n, &title);
    if (title.IsEmpty()) {
        // An empty title measures 12 by 0; its metric is still the style's.
        if (metric) TitleShape(n, TPoint(), metric);
        return {kBtEmptyTitleWidth, 0};
    }
    RShape shape = TitleShape(n, TPoint(), m);
    return {shape.MeasureText(0, nullptr), m->values[kMetricHeight]};
}

// Four pixels give 3 points: 0x40000 times 0xC000 is 0x300000000, and after the shift by 16 this
// is 0x30000. That product needs more than 32 bits, hence the wider type.
Fixed BtPixelsToPoints(int32_t pixels) {
    // 0.75 in 16.16, rounded.
    return Fixed((int64_t(IntToFixed(pixels)) * 0xC000 + 0x8000) >> 16);
}

Fixed CButtonContents::MarkSize() const {
    // A check box has the small mark in every style, a radio group only in the Mac style.
    const bool small = kind == kBtKindCheckBox || style == kBtStyleMac;
    return BtPixelsToPoints(small ? kBtSmallMarkPixels : kBtLargeMarkPixels);
}

// `item` matters only for a radio group, where every title is measured as an item of its own. A
// pop-up takes its widest title, so that choosing another one does not change its size, and the
// other visible kinds measure title 1.
TPoint CButtonContents::ItemSize(int32_t item) {
    if (kind == kBtKindInvisible) return {};
    auto measure = [this](int32_t n) { return MeasureTitle(n, nullptr); };
    switch (kind) {
    case kBtKindRadio:
    case kBtKindCheckBox: {
        const TPoint text = measure(kind == kBtKindRadio ? item : 1);
        // The larger height wins, so an item with an empty title, which measures 0 high, is still
        // as high as its mark.
        return {text.x + kBtMarkExtraWidth, std::max(text.y, MarkSize())};
    }
    case kBtKindPopup: {
        TPoint widest{};
        // Runs at least once, so a pop-up without titles is measured like one with an empty title:
        // 12 + 8 = 20 wide and, since 0 + 4 is below the minimum, 19 high.
        for (int32_t n = 1; n <= std::max(1, TitleCount()); ++n) {
            const TPoint text = measure(n);
            widest.x = std::max(widest.x, text.x);
            widest.y = std::max(widest.y, text.y);
        }
        return {widest.x + kBtPushExtraWidth,
                std::max(widest.y + kBtPushExtraHeight, kBtPushMinHeight)};
    }
    default: {
        const TPoint text = measure(1);
        // A title of 50 by 12 gives 58 by 19, because 12 + 4 = 16 lies below the minimum height.
        return {text.x + kBtPushExtraWidth,
                std::max(text.y + kBtPushExtraHeight, kBtPushMinHeight)};
    }
    }
}

// The margin counts on both sides of each axis: an item of 58 by 19 asks for 62 by 23, and an
// invisible button, which measures nothing, for 4 by 4. Both axes are then settled separately by
// their own layout kind.
void CButtonContents::DesiredSize(TLayoutPB* layout) {
    if (!layout) return;
    TPoint size = ItemSize(1);
    size.x += 2 * kBtDesiredMargin;
    size.y += 2 * kBtDesiredMargin;
    layout->desired.x =
        ByKind(layout->kindX, layout->desired.x, size.x, layout->min.x, layout->max.x);
    layout->desired.y =
        ByKind(layout->kindY, layout->desired.y, size.y, layout->min.y, layout->max.y);
}

// ---- messages ----

namespace {

// The clone kind of a copy onto a button when the message names none.
constexpr int16_t kBtDefaultSetDataKind = 10;

// The token of a value, when it is one.
const TToken* TokenIn(const TValue* value) {
    return value && TToken::IsToken(value) ? static_cast<const TToken*>(value) : nullptr;
}

} // namespace

int32_t CButtonContents::SetDataFromToken(TMessage*, uint32_t classTag, const TValue* token,
                                          int16_t kind) {
    // Takes whole buttons only: another class is not handled, and a token with a part code is
    // refused. Both tests come before the document is told that a clone begins.
    if (classTag != kCButtonContentsClassTag) return kStatusBtNotHandled;
    const TToken* t = TokenIn(token);
    if (!t || t->PartCode()) return kStatusBtPartCode;
    CMivoDocument* document = ButtonDocument();
    if (!document) return 0;
    const int16_t cloneKind = kind ? kind : kBtDefaultSetDataKind;
    TToken result;
    // Begin has to be followed by end or failed, so that the document does not stay in an open
    // clone operation. The end call stands inside the try block, so an exception from it is
    // reported as failed too before it is passed on.
    document->CloneControl(kClonePhaseBegin, cloneKind, nullptr);
    try {
        document->ClonePiece(t, &result, this, nullptr);
        document->CloneControl(kClonePhaseEnd, cloneKind, nullptr);
    } catch (...) {
        document->CloneControl(kClonePhaseFailed, cloneKind, nullptr);
        throw;
    }
    return 0;
}
