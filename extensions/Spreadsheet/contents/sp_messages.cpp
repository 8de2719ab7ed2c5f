// The messages a sheet answers, entered in the order of their table with the parameters each
// handler receives after the message: the data messages, the making and freeing of section
// anchors, the repair of the cells of older documents, the edits, and the notices of other
// services (styles, drops, transfers, containers). What a handler leaves to the base class it
// answers with kStatusSpNotMine. The constructor by class tag is entered with them.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/views/sp_hit_hiliter.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"

#include "calc/recalc/recalc_thread.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "components/kernel/traversal.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/strings/str.h"
#include "core/strings/str_transfer.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "calc/formula/formula_service.h"
#include "layout/chains/pipeline.h"
#include "runtime/application/threads/thread.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/style_change_notifier.h"
#include "storage/item_addresses/address.h"
#include "text/styles/text_styles.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMsgGetData = 0x0007D024;
// The first row of kMessages writes this same value as a literal, while HandlerOf matches it
// through this name. Changing only one of the two would send the message to NotYetHandler.
constexpr uint32_t kMsgRepairValueList = 0x01454894;
constexpr uint32_t kElemGetDataWanted = 0x0007D077;
constexpr uint32_t kElemSetDataView = 0x0007D1F7;
// The MakeAddress row describes this element as a required index, and MakeAddressHandler reads it
// through Word, so a message without it yields index 0.
constexpr uint32_t kElemSectionIndex = 0x01486027;
// A component in a cell: its layout changed; its views are to leave the sheet's views.
constexpr uint32_t kMsgChangeContainerLayout = 0x00065014;
constexpr uint32_t kMsgRemoveAllTenantViews = 0x014518B4;
constexpr uint32_t kMsgTextStyleInUse = 0x014548B4;
constexpr uint32_t kMsgDrop = 0x000AE814;
constexpr uint32_t kMsgRecalcCellSizes = 0x016450B4;
constexpr uint32_t kMsgSelectFrom = 0x0007D134;
constexpr uint32_t kMsgSubsetToToken = 0x0146C014;
constexpr uint32_t kMsgContentsToToken = 0x01451A24;
constexpr uint32_t kMsgContainerChangedExtend = 0x01451874;
constexpr uint32_t kMsgXferRequest = 0x0009E854;
// What a transfer may ask of the sheet: the text of a cell; a token, of which it gives no size;
// the refusals of a type not served and of a size not given.
constexpr uint32_t kSpXferKindCellText = 0x01666840;
// Only the size request for this type has its own refusal. A copy request for it passes that test
// and is refused as not served, because the sole type answered after it is the cell text.
constexpr uint32_t kSpXferKindToken = 0x00064040;
// The literal lies above the largest int32_t, so the cast turns it into a negative status with the
// same bits. The next constant is formed in the same way.
constexpr int32_t kStatusXferNotServed = static_cast<int32_t>(0x8009E818);
constexpr int32_t kStatusXferNoSize = static_cast<int32_t>(0x8009E828);
// The value of a part of the sheet that a transfer reads.
constexpr uint32_t kPropXferPartValue = 0x0007D19A;
// The way cells in the path of a dropped move or copy make room.
constexpr uint32_t kElemSpMoveDirection = 0x01645147;
// A drop of the action above this copies; above the second, from another sheet, it copies too.
constexpr int16_t kDropCopyAbove = 14;
constexpr int16_t kDropCopyFromElsewhereAbove = 3;
// DropMsg posts its move or copy message with both flags together.
constexpr uint16_t kSpDropPostFlags = kPostRecord | kPostWhileModal;

// The cast is unchecked. It holds because the handlers are registered only on the class record of
// CSpContents, so the object that receives the message is a sheet.
CSpContents* Self(CObject* self) {
    return static_cast<CSpContents*>(self);
}

// Returns the low 32 bits of the element's payload. A missing element also reads as 0, so a caller
// that must tell absent from zero has to look the element up itself.
uint32_t Word(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value ? static_cast<uint32_t>(value->payload) : 0;
}

// Takes only the message and looks its elements up by key, so the order in kGetData does not
// matter to this function. The value the sender may have put in the result element is handed to
// GetData, and whatever comes back replaces it.
uintptr_t GetDataHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemContTarget));
    // A token of the whole sheet names no cells: the component answers it.
    if (token && TToken::IsToken(token.Get())) {
        const auto* t = static_cast<const TToken*>(token.Get());
        // Both tests must fail for the base class to get the message: a property token without a
        // part is still the sheet's to answer, and so is a token with a part.
        if (!t->IsPropertyToken() && !t->PartCode()) return StatusAnswer(kStatusSpNotMine);
    }
    TempRef<TValue> wanted(message->LookupElement(kElemGetDataWanted));
    TValue result;
    TempRef<TValue> held(message->LookupElement(kElemResult));
    // GetData starts from the value already in the result element, if that is not empty, instead
    // of from an empty one.
    if (held && !held->IsEmpty()) result.Set(held.Get(), true);
    const int32_t status = Self(self)->GetData(message, token.Get(), wanted.Get(), &result);
    // The result is written back before the status is looked at, so the element is replaced even
    // when GetData reports a failure.
    message->SetElement(kElemResult, &result, true);
    return StatusAnswer(status);
}

// Both elements are optional. Without a view element SetData gets a null view, and without a
// target it gets a null token.
uintptr_t SetDataHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemContTarget));
    TempRef<TValue> view(message->LookupElement(kElemSetDataView));
    return StatusAnswer(
        Self(self)->SetData(message, token.Get(), view ? view->ObjectPayload() : nullptr));
}

// The part tag and the section index are read through Word and arrive as 0 when absent. The new
// address is not returned: it goes to the TAddress that the target element points at, and the
// answer is only a status.
uintptr_t MakeAddressHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemAddressToken));
    TempRef<TValue> where(message->LookupElement(kElemAddressTarget));
    TAddress* out = TAddress::TargetOf(where.Get());
    return StatusAnswer(
        Self(self)->MakeAddress(message, token.Get(), Word(message, kElemAddressPartTag),
                                static_cast<int32_t>(Word(message, kElemSectionIndex)), out));
}

// Without the part element the call goes on with part 0, since Word does not report that the
// element is missing.
uintptr_t FreeAddressHandler(CObject* self, TMessage* message) {
    return StatusAnswer(Self(self)->FreeAddress(message, Word(message, kElemAddressPart)));
}

// A text service's walk over the cells: the iterator goes to the address the request gives.
uintptr_t CreateTraversalIteratorHandler(CObject* self, TMessage* message) {
    TempRef<TValue> out(message->LookupElement(kElemIteratorOut));
    // The payload is used as a pointer to write through, so a missing element or a null address
    // must be turned away before an iterator is made. Otherwise there would be nowhere to put it.
    if (!out || !out->payload) return StatusAnswer(kStatusSpNotMine);
    TempRef<TValue> token(message->LookupElement(kElemDirectObject));
    const uint32_t kind = Word(message, kElemIteratorKind);
    // The sender goes along with the kind and the token, so the iterator can be made for the
    // object that asked for the walk.
    TIterator* made = Self(self)->CreateTraversalIterator(kind, token.Get(), message->Sender());
    // No iterator means this kind of walk is not the sheet's. The base class may then answer, and
    // the caller's pointer has not been touched.
    if (!made) return StatusAnswer(kStatusSpNotMine);
    *reinterpret_cast<TIterator**>(out->payload) = made;
    return 0;
}

