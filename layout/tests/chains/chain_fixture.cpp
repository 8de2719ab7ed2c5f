/*
 * Gives chain tests two components to work with, one that offers numbered frames on a layout page
 * and one that a CPipeline can take as its contents, plus the helpers that build chains from them.
 * Both components answer messages from members a test can set, and they note what they were sent
 * in lists the test reads afterwards. A frame travels through messages as a part code: FrameToken
 * gives a token for a frame, and FrameOf turns a part code back into a number. Frame numbers start
 * at 1, and 0 stands for no frame.
 */
#include "layout/tests/chains/chain_fixture.h"

#include "components/kernel/band_sections.h"
#include "components/kernel/traversal.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/token_accessor.h"

#include "storage/address_lists/fixed_addr_list.h"
#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/application_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/text_reflow.h"
#include "word/read_copies.h"
#include "word/word_contents.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace chain_test {

namespace {

constexpr uint32_t kFldFrames = 0x7E71815;
constexpr uint32_t kFldFramesLayout = 0x7E71825;
constexpr uint32_t kFldFramesPage = 0x7E71835;
constexpr uint32_t kTypeFixedAddrListRef = kCFixedAddrListClassTag | 0x10;

// The reference taken by the lookup is given up on return, so the pointer must be used while the
// message still keeps the element. An absent element gives null.
TAddress* AddressIn(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value ? TAddress::TargetOf(value.Get()) : nullptr;
}

// The two words arrive in the order in which RegisterMakerOf adds the maker's parameters, the
// owner first and then the index. The two functions have to change together.
template <class Kind>
CObject* Make(uintptr_t owner, uintptr_t index) {
    return new Kind(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

template <class Kind>
CObject* Stored(const RItem& item, TClassInstanceSize size) {
    return new Kind(item, size);
}

// Kind needs a constructor that takes an owner and an index, because Make<Kind> is instantiated
// here.
template <class Kind>
void RegisterMakerOf(uint32_t tag) {
    const int32_t maker = RegisterMaker(tag, &Make<Kind>);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
}

void Handle(TClass* cls, uint32_t tag, uintptr_t (*handler)(CObject*, TMessage*)) {
    CObject::RegisterMessageMethod(cls, tag, handler);
}

} // namespace

// ---- frames ----

TClass CTestFrames::sClass(kTestFramesClassTag, kCMivoComponentClassTag, 1,
                           &CTestFrames::RegisterClass);

// The frame list, the layout address and the page number are declared to the class list as fields.
// The logs and the switches that steer the answers are not, so they live in the object alone.
void CTestFrames::RegisterClass() {
    RegisterMakerOf<CTestFrames>(kTestFramesClassTag);
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CTestFrames), &Stored<CTestFrames>);
    gClassList->AddField(c, kFldFrames, kTypeFixedAddrListRef, 0,
                         VL_FIELD_OFFSET(CTestFrames, frames));
    gClassList->AddField(c, kFldFramesLayout, kTypeAddress, 0,
                         VL_FIELD_OFFSET(CTestFrames, layoutAddress));
    gClassList->AddField(c, kFldFramesPage, kTypeInt16, 0, VL_FIELD_OFFSET(CTestFrames, pageIndex));
    Handle(&sClass, kMsgInstallTenant, &InstallTenant);
    Handle(&sClass, kMsgDeInstallTenant, &DeInstallTenant);
    Handle(&sClass, kMsgGetExtend, &GetExtend);
    Handle(&sClass, kMsgCalcIrregularSect, &IrregularSect);
    Handle(&sClass, kMsgInvalidateContentsView, &Logged);
    Handle(&sClass, kMsgRemoveContentsView, &Logged);
    Handle(&sClass, kMsgExtendRequest, &Logged);
    // The asking form of the request needs an entry of its own. Logged returns queryAnswer for it
    // and 0 for the plain form.
    Handle(&sClass, kMsgExtendRequest | kMsgQueryBit, &Logged);
    Handle(&sClass, kMsgCreateElement & ~0x4u, &CreateFrame);
    Handle(&sClass, kMsgMasterContentsChanged, &Logged);
    Handle(&sClass, kMsgCheckMasterContents | kMsgQueryBit, &CheckMaster);
    Handle(&sClass, kMsgFindMatchForMasterPiece & ~0x4u, &FindMatch);
    Handle(&sClass, kMsgTestMasterPieceMatch & ~0x4u, &TestMatch);
}