uintptr_t RepairValueListHandler(CObject* self, TMessage* message) {
    return StatusAnswer(Self(self)->RepairValueList(message));
}

// The arguments arrive by position in the order of kSetDataFromTransfer, where the kind stands
// before the direct object, unlike in SetDataFromToken. Reordering the row or this signature alone
// would hand values to the wrong arguments.
uintptr_t SetDataFromTransferHandler(CObject* self, TMessage* message, uint32_t kind,
                                     const TValue* target, void* transfer, TValue* result,
                                     bool flag, CObject* view, CObject* selection, bool ask) {
    return StatusAnswer(Self(self)->SetDataFromTransfer(message, kind, target, transfer, result,
                                                        flag, view, selection, ask));
}

// Positions follow kSortArea. A message that names only its target arrives with the four switches
// off, the direction kSpSortByRows and one line per group, because those are the defaults in the
// row.
uintptr_t SortAreaHandler(CObject* self, TMessage* message, const TValue* target, bool moveStyles,
                          bool moveBackgrounds, bool moveBorders, bool referencesFollow,
                          const TValue* keyList, uint32_t direction, uint32_t grouping,
                          int16_t linesPerGroup, const TValue* groupStyle) {
    return StatusAnswer(Self(self)->SortArea(message, target, moveStyles, moveBackgrounds,
                                             moveBorders, referencesFollow, keyList, direction,
                                             grouping, linesPerGroup, groupStyle));
}

// Positions follow kFillDown. Its defaults turn both contents and attributes on, so a sender that
// wants only one of them has to send the other as false.
uintptr_t FillDownHandler(CObject* self, TMessage* message, const TValue* target,
                          uint32_t direction, const TValue* source, uint32_t kind,
                          const TValue* step, const TValue* limit, uint32_t dateUnit, bool contents,
                          bool attributes) {
    return StatusAnswer(Self(self)->FillDownMsg(message, target, direction, source, kind, step,
                                                limit, dateUnit, contents, attributes));
}

// Positions follow kSetDataFromToken. The mode comes as a pointer to a 16-bit integer, not as a
// number, so the callee can tell a missing mode from a mode of 0.
uintptr_t SetDataFromTokenHandler(CObject* self, TMessage* message, const TValue* target,
                                  const TValue* source, uint32_t kind, int16_t* mode, bool select,
                                  CObject* view, CObject* selection, uint32_t direction,
                                  TValue* result, bool subscribe) {
    return StatusAnswer(Self(self)->SetDataFromToken(message, target, source, kind, mode, select,
                                                     view, selection, direction, result,
                                                     subscribe));
}

// The structural edits.
uintptr_t InsertElementsHandler(CObject* self, TMessage* message, const TValue* token,
                                uint32_t direction, TValue*) {
    // InsertElements is given no result. The handler still declares the third parameter, because
    // the row describes the result element and the argument count has to agree with it.
    return StatusAnswer(Self(self)->InsertElements(message, token, direction));
}

// Positions follow kDelete: the mode is the 16-bit element and the flag the boolean one. Both are
// optional and arrive as 0 and false when the message leaves them out.
uintptr_t DeleteHandler(CObject* self, TMessage* message, const TValue* token, int16_t mode,
                        bool flag) {
    return StatusAnswer(Self(self)->Delete(message, token, mode, flag));
}

// Three of the eight parameters have no name because CreateElement does not take them, but they
// hold their places so that the later switches line up with kCreateElement. The result element is
// passed on only as a yes or no: its mere presence asks for the new element to be selected.
uintptr_t CreateElementHandler(CObject* self, TMessage* message, uint32_t kind, const TValue*,
                               const TValue* value, const TValue*, TValue* selectResult, bool,
                               bool noWarning, bool copyFirstCellLook) {
    return StatusAnswer(Self(self)->CreateElement(message, kind, value, selectResult != nullptr,
                                                  noWarning, copyFirstCellLook));
}

// By its place in kResize, delta carries the element kElemResizeDivider, size carries
// kElemResizeChange and flag carries kElemResizeDistribute. Go by that order when changing this
// call, not by the argument names.
uintptr_t ResizeCRHandler(CObject* self, TMessage* message, const TValue* token, int16_t delta,
                          const TValue* size, bool flag) {
    return StatusAnswer(Self(self)->MsgResizeCR(message, token, delta, size, flag));
}

// A component asks for a place in the cell the token names.
uintptr_t InstallTenantHandler(CObject* self, TMessage* message, const TValue* cell, TAddress* slot,
                               TAddress* tenantAddress) {
    // A query only asks whether the message would be taken. It is answered with 0 before anything
    // changes, and handlers below that alter the sheet begin with the same test. A null message
    // counts as a real request.
    if (message && message->IsQuery()) return 0;
    return StatusAnswer(Self(self)->InstallTenant(cell, slot, tenantAddress));
}

// A component leaves its cell; the hidden address brings it back there.
uintptr_t DeInstallTenantHandler(CObject* self, TMessage* message, TAddress* address,
                                 TAddress* hidden) {
    if (message && message->IsQuery()) return 0;
    return StatusAnswer(Self(self)->DeInstallTenant(address, hidden));
}

// There is no query test here: the message is passed straight on, and the tenant's address goes
// into slot.
uintptr_t GetTenantHandler(CObject* self, TMessage*, TAddress* address, TAddress* slot) {
    return StatusAnswer(Self(self)->GetTenant(address, slot));
}

uintptr_t ChangeContainerLayoutHandler(CObject* self, TMessage* message, TAddress* address) {
    if (message && message->IsQuery()) return 0;
    return StatusAnswer(Self(self)->ChangeContainerLayout(address));
}

uintptr_t ChangeContainerExtendHandler(CObject* self, TMessage* message, TAddress* address,
                                       const TValue* extent) {
    if (message && message->IsQuery()) return 0;
    return StatusAnswer(Self(self)->ChangeContainerExtend(address, extent));
}

uintptr_t RemoveAllTenantViewsHandler(CObject* self, TMessage* message, TAddress* address) {
    if (message && message->IsQuery()) return 0;
    return StatusAnswer(Self(self)->RemoveAllTenantViewsMsg(address));
}

// The sheet goes into the container the message names.
uintptr_t InstallInContainerHandler(CObject* self, TMessage* message, const TValue* container) {
    if (message && message->IsQuery()) return 0;
    // The value is cast to TToken just below, so anything that is not a token must be refused
    // first. InstallInContainer reports nothing back, and the handler answers 0 once it has run.
    if (!container || !TToken::IsToken(container)) return StatusAnswer(kStatusBadParameter);
    Self(self)->InstallInContainer(static_cast<const TToken*>(container));
    return 0;
}

// The chain the sheet flows through changed from the element on: the sheet lays it out again.
uintptr_t PipelineChangedHandler(CObject* self, TMessage* message) {
    if (message && message->IsQuery()) return 0;
    CSpContents* sheet = Self(self);
    TempRef<TValue> where(message ? message->LookupElement(kElemContTarget) : nullptr);
    // The container's address can come in two forms: as a pointer to a TAddress, which TargetOf
    // reads, or inside the value itself, which FromValue reads. The second is tried only when the
    // first gives nothing.
    const TAddress* address = where ? TAddress::TargetOf(where.Get()) : nullptr;
    if (!address && where) address = TAddress::FromValue(*where.Get());
    CContainers* list = sheet->Containers();
    // Without a container list or an address the slot is 0, and the chain is looked up for that
    // slot.
    const int32_t slot = list && address ? CContainers::ResolveAddr(list, address) : 0;
    CPipeline* chain = sheet->ChainOfSlot(slot);
    // A slot that no chain flows through needs no new layout, so the notice is answered as done.
    if (!chain) return 0;
    TempRef<TValue> element(message->LookupElement(kElemElementIndex));
    const auto from = element ? static_cast<int16_t>(element->payload) : int16_t{0};
    // The layout starts at the element named in the message, if the chain still has it, and
    // otherwise at the beginning. For example, a notice for element 4 of a chain in which 4 is no
    // longer valid lays the chain out from 0.
    sheet->ReflowOnePipeline(chain, static_cast<int16_t>(slot),
                             chain->ElementValid(from) ? from : 0, nullptr, kSpReflowKeepFilled);
    return 0;
}

// The sheet leaves a container, or one element of a chain.
uintptr_t DeInstallFromContainerHandler(CObject* self, TMessage* message) {
    if (message && message->IsQuery()) return 0;
    TempRef<TValue> where(message ? message->LookupElement(kElemContTarget) : nullptr);
    const TAddress* address = where ? TAddress::TargetOf(where.Get()) : nullptr;
    // The address is accepted in the same two forms as in PipelineChangedHandler. It may stay null
    // when neither reading succeeds, and the call below then receives null.
    if (!address && where) address = TAddress::FromValue(*where.Get());
    TempRef<TValue> element(message ? message->LookupElement(kElemElementIndex) : nullptr);
    // A message without an element index stands for element 0.
    const auto index = element ? static_cast<int16_t>(element->payload) : int16_t{0};
    return StatusAnswer(Self(self)->DeInstallFromContainer(address, index));
}

// The posted follow-up of an edited cell that left its view: the edit ends and its selection
// moves to the view that shows the cell.
uintptr_t StopCellEditingHandler(CObject* self, TMessage* message) {
    if (message && message->IsQuery()) return 0;
    // The edit has to end before its view is settled: FixEditCellView comes second and works on
    // the selection that the ended edit leaves.
    Self(self)->StopCellEditing();
    Self(self)->FixEditCellView(0, true);
    return 0;
}

// A view of the sheet of the kind the message asks for.
uintptr_t CreateViewHandler(CObject* self, TMessage* message) {
    TCreateViewRequest r;
    // The elements of the request are gathered into one record first, and nothing is created when
    // they cannot be read. The new view goes out through r.out, while the answer is only the
    // status.
    if (!ReadCreateViewRequest(message, &r)) return StatusAnswer(kStatusBadParameter);
    return StatusAnswer(
        Self(self)->CreateViewMsg(r.kind, r.container, r.extent, r.out, r.chainPosition));
}

// The text styles of the list that the sheet's cell styles use are marked.
uintptr_t TextStyleInUseHandler(CObject* self, TMessage* message, TFontUseRecord* list) {
    // The marks are written into the sender's own list, so a query must leave before the list is
    // touched.
    if (message && message->IsQuery()) return 0;
    Self(self)->TextStyleInUse(list);
    return 0;
}

uintptr_t StyleChangeNotificationHandler(CObject* self, TMessage* message, uint32_t kind) {
    if (message && message->IsQuery()) return 0;
    return StatusAnswer(Self(self)->StyleChangeNotification(kind));
}

uintptr_t CalculationFinishedHandler(CObject* self, TMessage*) {
    return StatusAnswer(Self(self)->CalculationFinished());
}

// Receives the action as a 16-bit number and the dragger as a plain object. DropMsg works out from
// them whether the drop moves or copies and which selection is being dragged.
uintptr_t DropHandler(CObject* self, TMessage* message, const TValue* target, int16_t kind,
                      CObject* dragger) {
    if (message && message->IsQuery()) return 0;
    return StatusAnswer(Self(self)->DropMsg(target, kind, dragger));
}

// The automatic sizes of the range's rows and columns are measured again.
uintptr_t RecalcCellSizesHandler(CObject* self, TMessage* message, const T3DRange* range) {
    if (message && message->IsQuery()) return 0;
    // A message without a range measures nothing and is still answered with 0, not with an error.
    if (range) Self(self)->RecalcCellSizes(*range, 0);
    return 0;
}

// Only the token takes part in the selection. The second parameter keeps the place of the optional
// element in kSelectFrom.
uintptr_t SelectFromHandler(CObject* self, TMessage* message, const TValue* token, const TValue*) {
    if (message && message->IsQuery()) return 0;
    return StatusAnswer(Self(self)->SelectFromMsg(token));
}

uintptr_t ContentsToTokenHandler(CObject* self, TMessage*, TAddress* address, int16_t element,
                                 TToken* out) {
    return StatusAnswer(Self(self)->ContentsToToken(address, element, out));
}

uintptr_t SubsetToTokenHandler(CObject* self, TMessage*, TAddress* address, const TValue* subset,
                               TToken* out) {
    return StatusAnswer(Self(self)->SubsetToToken(address, subset, out));
}

uintptr_t ContainerChangedExtendHandler(CObject* self, TMessage* message, TAddress* address,
                                        int16_t element, TPoint* extent) {
    if (message && message->IsQuery()) return 0;
    return StatusAnswer(Self(self)->ContainerChangedExtend(address, element, extent));
}

uintptr_t XferRequestHandler(CObject* self, TMessage*, const TValue* token, TXferRequest* request) {
    return StatusAnswer(Self(self)->XferRequest(token, request));
}

// The view for an export goes into the result, which is cleared first.
uintptr_t AcquireViewForExportHandler(CObject* self, TMessage*, const TValue* target,
                                      uint16_t options, CObject** out) {
    // The view is handed back only through this pointer, so without it there would be no place for
    // the view.
    if (!out) return StatusAnswer(kStatusBadParameter);
    return StatusAnswer(Self(self)->AcquireViewForExport(target, options, out));
}

// A message of the table without a handler of its own: refused.
uintptr_t NotYetHandler(CObject*, TMessage*) {
    // HandlerOf falls back to this for a tag it has no case for. The status differs from
    // kStatusSpNotMine, which leaves the message to the base class.
    return StatusAnswer(kStatusSpNotHandled);
}