// Frame k of a page's frames stands for frame k of a master part's frames.
int16_t CTestFrames::MasterFrameOf(const TValue* piece) {
    // Gives 0 when the piece is no token, when it names another kind of component, and when it
    // names these same frames, which are not their own master. A token for frame 3 of another
    // CTestFrames gives 3.
    const TToken* token = piece ? TToken::Verify(piece) : nullptr;
    auto* master = token ? dynamic_cast<CTestFrames*>(**token) : nullptr;
    return master && master != this ? master->FrameOf(token->PartCode()) : 0;
}

// Matches by number: frame 3 of the master is answered with frame 3 here, provided this list has
// that many. Without a match the caller's token stays as it was, and the status is 0 either way,
// so the caller has to look at the token.
uintptr_t CTestFrames::FindMatch(CObject* self, TMessage* message) {
    auto* host = static_cast<CTestFrames*>(self);
    // Notes the constant and not the message's own tag, so the log entry is the same whether or
    // not bit 0x4 is set in the tag that was sent.
    host->log.push_back(kMsgFindMatchForMasterPiece);
    TempRef<TValue> piece(message->LookupElement(kElemMasterPiece));
    TempRef<TValue> out(message->LookupElement(kElemPieceMatch));
    const int16_t frame = host->MasterFrameOf(piece.Get());
    if (frame && host->frames && frame <= host->frames->Count() && out && out->payload)
        *reinterpret_cast<TToken*>(out->payload) = host->FrameToken(frame);
    return 0;
}

// Unlike FindMatch, this writes its answer for a mismatch too, as false, whenever the message
// brings a place for it.
uintptr_t CTestFrames::TestMatch(CObject* self, TMessage* message) {
    auto* host = static_cast<CTestFrames*>(self);
    TempRef<TValue> piece(message->LookupElement(kElemMasterPiece));
    TempRef<TValue> candidate(message->LookupElement(kElemSlavePiece));
    TempRef<TValue> out(message->LookupElement(kElemMatches));
    const TToken* token = candidate ? TToken::Verify(candidate.Get()) : nullptr;
    const int16_t frame = host->MasterFrameOf(piece.Get());
    // The test for a non-zero frame must stay: FrameOf also gives 0 for a part it does not know,
    // so two unknown pieces would otherwise compare as equal.
    if (out && out->payload)
        *reinterpret_cast<bool*>(out->payload) =
            frame && token && **token == host && host->FrameOf(token->PartCode()) == frame;
    return 0;
}

CTestFrames::CTestFrames(const CObject* owner, int32_t index)
    : CMivoComponent(owner, nullptr, kCompFixed | kCompUnnamed, index) {}

CTestFrames::CTestFrames(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}

CTestFrames::~CTestFrames() {
    // The list is made by the first AddFrame, so it can still be null here.
    if (frames) frames->Release();
}

// Keeps the layout and a page number, not the page itself. The page is looked up anew each time
// the containers are asked for, so the frames belong to whichever page then has that number.
void CTestFrames::PlaceOn(CPages* layout, int16_t index) {
    layoutAddress = TAddress(layout, 0);
    pageIndex = index;
    SetClusterDirty();
}

// Each entry of the list pairs an address, the tenant, with a TPoint, the frame's width and
// height. A new frame starts with no tenant, hence the null address.
int16_t CTestFrames::AddFrame(const TPoint& extent) {
    if (!frames) {
        frames = new CFixedAddrList(this, sizeof(TPoint), 4, 4, kAddrListCounting, 0);
        SetClusterDirty();
    }
    const auto at = static_cast<int16_t>(frames->InsertInOrder(nullptr, &extent));
    SetClusterDirty();
    return at;
}

TToken CTestFrames::FrameToken(int16_t frame) {
    TToken token;
    FrameAddress(frame).GetAddressToken(&token);
    return token;
}

// An empty address means an empty frame, a number out of range or no list at all; the caller
// cannot tell these apart.
TAddress CTestFrames::TenantAt(int16_t frame) {
    return frames && frame >= 1 && frame <= frames->Count() ? frames->AddressAt(frame) : TAddress();
}