// Recalculates the whole sheet; a query asks nothing of the formulas.
uintptr_t RecalcThisCompHandler(CObject* self, TMessage* message) {
    // A missing message recalculates as well; only a message that says it is a query is answered
    // without work.
    if (!message || !message->IsQuery()) Self(self)->RecalcThisComp();
    return 0;
}

// The start offset of the text chain of the selected cell, set to the three values.
uintptr_t MoveOffSet(CObject* self, TMessage* message, int16_t x, int16_t y, int16_t z) {
    if (message && message->IsQuery()) return 0;
    // The offset belongs to the selection, not to the sheet. Without a current selection there is
    // nothing to set, and the message is refused instead of being answered as done.
    CSpSelection* selection = CSpSelection::SelectionOf(Self(self));
    if (!selection) return StatusAnswer(kStatusSpNotHandled);
    selection->SetChainOffset(x, y, z);
    // The notice goes out after the new offset is in place, so a listener that reads the offset
    // then finds the new value.
    self->Changed(kSpChangedChainOffset, false);
    return 0;
}

// The extent of the cell that holds a container.
uintptr_t CellContainerExtendHandler(CObject* self, TMessage* message, TAddress* container,
                                     TPoint* extent, bool* answered) {
    return StatusAnswer(Self(self)->CellContainerExtend(message, container, extent, answered));
}

// The sheet's size for a layout query.
uintptr_t DesiredSizeHandler(CObject* self, TMessage* message, TLayoutPB* layout) {
    return StatusAnswer(Self(self)->DesiredSize(message, layout));
}

// The three fixed offsets differ only in their first two values, 1, 5 or 8; the third is 1 in each
// of them.
uintptr_t MoveOffSetOneHandler(CObject* self, TMessage* message) {
    return MoveOffSet(self, message, 1, 1, 1);
}
uintptr_t MoveOffSetFiveHandler(CObject* self, TMessage* message) {
    return MoveOffSet(self, message, 5, 5, 1);
}
uintptr_t MoveOffSetEightHandler(CObject* self, TMessage* message) {
    return MoveOffSet(self, message, 8, 8, 1);
}

// Size in bytes entered for a parameter type: 1 for a boolean, 2 for the three 16-bit types, 4 for
// everything else, pointers and whole elements included. A new narrow type needs its own case
// here, or it would be entered as 4.
constexpr int16_t SizeOf(uint32_t type) {
    if (type == kSpParamBool) return 1;
    if (type == kSpParamInt16 || type == kSpParamUInt16 || type == kSpParamShort) return 2;
    return 4;
}

constexpr uint16_t kOpt = kSpParamOptional;

// A parameter of the type; the result element always carries the result flag.
constexpr TSpMessageParam P(uint32_t tag, uint32_t type, uint16_t flags = 0, int32_t def = 0) {
    // The flag is added by tag, so a row cannot forget it: V(kElemResult, kOpt) ends with flags
    // 0x2 | 0x1 = 0x3. The cast is needed because the OR yields an int, which the braces would
    // refuse to narrow to uint16_t.
    return {tag, type, static_cast<uint16_t>(tag == kElemResult ? flags | kSpParamResult : flags),
            SizeOf(type), def};
}
// A parameter handed over as the element itself.
constexpr TSpMessageParam V(uint32_t tag, uint16_t flags = 0, int32_t def = 0) {
    return P(tag, kSpParamElement, flags, def);
}

// Used as the first parameter of most rows below, either as the whole element or as an address,
// depending on what the handler expects.
constexpr uint32_t kObj = kElemContTarget; // the message's direct object

constexpr TSpMessageParam kTextStyleInUse[] = {P(0x1454897, kSpParamStylesInUsePtr)};
constexpr TSpMessageParam kStyleChange[] = {P(kObj, kSpParamTag)};
constexpr TSpMessageParam kDrop[] = {V(kObj), P(0x7D1D7, kSpParamInt16),
                                     P(0xAE817, kSpParamDraggerPtr)};
constexpr TSpMessageParam kSubsetToToken[] = {P(kObj, kSpParamAddressPtr), V(0x146C017),
                                              P(0x146C027, kSpParamTokenPtr)};
// Only the container's address is required. The element number and the token to fill are optional,
// so the handler may get a null token pointer and passes it on as it is.
constexpr TSpMessageParam kContentsToToken[] = {P(kObj, kSpParamAddressPtr),
                                                P(0x1451907, kSpParamShort, kOpt),
                                                P(0x1451B87, kSpParamTokenPtr, kOpt)};
constexpr TSpMessageParam kInstallTenant[] = {V(kObj), P(0x1451837, kSpParamAddressPtr),
                                              P(0x1451827, kSpParamAddressPtr)};
constexpr TSpMessageParam kDeInstallTenant[] = {P(kObj, kSpParamAddressPtr),
                                                P(0x14519D7, kSpParamAddressPtr, kOpt)};
constexpr TSpMessageParam kGetTenant[] = {P(kObj, kSpParamAddressPtr),
                                          P(0x14519C7, kSpParamAddressPtr)};
// Shared by two rows, ChangeContainerLayout and RemoveAllTenantViews, whose handlers both take one
// address. A parameter added for one of them would reach the other too.
constexpr TSpMessageParam kAddressOnly[] = {P(kObj, kSpParamAddressPtr)};
constexpr TSpMessageParam kContainerExtend[] = {P(kObj, kSpParamAddressPtr), V(0x1451867)};
// CreateTraversalIteratorHandler looks its elements up in the message and takes none of these as
// arguments. The row still describes them, with the target and the place for the iterator as the
// only required ones.
constexpr TSpMessageParam kTraversal[] = {V(kObj),
                                          V(0x1488017, kOpt),
                                          V(0x1488087, kOpt),
                                          P(0x1488027, kSpParamTag, kOpt),
                                          P(0x1488037, kSpParamUInt16, kOpt),
                                          P(0x1488047, kSpParamIteratorOut)};
// The kind of view and the place for the new view are required; the container, chain position,
// extent and window may be left out.
constexpr TSpMessageParam kCreateView[] = {
    P(kObj, kSpParamAddressPtr, kOpt),     P(0x1451857, kSpParamTag),
    P(0x1451907, kSpParamShort, kOpt),     P(0x1451867, kSpParamPointPtr, kOpt),
    P(0x1451B57, kSpParamWindowPtr, kOpt), P(0x1451887, kSpParamViewOut)};
constexpr TSpMessageParam kViewForExport[] = {V(kObj, kOpt), P(0x14548D7, kSpParamUInt16, kOpt),
                                              P(0x14548C7, kSpParamViewOut)};
constexpr TSpMessageParam kInstallInContainer[] = {V(kElemSpInstallContainer)};
// The element of a chain comes as the 16-bit integer the chain sends.
constexpr TSpMessageParam kAddressAndPiece[] = {P(kObj, kSpParamAddressPtr),
                                                P(0x1451907, kSpParamInt16, kOpt)};
constexpr TSpMessageParam kDesiredSize[] = {P(kElemSpLayoutBlock, kSpParamLayoutPtr)};
// The element number is described here as kSpParamShort, while kAddressAndPiece describes the same
// tag as kSpParamInt16. Both are entered with size 2, and the handler takes an int16_t.
constexpr TSpMessageParam kContainerChangedExtend[] = {
    P(kObj, kSpParamAddressPtr), P(0x1451907, kSpParamShort, kOpt), P(0x1451867, kSpParamPointPtr)};
constexpr TSpMessageParam kCellContainerExtend[] = {P(kObj, kSpParamAddressPtr),
                                                    P(0x1451877, kSpParamPointPtr),
                                                    P(0x14518A7, kSpParamBoolPtr, kOpt)};
constexpr TSpMessageParam kXferRequest[] = {V(kObj, kOpt), P(0x9E817, kSpParamXferRequestPtr)};
constexpr TSpMessageParam kGetData[] = {V(kObj), V(kElemGetDataWanted, kOpt), V(kElemResult)};
constexpr TSpMessageParam kSetData[] = {V(kObj, kOpt), P(kElemSetDataView, kSpParamViewPtr, kOpt)};
// The order is that of the arguments of SetDataFromTokenHandler: the direction stands after the
// selection, and the result before the last switch. Only the target and the source are required.
constexpr TSpMessageParam kSetDataFromToken[] = {V(kObj),
                                                 V(0x7D267),
                                                 P(0x7D167, kSpParamTag, kOpt),
                                                 P(0x7D1E7, kSpParamShortPtr, kOpt),
                                                 P(0x7D217, kSpParamBool, kOpt),
                                                 P(0x7D1F7, kSpParamViewPtr, kOpt),
                                                 P(0x7D227, kSpParamSelectionPtr, kOpt),
                                                 P(0x1645147, kSpParamEnum, kOpt),
                                                 V(kElemResult, kOpt),
                                                 P(0x7D297, kSpParamBool, kOpt)};
constexpr TSpMessageParam kSetDataFromTransfer[] = {P(0x7D167, kSpParamTag),
                                                    V(kObj),
                                                    P(0x7D257, kSpParamTransferPtr),
                                                    V(kElemResult, kOpt),
                                                    P(0x7D217, kSpParamBool, kOpt),
                                                    P(0x7D1F7, kSpParamViewPtr, kOpt),
                                                    P(0x7D227, kSpParamSelectionPtr, kOpt),
                                                    P(0x7D247, kSpParamBool, kOpt)};
constexpr TSpMessageParam kInsertElements[] = {V(kObj), P(0x1645147, kSpParamEnum, kOpt),
                                               V(kElemResult, kOpt)};
constexpr TSpMessageParam kDelete[] = {V(kObj), P(0x7D1D7, kSpParamInt16, kOpt),
                                       P(0x7D247, kSpParamBool, kOpt)};
// Only the kind of element is required. A message that carries nothing else gives null values, no
// result and three switches set to false.
constexpr TSpMessageParam kCreateElement[] = {P(0x7D047, kSpParamTag),
                                              V(0x7D037, kOpt),
                                              V(0x7D017, kOpt),
                                              V(0x7D027, kOpt),
                                              V(kElemResult, kOpt),
                                              P(0x7D057, kSpParamBool, kOpt),
                                              P(0x7D2A7, kSpParamBool, kOpt),
                                              P(0x1645227, kSpParamBool, kOpt)};
constexpr TSpMessageParam kResize[] = {V(kObj), P(0x16451B7, kSpParamInt16), V(0x16451C7),
                                       P(0x16451E7, kSpParamBool, kOpt)};
// The four switches are not in the order of their tags: 0x16688B7 comes after 0x16688D7, because
// the handler takes referencesFollow last of the four. Sorting these entries by tag would exchange
// the switches without any error from the compiler.
constexpr TSpMessageParam kSortArea[] = {V(kObj),
                                         P(0x16688A7, kSpParamBool, kOpt),
                                         P(0x16688C7, kSpParamBool, kOpt),
                                         P(0x16688D7, kSpParamBool, kOpt),
                                         P(0x16688B7, kSpParamBool, kOpt),
                                         V(0x1668817, kOpt),
                                         P(0x1668827, kSpParamEnum, kOpt, kSpSortByRows),
                                         P(0x1668837, kSpParamEnum, kOpt),
                                         P(0x1668847, kSpParamInt16, kOpt, 1),
                                         V(0x1668857, kOpt)};
constexpr TSpMessageParam kMakeAddress[] = {V(kObj), P(kElemAddressPartTag, kSpParamTag, kOpt),
                                            P(kElemSectionIndex, kSpParamIndex),
                                            P(kElemAddressTarget, kSpParamAddressPtr)};
constexpr TSpMessageParam kFreeAddress[] = {P(kElemAddressPart, kSpParamAddressData, kOpt)};
constexpr TSpMessageParam kRecalcCellSizes[] = {P(0x16451A7, kSpParam3DRangePtr)};
constexpr TSpMessageParam kOptionalObject[] = {V(kObj, kOpt)};
constexpr TSpMessageParam kSelectFrom[] = {V(kObj), V(0x7D287, kOpt)};
// Four defaults are not zero: the direction is to the bottom, the kind is automatic, and contents
// and attributes are both on. A message with only a target is therefore a plain fill downwards of
// everything.
constexpr TSpMessageParam kFillDown[] = {V(kObj),
                                         P(0x1645237, kSpParamEnum, kOpt, kSpFillToBottom),
                                         V(0x16452B7, kOpt),
                                         P(0x1645247, kSpParamEnum, kOpt, kSpFillAutomatic),
                                         V(0x1645257, kOpt),
                                         V(0x1645267, kOpt),
                                         P(0x1645277, kSpParamEnum, kOpt),
                                         P(0x1645287, kSpParamBool, kOpt, 1),
                                         P(0x1645297, kSpParamBool, kOpt, 1)};