// The top 8 bits must equal kFramePart and the low 16 bits are the frame number; the 8 bits
// between are ignored. With four frames, kFramePart | 3 gives 3 and kFramePart | 5 gives 0. A low
// half above 0x7FFF turns negative in the cast and fails the lower bound. A non-zero result also
// tells the caller that the list exists.
int16_t CTestFrames::FrameOf(const TValue* part) const {
    if (!part || !frames) return 0;
    const auto value = static_cast<uint32_t>(part->payload);
    if ((value & 0xFF000000) != kFramePart) return 0;
    const auto frame = static_cast<int16_t>(value & 0xFFFF);
    return frame >= 1 && frame <= frames->Count() ? frame : 0;
}

// There is at most one container, the page, so it goes into single and no iterator is returned.
// CLayoutModule::IsPlacedOnPages reads the pair this way. When no page is found, single is left
// untouched.
TIterator* CTestFrames::GetContainersIterator(const TToken*, TToken* single, int) {
    auto* layout = static_cast<CPages*>(layoutAddress.Object());
    CPage* page = layout ? layout->PageAt(pageIndex) : nullptr;
    if (page && single) single->SetToken(page, nullptr);
    return nullptr;
}

// With a parameter, the contents property is asked per frame and answered with a token for the
// tenant. Without one, the question goes to the base class.
int32_t CTestFrames::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropContents && parameter) {
        const int16_t frame = FrameOf(parameter);
        if (!frame) return kStatusBadParameter;
        const TAddress tenant = frames->AddressAt(frame);
        CObject* object = tenant.IsEmpty() ? nullptr : tenant.Object();
        // Emptied before it is known whether there is a tenant, so an empty frame answers status 0
        // with an emptied value and not with whatever out held before.
        out->Dispose();
        if (object) static_cast<TToken*>(out)->SetToken(object, nullptr);
        return 0;
    }
    return CMivoComponent::GetProperty(tag, out, parameter, flag);
}

uintptr_t CTestFrames::InstallTenant(CObject* self, TMessage* message) {
    auto* host = static_cast<CTestFrames*>(self);
    // Logged ahead of the checks, so an installation that is refused shows up in the log as well.
    host->log.push_back(kMsgInstallTenant);
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    const TToken* token = target ? TToken::Verify(target.Get()) : nullptr;
    const int16_t frame = token ? host->FrameOf(token->PartCode()) : 0;
    TAddress* tenant = AddressIn(message, kElemContSlotAddress);
    TAddress* out = AddressIn(message, kElemContTenantAddress);
    if (!frame || !tenant || !out) return static_cast<uintptr_t>(kStatusBadParameter);
    // A frame shows one tenant: the new one takes the place of the old.
    host->frames->ReplaceAt(frame, tenant, nullptr);
    *out = host->FrameAddress(frame);
    host->SetClusterDirty();
    return 0;
}

// A target in another component, or one that is no frame, is answered with 0 and changes nothing;
// the log has the entry all the same.
uintptr_t CTestFrames::DeInstallTenant(CObject* self, TMessage* message) {
    auto* host = static_cast<CTestFrames*>(self);
    host->log.push_back(kMsgDeInstallTenant);
    TAddress* target = AddressIn(message, kElemContTarget);
    if (!target || target->Item() != host->ClusterItem()) return 0;
    // FrameOf reads a part from a value's payload, so the bare part code of the address is wrapped
    // in one first.
    TValue part(kTypeIndex, target->Part());
    const int16_t frame = host->FrameOf(&part);
    if (!frame) return 0;
    if (TAddress* kept = AddressIn(message, kElemContHiddenTenant)) *kept = *target;
    const TAddress none;
    host->frames->ReplaceAt(frame, &none, nullptr);
    host->SetClusterDirty();
    return 0;
}

// A missing target becomes part 0, which FrameOf answers with 0, so it is refused like an unknown
// frame. The two results are optional, and each payload is a pointer to the caller's variable.
uintptr_t CTestFrames::GetExtend(CObject* self, TMessage* message) {
    auto* host = static_cast<CTestFrames*>(self);
    TAddress* target = AddressIn(message, kElemContTarget);
    TValue part(kTypeIndex, target ? target->Part() : 0);
    const int16_t frame = host->FrameOf(&part);
    if (!frame) return static_cast<uintptr_t>(kStatusBadParameter);
    TPoint extent;
    host->frames->GetAt(frame, nullptr, &extent);
    TempRef<TValue> extentOut(message->LookupElement(kElemContExtent));
    TempRef<TValue> flagOut(message->LookupElement(kElemContExtentFlag));
    if (extentOut) *reinterpret_cast<TPoint*>(extentOut->payload) = extent;
    if (flagOut) *reinterpret_cast<bool*>(flagOut->payload) = true;
    return 0;
}