// A row gives the tag, a readable handler name and the parameters; the function itself comes from
// HandlerOf by tag. A new row therefore needs a case there too, and its parameters must match that
// function's arguments in number and order. An empty list means the handler takes only the object
// and the message.
constexpr TSpMessageRow kMessages[] = {
    {0x1454894, "RepairValueList", {}},
    {kMsgTextStyleInUse, "TextStyleInUse", kTextStyleInUse},
    {kMsgStyleChanged, "StyleChangeNotification", kStyleChange},
    {kMsgCalculationFinished, "CalculationFinished", {}},
    {kMsgDrop, "DropMsg", kDrop},
    {kMsgSubsetToToken, "SubsetToToken", kSubsetToToken},
    {kMsgContentsToToken, "ContentsToToken", kContentsToToken},
    {kMsgInstallTenant, "InstallTenant", kInstallTenant},
    {kMsgDeInstallTenant, "DeInstallTenant", kDeInstallTenant},
    {kMsgGetTenant, "GetTenant", kGetTenant},
    {kMsgChangeContainerLayout, "ChangeContainerLayout", kAddressOnly},
    {kMsgChangeContainerExtend, "ChangeContainerExtend", kContainerExtend},
    {0x1488014, "CreateTraversalIterator", kTraversal},
    {0x1451864, "CreateViewMsg", kCreateView},
    {kMsgAcquireViewForExport, "AcquireViewForExport", kViewForExport},
    {kMsgSpInstallInContainer, "InstallInContainer", kInstallInContainer},
    {kMsgDeInstallFromContainer, "DeInstallFromContainer", kAddressAndPiece},
    {kMsgSpDesiredSize, "DesiredSize", kDesiredSize},
    {kMsgContainerChangedExtend, "ContainerChangedExtend", kContainerChangedExtend},
    {kMsgGetExtend, "CellContainerExtend", kCellContainerExtend},
    {kMsgPipelineChanged, "PipelineChanged", kAddressAndPiece},
    {kMsgXferRequest, "XferRequest", kXferRequest},
    {kMsgGetData, "GetData", kGetData},
    {kMsgSetData, "SetData", kSetData},
    {kMsgSpSetDataFromToken, "SetDataFromToken", kSetDataFromToken},
    {kMsgSpSetDataFromTransfer, "SetDataFromTransfer", kSetDataFromTransfer},
    {kMsgSpInsertElements, "InsertElements", kInsertElements},
    {kMsgSpDelete, "Delete", kDelete},
    {kMsgSpCreateElement, "CreateElement", kCreateElement},
    {kMsgSpResizeCR, "MsgResizeCR", kResize},
    {kMsgSpSortArea, "SortArea", kSortArea},
    {kMsgMakeAddress, "MakeAddress", kMakeAddress},
    {kMsgFreeAddress, "FreeAddress", kFreeAddress},
    {kMsgRecalcCellSizes, "RecalcCellSizesMsg", kRecalcCellSizes},
    {kMsgSpRecalcThisComp, "RecalcThisCompMsg", kOptionalObject},
    {kMsgSelectFrom, "SelectFromMsg", kSelectFrom},
    {kMsgSpMoveOffSetOne, "MoveOffSetOne", {}},
    {kMsgSpMoveOffSetFive, "MoveOffSetFive", {}},
    {kMsgSpMoveOffSetEight, "MoveOffSetEight", {}},
    {kMsgRemoveAllTenantViews, "RemoveAllTenantViews", kAddressOnly},
    {kMsgSpStopCellEditing, "StopCellEditingMsg", {}},
    {kMsgSpFillDown, "FillDownMsg", kFillDown},
};
// Ties the table to the count stated in the header: adding or removing a row stops the build until
// the number is changed here as well.
static_assert(std::size(kMessages) == 42);

// Maps a tag to its function. The functions have different signatures, and THandlerCall::Of wraps
// them into one type so that registration can treat them alike.
THandlerCall HandlerOf(uint32_t tag) {
    switch (tag) {
    case kMsgSpSetDataFromTransfer:
        return THandlerCall::Of(&SetDataFromTransferHandler);
    case kMsgSpSortArea:
        return THandlerCall::Of(&SortAreaHandler);
    case kMsgSpFillDown:
        return THandlerCall::Of(&FillDownHandler);
    case kMsgSpRecalcThisComp:
        return THandlerCall::Of(&RecalcThisCompHandler);
    case kMsgSpSetDataFromToken:
        return THandlerCall::Of(&SetDataFromTokenHandler);
    case kMsgRepairValueList:
        return THandlerCall::Of(&RepairValueListHandler);
    case kMsgCreateTIterator:
        return THandlerCall::Of(&CreateTraversalIteratorHandler);
    case kMsgGetData:
        return THandlerCall::Of(&GetDataHandler);
    case kMsgSetData:
        return THandlerCall::Of(&SetDataHandler);
    case kMsgMakeAddress:
        return THandlerCall::Of(&MakeAddressHandler);
    case kMsgFreeAddress:
        return THandlerCall::Of(&FreeAddressHandler);
    case kMsgGetExtend:
        return THandlerCall::Of(&CellContainerExtendHandler);
    case kMsgSpDesiredSize:
        return THandlerCall::Of(&DesiredSizeHandler);
    case kMsgSpMoveOffSetOne:
        return THandlerCall::Of(&MoveOffSetOneHandler);
    case kMsgSpMoveOffSetFive:
        return THandlerCall::Of(&MoveOffSetFiveHandler);
    case kMsgSpMoveOffSetEight:
        return THandlerCall::Of(&MoveOffSetEightHandler);
    case kMsgSpInsertElements:
        return THandlerCall::Of(&InsertElementsHandler);
    case kMsgSpDelete:
        return THandlerCall::Of(&DeleteHandler);
    case kMsgSpCreateElement:
        return THandlerCall::Of(&CreateElementHandler);
    case kMsgSpResizeCR:
        return THandlerCall::Of(&ResizeCRHandler);
    case kMsgCreateView:
        return THandlerCall::Of(&CreateViewHandler);
    case kMsgSpInstallInContainer:
        return THandlerCall::Of(&InstallInContainerHandler);
    case kMsgPipelineChanged:
        return THandlerCall::Of(&PipelineChangedHandler);
    case kMsgDeInstallFromContainer:
        return THandlerCall::Of(&DeInstallFromContainerHandler);
    case kMsgSpStopCellEditing:
        return THandlerCall::Of(&StopCellEditingHandler);
    case kMsgInstallTenant:
        return THandlerCall::Of(&InstallTenantHandler);
    case kMsgDeInstallTenant:
        return THandlerCall::Of(&DeInstallTenantHandler);
    case kMsgGetTenant:
        return THandlerCall::Of(&GetTenantHandler);
    case kMsgChangeContainerLayout:
        return THandlerCall::Of(&ChangeContainerLayoutHandler);
    case kMsgChangeContainerExtend:
        return THandlerCall::Of(&ChangeContainerExtendHandler);
    case kMsgRemoveAllTenantViews:
        return THandlerCall::Of(&RemoveAllTenantViewsHandler);
    case kMsgTextStyleInUse:
        return THandlerCall::Of(&TextStyleInUseHandler);
    case kMsgStyleChanged:
        return THandlerCall::Of(&StyleChangeNotificationHandler);
    case kMsgCalculationFinished:
        return THandlerCall::Of(&CalculationFinishedHandler);
    case kMsgDrop:
        return THandlerCall::Of(&DropHandler);
    case kMsgRecalcCellSizes:
        return THandlerCall::Of(&RecalcCellSizesHandler);
    case kMsgSelectFrom:
        return THandlerCall::Of(&SelectFromHandler);
    case kMsgSubsetToToken:
        return THandlerCall::Of(&SubsetToTokenHandler);
    case kMsgContentsToToken:
        return THandlerCall::Of(&ContentsToTokenHandler);
    case kMsgContainerChangedExtend:
        return THandlerCall::Of(&ContainerChangedExtendHandler);
    case kMsgXferRequest:
        return THandlerCall::Of(&XferRequestHandler);
    case kMsgAcquireViewForExport:
        return THandlerCall::Of(&AcquireViewForExportHandler);
    default:
        break;
    }
    // A row whose tag has no case is still registered, but its message is refused at run time.
    // Nothing at compile time reports the missing case.
    return THandlerCall::Of(&NotYetHandler);
}