// Plays an obstacle that leaves one interval, from bandLeft to bandRight. A bandRight of 0
// switches it off: the message then counts as not handled and nothing is noted in bandFrames.
uintptr_t CTestFrames::IrregularSect(CObject* self, TMessage* message) {
    auto* host = static_cast<CTestFrames*>(self);
    if (host->bandRight == 0) return static_cast<uintptr_t>(kStatusNotHandled);
    TAddress* target = AddressIn(message, kElemContTarget);
    TValue part(kTypeIndex, target ? target->Part() : 0);
    host->bandFrames.push_back(host->FrameOf(&part));
    TempRef<TValue> band(message->LookupElement(kParamIrregularBand));
    TempRef<TValue> result(message->LookupElement(kParamIrregularResult));
    if (!band || !band->payload || !result || !result->payload)
        return static_cast<uintptr_t>(kStatusBadParameter);
    // This is the caller's own band, changed in place. Both sides move by the same amount, so the
    // height stays: with a bandDrop of 10, a band from 100 to 112 becomes 110 to 122.
    auto* sides = reinterpret_cast<TTwoSides*>(band->payload);
    sides->top += host->bandDrop;
    sides->bottom += host->bandDrop;
    TBandResult answer;
    answer.count = 1;
    answer.flags = kBandMetObstacle;
    answer.intervals[0][0] = host->bandLeft;
    answer.intervals[0][1] = host->bandRight;
    std::memcpy(reinterpret_cast<void*>(result->payload), &answer, sizeof answer);
    return 0;
}

uintptr_t CTestFrames::CreateFrame(CObject* self, TMessage* message) {
    auto* host = static_cast<CTestFrames*>(self);
    TempRef<TValue> kind(message->LookupElement(kElemElementClass));
    TempRef<TValue> bounds(message->LookupElement(kElemFrameBounds));
    TRect rect;
    if (bounds && bounds->payload)
        std::memcpy(&rect, reinterpret_cast<const void*>(bounds->payload), sizeof rect);
    // The full rectangle is kept here for the test, because the frame itself keeps just the
    // extent. Bounds from 20 to 120 across and 30 to 80 down make a frame of 100 by 50, and the
    // position is dropped.
    host->created.emplace_back(kind ? static_cast<uint32_t>(kind->payload) : 0u, rect);
    const int16_t frame = host->AddFrame(TPoint(rect.right - rect.left, rect.bottom - rect.top));
    TToken made = host->FrameToken(frame);
    message->SetElement(kElemResult, &made, true);
    return 0;
}

// The answer goes through the pointer in the message and the return value stays 0, whereas Logged
// returns queryAnswer itself. Hence the separate handler.
uintptr_t CTestFrames::CheckMaster(CObject* self, TMessage* message) {
    auto* host = static_cast<CTestFrames*>(self);
    host->log.push_back(message->MessageTag());
    TempRef<TValue> answer(message->LookupElement(kElemMasterContentsOk));
    if (answer && answer->payload)
        *reinterpret_cast<bool*>(answer->payload) = host->queryAnswer != 0;
    return 0;
}

// Handles several messages alike: it notes the tag first and may then fail on request, so a test
// sees the attempt even when the handler throws.
uintptr_t CTestFrames::Logged(CObject* self, TMessage* message) {
    auto* host = static_cast<CTestFrames*>(self);
    host->log.push_back(message->MessageTag());
    if (host->failViews && (message->MessageTag() == kMsgInvalidateContentsView ||
                            message->MessageTag() == kMsgRemoveContentsView))
        ThrowError(kStatusBadParameter);
    // The references are asked about while the message is being handled, and each such message
    // adds one list, possibly empty. This stands before the failure below so that the answers are
    // kept in that case too.
    if (message->MessageTag() == kMsgMasterContentsChanged) {
        std::vector<uint32_t> retaken;
        for (const uint32_t reference : host->askedRetaken)
            if (TRetakingReadCopies::Retakes(reference)) retaken.push_back(reference);
        host->retaken.push_back(retaken);
    }
    if (host->failMasterContents && message->MessageTag() == kMsgMasterContentsChanged)
        ThrowError(kStatusBadParameter);
    return static_cast<uintptr_t>(message->IsQuery() ? host->queryAnswer : 0);
}

// ---- the text ----

TClass CTestText::sClass(kTestTextClassTag, kCMivoComponentClassTag, 1, &CTestText::RegisterClass);

void CTestText::RegisterClass() {
    RegisterMakerOf<CTestText>(kTestTextClassTag);
    gClassList->RegisterClass(&sClass, 0, sizeof(CTestText), &Stored<CTestText>);
    Handle(&sClass, kMsgInstallInContainer, &InstallInContainer);
    Handle(&sClass, kMsgPipelineChanged, &Notice);
    Handle(&sClass, kMsgDeInstallFromContainer, &Notice);
    Handle(&sClass, kMsgMasterChanged, &Notice);
    Handle(&sClass, kMsgSetData, &SetData);
    Handle(&sClass, kMsgCreateTIterator, &Notice);
    Handle(&sClass, 0x01451864, &Notice); // a view of a container
    Handle(&sClass, 0x01451A24, &Notice); // a token of what is shown at an element
}

// The request for an insertion position is accepted without touching params; other requests go to
// the base class.
int32_t CTestText::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestInsertionPos) return 0;
    return CMivoComponent::TokenAccessor(request, params);
}

CTestText::CTestText(const CObject* owner, int32_t index)
    : CMivoComponent(owner, nullptr, kCompUnnamed, index) {}

CTestText::CTestText(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}

// Whether the text can be chained and whether it is empty follow the members a test sets. The
// contents and the flow directions are fixed answers.
int32_t CTestText::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropChainable) {
        out->Dispose();
        out->Set(kTypeBoolean, chainable ? 1 : 0);
        return 0;
    }
    if (tag == kPropContentsEmpty) {
        out->Dispose();
        out->Set(kTypeBoolean, empty ? 1 : 0);
        return 0;
    }
    if (tag == kPropContents) {
        out->Dispose();
        out->Set(kTypeUInt16, 7);
        return 0;
    }
    if (tag == kPropFlowDirections) {
        out->Dispose();
        out->Set(kTypeUInt16, kChainFlowsNext);
        return 0;
    }
    return CMivoComponent::GetProperty(tag, out, parameter, flag);
}

// A container without an object is refused before anything is noted, so notices lists accepted
// installations only, unlike the log of CTestFrames.
uintptr_t CTestText::InstallInContainer(CObject* self, TMessage* message) {
    auto* text = static_cast<CTestText*>(self);
    TempRef<TValue> container(message->LookupElement(kElemChainContainer));
    const TToken* token = container ? TToken::Verify(container.Get()) : nullptr;
    if (!token || !**token) return static_cast<uintptr_t>(kStatusBadParameter);
    text->notices.push_back({kMsgInstallInContainer, 0});
    text->MakeContainers(0)->InstallInContainer(token, 0, nullptr, 0);
    // Runs after the installation and for a chain alone: the contents tell the chain what data its
    // elements carry. The flag is added to those the chain already has, which must survive.
    if (CObject::IsA(**token, kCPipelineClassTag)) {
        auto* chain = static_cast<CPipeline*>(**token);
        chain->SetContentsDataSize(kPipeTextDataSize, kRecPipeElementText);
        chain->SetChainFlags(chain->ChainFlags() | kChainContentsInstalled);
    }
    return 0;
}

uintptr_t CTestText::SetData(CObject* self, TMessage* message) {
    TempRef<TValue> mode(message->LookupElement(0x0007D1D7));
    // A message without a mode is noted as -1, which keeps it apart from mode 0.
    static_cast<CTestText*>(self)->mergeModes.push_back(mode ? static_cast<int16_t>(mode->payload)
                                                             : int16_t{-1});
    return 0;
}

// Each call adds one entry to notices and one to noticeTargets, with 0 or an empty address for
// what the message lacks. InstallInContainer adds to notices alone, so its entries have no
// counterpart in the other list.
uintptr_t CTestText::Notice(CObject* self, TMessage* message) {
    TempRef<TValue> element(message->LookupElement(kElemElementIndex));
    auto* text = static_cast<CTestText*>(self);
    text->notices.push_back(
        {message->MessageTag(), element ? static_cast<int16_t>(element->payload) : int16_t{0}});
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    const TAddress* at = target ? TAddress::TargetOf(target.Get()) : nullptr;
    // The target can come in two forms, so the second reading is tried when the first finds no
    // address. The result is copied into the list while target still holds the value.
    if (target && !at) at = TAddress::FromValue(*target.Get());
    text->noticeTargets.push_back(at ? *at : TAddress());
    return 0;
}

} // namespace chain_test