// The constructor list passes its arguments as plain machine words in the order they are entered
// in RegisterMessageHandlers: owner, then parameter. The parameter is cut to 32 bits and then read
// as signed, so 0xFFFFFFFF arrives as -1. The new sheet belongs to the caller.
CObject* MakeSheet(uintptr_t owner, uintptr_t parameter) {
    return new CSpContents(reinterpret_cast<const CObject*>(owner),
                           static_cast<int32_t>(static_cast<uint32_t>(parameter)));
}

} // namespace

// Marks the entries of the list whose style is the default of the sheet's cells or occurs in a
// styled part. The list has no count: it ends at the first entry with style 0, so a list without
// that end mark would be read past its last entry.
void CSpContents::TextStyleInUse(TFontUseRecord* list) const {
    if (!list || !cellStyles) return;
    // Entries already in use are left out, since a mark is only ever set here and not taken back.
    // When nothing is left open, the walk over the cell styles is saved altogether.
    std::vector<TFontUseRecord*> open;
    for (TFontUseRecord* entry = list; entry->style != 0; ++entry)
        if (!entry->inUse) open.push_back(entry);
    if (open.empty()) return;
    // The default style is every other cell's.
    const int16_t fallback = cellStyles->Default().charStyle;
    for (TFontUseRecord* entry : open)
        if (entry->style == fallback) entry->inUse = 1;
    // The walk is made for the marking inside the predicate. The predicate answers false for each
    // style, so it picks out no ranges, and this list is there only because the call needs one.
    std::vector<T3DRange> none;
    cellStyles->StyledParts(
        gMaxRangeSp,
        [&open](const TCellStyle& style) {
            for (TFontUseRecord* entry : open)
                if (entry->style == style.charStyle) entry->inUse = 1;
            return false;
        },
        &none);
}

// Works in two stages: it drops the measured maxima of borders and backgrounds, then compares a
// stamp to decide whether the sheet needs a new layout, only a redraw, or nothing. Scrap sheets
// take no part and answer 0.
int32_t CSpContents::StyleChangeNotification(uint32_t kind) {
    if (IsA(kCSpScrapClassTag)) return 0;
    // A fill or line style may have stopped printing: the maxima of backgrounds and borders
    // are measured again.
    const uint16_t dropped = contentsState & (kSpStateBorderMaxima | kSpStateBackgroundMaxima);
    contentsState &= static_cast<uint16_t>(~dropped);
    if (dropped)
        MaxUsedChanged(kMaxUseShown | ((dropped & kSpStateBorderMaxima) ? kMaxUseBorders : 0) |
                       ((dropped & kSpStateBackgroundMaxima) ? kMaxUseBackgrounds : 0));
    const auto drawAgain = [this] {
        // The loop runs over a copy of the list, so a view that joins or leaves the sheet during
        // the redraw does not disturb the iteration.
        const std::vector<CSpView*> shown = views;
        for (CSpView* view : shown)
            view->InvalidateView(nullptr);
    };
    // The sheet is laid out again only when a style its cells use changed since it last was.
    int16_t& kept = styleMarks[kind == kFormatListNoticeKind ? 0 : 1];
    // The mark is stored signed but compared unsigned. A stored -1 thus counts as 65535, the
    // highest stamp, and not as lower than 0.
    uint16_t stamp = static_cast<uint16_t>(kept);
    if (cellStyles) {
        stamp = cellStyles->MaxCharStyleStamp(static_cast<uint16_t>(kept), kind, this);
        // With a mark of 12, a stamp of 12 means no style in use has changed since the last
        // layout, and the function ends here; a stamp of 13 goes on to the layout. A sheet without
        // cell styles skips this test and is laid out again.
        if (stamp <= static_cast<uint16_t>(kept)) {
            // No size changes. A sheet whose fills or lines were measured may show the changed
            // fill or line style: it is drawn again. Any other notice leaves the views alone.
            if (dropped) drawAgain();
            return 0;
        }
    }
    // Held until the function returns, so the steps below run under one lock. The sizes are marked
    // as changed in both directions before RecalcCellSizes measures them, and the views are
    // redrawn only after that.
    TSpReflowLock lock(this);
    SetReflowStart(kSpFirstLine, kSpFirstLine);
    ColRowSizeChanged(kSpFirstLine, false);
    ColRowSizeChanged(kSpFirstLine, true);
    RecalcCellSizes(gMaxRangeSp, 0);
    drawAgain();
    // Stored last, once the layout is done. If an earlier step throws, the old mark stays and the
    // next notice tries the layout again.
    kept = static_cast<int16_t>(stamp);
    return 0;
}

int32_t CSpContents::CalculationFinished() {
    // Only a wait the sheet began gives its lock back: an end of a calculation it did not wait
    // for must not end an edit's own lock in the middle of the edit.
    EndCalculationWait(true);
    return 0;
}

// Turns a drop into a posted move or copy message; no cell changes during the call. A target that
// is not a token of this sheet throws, while a drop that cannot be used returns
// kStatusSpDropNotTaken.
int32_t CSpContents::DropMsg(const TValue* target, int16_t kind, CObject* dragger) {
    const TToken* place = target && TToken::IsToken(target) ? TToken::Verify(target) : nullptr;
    if (!place || **place != this) ThrowError(kStatusSpBadRange);
    // An object that is not a selection dragger gives null here, and so no source. The drop is
    // then declined in the same way as one whose dragger has no selection.
    auto* drag = dynamic_cast<ISelectionDragger*>(dragger);
    CSelection* source = drag ? drag->SourceSelection() : nullptr;
    if (!source) return kStatusSpDropNotTaken;
    // Where the cells go: the range of a drop range or cell, or the range beside a border.
    const TValue* part = place->PartCode();
    // A token without a part names the whole sheet and gives no spot for the cells.
    if (!part || !part->payload) return kStatusSpDropNotTaken;
    T3DRange range;
    uint32_t side = 0;
    TSpBorderTokenPart border;
    if (part->typeId == kSpHitBorder) {
        if (!ReadBorderTokenPart(part, &border)) return kStatusSpDropNotTaken;
        // Only a drop on a border sets the side. For a drop on a range or a cell it stays 0, which
        // matters for the direction chosen further down.
        side = border.side;
        range = border.range;
    } else if ((part->typeId == kSpHitRange || part->typeId == kSpHitCell) &&
               part->size >= static_cast<int16_t>(sizeof range)) {
        // The payload is the address of the range's bytes. They are copied only after the size
        // test above has shown that the part is at least as long as a T3DRange.
        std::memcpy(&range, reinterpret_cast<const void*>(part->payload), sizeof range);
    } else {
        return kStatusSpDropNotTaken;
    }
    auto* cells = dynamic_cast<CSpSelection*>(source);
    // A source that is not a cell selection counts as coming from elsewhere, just like a selection
    // of another sheet.
    const bool elsewhere = !cells || cells->Sheet() != this;
    // Both limits are exclusive. Action 3 moves in either case, 4 to 14 move within this sheet but
    // copy from elsewhere, and 15 or more copy in either case.
    const bool copy = kind > kDropCopyAbove || (kind > kDropCopyFromElsewhereAbove && elsewhere);
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) return kStatusSpDropNotTaken;
    TempRef<TMessage> post(new TMessage(copy ? kMsgCopyData : kMsgMoveData, this));
    // Names the whole dragged selection, without a part. It becomes the direct object of the
    // posted message, while the sheet is the receiver.
    TToken dragged(source, nullptr);
    post->SetElement(kElemContTarget, &dragged, true);
    // The posted message outlives this call: the place is a value of its own.
    TValue* at = new TValue(kPartSpDropPlace, &range, static_cast<int16_t>(sizeof range), false);
    TToken into(this, at);
    // Gives up this function's own reference. The token made just before keeps the value for as
    // long as it is needed, so the release has to come after that token is built.
    at->Release();
    post->SetElement(kElemCreatePlace, &into, true);
    // Cells make room downwards only when the drop is on a top border. Any other border, and a
    // drop on a range or cell with its side of 0, gives the direction to the right.
    TValue direction(kTypeTag, side == kSpBorderTop ? kSpDirBottom : kSpDirRight);
    post->SetElement(kElemSpMoveDirection, &direction, true);
    // The edit runs later, when the message is dispatched. The 0 returned here means only that the
    // drop was accepted, not that the cells have moved.
    dispatcher->PostMessage(post.Get(), nullptr, nullptr, kSpDropPostFlags);
    return 0;
}

// Checks the token and its ranges in full before selecting, so a bad range leaves the current
// selection as it was.
int32_t CSpContents::SelectFromMsg(const TValue* token) {
    const TToken* named = token && TToken::IsToken(token) ? TToken::Verify(token) : nullptr;
    if (!named || **named != this) ThrowError(kStatusSpBadRange);
    TRangeList ranges;
    if (!ValueToRanges(token, &ranges) || ranges.Count() == 0) ThrowError(kStatusSpBadRange);
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        const T3DRange& r = ranges.At(i);
        // A range from the first line to the end mark stands for every plane. It is exempt from
        // the limit below, which its end mark is not meant to meet.
        const bool allPlanes = r.planeStart == kSpFirstLine && r.planeEnd == kSpEndLine;
        // The end may lie one past the plane count: with 3 planes, an end of 4 is accepted and an
        // end of 5 throws.
        if (!allPlanes && r.planeEnd > PlaneCount() + 1) ThrowError(kStatusSpBadPlane);
    }
    CSpSelection* selection = CSpSelection::SelectionOf(this);
    // When the sheet has no current selection, the first view that shows one will do. The object
    // found is only proof that there is a selection to change, since the ranges themselves are set
    // through Select.
    if (!selection) {
        for (CSpView* view : views)
            if ((selection = view->ShownSelection()) != nullptr) break;
    }
    if (!selection) return kStatusSpNotHandled;
    Select(&ranges);
    return 0;
}

// Answers a transfer by request kind: size and bytes of a cell's text, or the value of a part.
// Size and copy share one path, so the size reported and the bytes delivered come from the same
// text.
int32_t CSpContents::XferRequest(const TValue* token, TXferRequest* request) {
    if (!request) return kStatusBadParameter;
    switch (request->kind) {
    case kXferSize:
    case kXferCopy: {
        // This test has to come before the next one, which would otherwise refuse the token type
        // as not served.
        if (request->type == kSpXferKindToken && request->kind == kXferSize)
            return kStatusXferNoSize;
        if (request->type != kSpXferKindCellText) return kStatusXferNotServed;
        // The display text of the first cell the token names; none without a cell or value.
        TempRef<CStr> text;
        TRangeList ranges;
        if (token && ValueToRanges(token, &ranges) && ranges.Count() > 0) {
            // A copy, so that ValidateColRow adjusts this range and not the one in the list. The
            // cell is taken from the start of the range only after that; any further cells or
            // ranges are ignored.
            T3DRange first = ranges.At(0);
            first.ValidateColRow();
            const T3DCoords cell(first.colStart, first.rowStart, first.planeStart);
            const int32_t index = GetValueIndex(cell);
            // An index of 0 or less means the cell holds no value. The text then stays null, and
            // the channel below is still built and asked.
            if (index > 0) {
                TExtendedDataParams record;
                GetCellViaIndex(index, &record);
                text.Attach(Data2CStr(&record, &cell, nullptr));
            }
        }
        // The text's size and bytes are a string channel's: asked as text, answered for the
        // cell-text type the request keeps.
        TempRef<CStrTransfer> channel(new CStrTransfer(text.Get()));
        const uint32_t asked = request->type;
        // The channel is asked under the text type and would not be asked for the sheet's own
        // cell-text type. The caller's type is put back right after the call, so the request comes
        // back with the type it was sent with.
        request->type = kKindText;
        const int32_t status = channel->Request(request);
        request->type = asked;
        return status;
    }
    case kXferWriteStream:
        // The throw ends this case; control does not run on into the value request below.
        ThrowError(kStatusTypeNotOffered);
    case kXferValue: {
        if (!request->value) return kStatusBadParameter;
        const TToken* named = token && TToken::IsToken(token) ? TToken::Verify(token) : nullptr;
        // Without a token, or with a value that is not one, the property is read with a null part.
        return GetProperty(kPropXferPartValue, request->value, named ? named->PartCode() : nullptr,
                           false);
    }
    default:
        return kStatusXferNotServed;
    }
}

// The span points at a constant table that lives as long as the program, so callers may keep it.
std::span<const TSpMessageRow> SpContentsMessageTable() {
    return kMessages;
}

// Enters the constructor and then the message rows on the class record, which all sheets share.
// Handlers must therefore find their sheet through the object they are passed and not through
// anything set up here.
void CSpContents::RegisterMessageHandlers() {
    // Without a constructor list the sheet cannot be made by tag, but its messages are still
    // registered.
    if (gConstructorList) {
        // The returned index ties the two parameters to this constructor. They are added in the
        // order in which MakeSheet takes them: the owner first, then the index.
        const int32_t maker = RegisterMaker(kCSpContentsClassTag, &MakeSheet);
        gConstructorList->AddParameter(maker, kElemSpConstructOwner, kTypeSpConstructOwner, 0, 4,
                                       0);
        gConstructorList->AddParameter(maker, kElemSpConstructIndex, kSpParamIndex, 0, 4, 0);
    }
    TClass* cls = &sClass;
    for (const TSpMessageRow& row : kMessages) {
        // The index names the entry just made, and the parameters of the row are attached to it
        // one by one. Their order here becomes the order of the handler's arguments, so the row
        // must be walked from front to back.
        const int32_t at = CObject::RegisterMessageMethod(cls, row.tag, HandlerOf(row.tag));
        for (const TSpMessageParam& p : row.parameters)
            CObject::AddParameter(cls, at, p.tag, p.type, p.flags, p.size, p.defaultValue);
    }
}