using namespace chain_test;

void ChainTest::SetUp() {
    LayoutTest::SetUp();
    application = std::make_unique<TChainApplication>();
}

// The frames are bare pointers to components of the document, so they are forgotten before the
// base class takes its part down. The application goes last and is still there during that step.
void ChainTest::TearDown() {
    frames.clear();
    LayoutTest::TearDown();
    application.reset();
}

namespace {

// The item reference ends with this function, so callers get a bare pointer that they do not own.
CObject* NewComponent(CMivoDocument* document, uint32_t tag) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item = list->CreateComponent(document, tag, 0, nullptr, nullptr, nullptr);
    return *item;
}

} // namespace

CPipeline* ChainTest::NewChain() {
    return static_cast<CPipeline*>(NewComponent(document, kCPipelineClassTag));
}

CTestText* ChainTest::NewText() {
    return static_cast<CTestText*>(NewComponent(document, kTestTextClassTag));
}

// Makes the frames of a page once and gives the same component on later calls. Asking for page 3
// first leaves null entries for pages 1 and 2, to be filled when they are asked for.
CTestFrames* ChainTest::FramesOn(int16_t index) {
    Grow(layout, index);
    if (frames.size() < static_cast<size_t>(index)) frames.resize(static_cast<size_t>(index));
    CTestFrames*& on = frames[static_cast<size_t>(index - 1)];
    if (!on) {
        on = static_cast<CTestFrames*>(NewComponent(document, kTestFramesClassTag));
        // Four frames with differing extents, so that a size tells page and frame apart: on page 2
        // the third one added is 102 wide and 202 high.
        on->PlaceOn(layout, index);
        for (int k = 0; k < 4; ++k)
            on->AddFrame(TPoint(IntToFixed(100 + index), IntToFixed(200 + k)));
    }
    return on;
}

// Links frames 1 and 2 of page 1 and then frame 1 of page 2, in that order.
CPipeline* ChainTest::NewThreeFrameChain() {
    CPipeline* chain = NewChain();
    for (const auto& [page, frame] : {std::pair<int16_t, int16_t>{1, 1}, {1, 2}, {2, 1}}) {
        const TToken token = Frame(page, frame);
        // The chain is walked anew for each frame to find its present last element, after which
        // the next one goes. The first walk is empty, so the first frame is linked after 0.
        const std::vector<int16_t> walk = Walk(chain, 0, true);
        chain->ChangeSuccessor(walk.empty() ? 0 : walk.back(), &token, false);
    }
    return chain;
}

// The caller receives the item through the pointer, which must not be null, and so keeps its own
// hold on the text. It is set even when the chain refuses the contents and the result is null.
CWordContents* ChainTest::NewChainedWordText(CPipeline* chain, const std::u16string& chars,
                                             RClusterItem* item) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    *item = list->CreateComponent(document, kCWordContentsClassTag, 0, nullptr, nullptr, nullptr);
    auto* text = static_cast<CWordContents*>(**item);
    if (!text) return nullptr;
    // The characters replace the whole body before the text is installed, so the chain meets
    // contents that are already filled.
    const TTextRange body = text->BodyRange();
    text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
    if (!chain->InstallContents(TToken(text, nullptr))) return nullptr;
    return text;
}

// Each ninth word ends a paragraph: eight times five characters plus four make 44. The 220 words
// give 24 such paragraphs and four words left over, 1056 + 20 = 1076 characters.
std::u16string ChainTest::ParagraphsOfWords() {
    std::u16string chars;
    for (int32_t i = 0; i < 220; ++i)
        chars += i % 9 == 8 ? u"end\r" : u"word ";
    return chars;
}

// The result follows the order of the walk: entry 0 belongs to the chain's first element, whatever
// that element's index is.
std::vector<CTextReflow*> ChainTest::ElementReflows(CWordContents* text, CPipeline* chain) {
    std::vector<CTextReflow*> shown;
    for (int16_t e : chain_test::WalkOf(chain, 0, true, false))
        shown.push_back(text->ReflowOfElement(1, e));
    return shown;
}

void ChainTest::ShowIn(CTestText* text, int16_t page, int16_t frame) {
    const TToken token = Frame(page, frame);
    text->MakeContainers(0)->InstallInContainer(&token, 0, nullptr, 0);
}

// The sizes are compared first because the loop indexes both lists by the same k. The sides must
// be exactly equal, with no tolerance.
bool chain_test::TElementLines::operator==(const TElementLines& other) const {
    if (spans != other.spans || bounds.size() != other.bounds.size()) return false;
    for (size_t k = 0; k < bounds.size(); ++k)
        if (bounds[k].left != other.bounds[k].left || bounds[k].top != other.bounds[k].top ||
            bounds[k].right != other.bounds[k].right || bounds[k].bottom != other.bounds[k].bottom)
            return false;
    return true;
}

// Gives one entry per reflow, in the order passed in, so two results can be compared element by
// element. A reflow without lines fails the expectation but still adds its empty entry, which
// keeps the positions aligned.
std::vector<chain_test::TElementLines>
chain_test::ElementLines(const std::vector<CTextReflow*>& shown) {
    std::vector<TElementLines> all;
    for (CTextReflow* reflow : shown) {
        TElementLines lines;
        // Must come before the lines are fetched, so that they reflect the present text.
        reflow->ReflowNow(false);
        TReflowLines* table = reflow->Lines();
        CTextBlockList* blocks = reflow->Blocks();
        for (int32_t box = 1; table && box <= table->BoxCount(); ++box)
            for (int32_t i = 1; i <= table->LineCount(box); ++i) {
                const TComposedLine* line = table->LineAt(LinePosition(box, i));
                // A line without runs has no first run to take a start position from, so it is
                // left out of both lists.
                if (!line || !line->runCount) continue;
                const int32_t at = blocks->PosOfTP(line->Run(0).start);
                // A span runs from the line's first position to the one after its last: a start of
                // 45 and a length of 30 give 45 to 75.
                lines.spans.emplace_back(at, at + line->Length());
                lines.bounds.push_back(line->bounds);
            }
        EXPECT_FALSE(lines.spans.empty()) << "every element shows lines";
        all.push_back(std::move(lines));
    }
    return all;
}

// Collects element indexes in the order the iterator meets them. The index comes from the
// iterator, as the record filled into e is not needed here.
std::vector<int16_t> chain_test::WalkOf(CPipeline* chain, int16_t start, bool directOnly,
                                        bool horiOnly) {
    std::vector<int16_t> seen;
    TPipelineIter it(chain, start, directOnly, horiOnly, false);
    TPipeElement e;
    while (it.PlusPlus(&e))
        seen.push_back(it.Current());
    return seen;
}

// Each link is an element, its next and its hori, with 0 for none. The links {1, 2, 0} and {2, 0,
// 3} make 2 follow 1 and hang 3 on 2, whose record needs no link of its own because last counts it
// too. The back links are derived here.
void ChainTest::Build(CPipeline* chain, const std::vector<std::array<int16_t, 3>>& links) {
    int16_t last = 0;
    for (const auto& link : links)
        last = std::max({last, link[0], link[1], link[2]});
    // One more than the highest index, so that records can be addressed by element index; entry 0
    // stays unused.
    std::vector<TPipeElement> records(static_cast<size_t>(last) + 1);
    for (const auto& [element, next, hori] : links) {
        records[static_cast<size_t>(element)].next = next;
        records[static_cast<size_t>(element)].hori = hori;
        if (next > 0) records[static_cast<size_t>(next)].prev = element;
        if (hori > 0) records[static_cast<size_t>(hori)].prev = element;
    }
    // The elements take the indexes after those the chain has.
    for (int32_t i = chain->ElementCount() + 1; i <= last; ++i)
        chain->InsertElement(TAddress(), records[static_cast<size_t>(i)]);
    // The element of the first link becomes the head, so the order of the links matters to that
    // extent. No links give a head of 0.
    chain->SetHead(links.empty() ? 0 : links.front()[0]);
}

TTestLoom::TTestLoom() {
    auto* mainThread = new CMainThread;
    loom = new CLoom(mainThread);
    mainThread->Release(); // the loom holds it
}

// The threads are ended while the loom is still held, since the release may give up its last
// reference.
TTestLoom::~TTestLoom() {
    loom->KillThreads();
    loom->Release();
}

int32_t ChainTest::Deliver() {
    return application->DeliverNotifications();
}
