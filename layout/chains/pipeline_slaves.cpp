// A master chain's slaves: making one for a layout and its updater, and the chain made for an
// automatic frame of a page.
#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "layout/chains/pipeline.h"
#include "layout/chains/slave_updater.h"
#include "storage/documents/mivo_document.h"

TClass CSlaveUpdater::sClass(kCSlaveUpdaterClassTag, kCObjectClassTag, 0,
                             &CSlaveUpdater::RegisterClass);

CSlaveUpdater::CSlaveUpdater(CPipeline* of) : chain(of) {
    if (chain) chain->ZombieHold();
}

CSlaveUpdater::~CSlaveUpdater() {
    CObject::ZombieFree(chain);
}

void CSlaveUpdater::CleanUp() {
    working = false;
}

void CSlaveUpdater::Reset() {
    working = true;
    ++passes;
}

namespace {

constexpr uint32_t kMsgCreateSlaveHandler = 0x014518D0;
constexpr uint32_t kElemCreateKind = 0x0145181A;
constexpr uint32_t kElemGivenContents = 0x0007D0CA;

uintptr_t CreateSlaveMessage(CObject* self, TMessage* message, const TValue* owner) {
    auto* master = static_cast<CPipeline*>(self);
    auto* layout =
        owner && owner->payload ? reinterpret_cast<Sorvex::IItemRecord*>(owner->payload) : nullptr;
    if (!layout) return StatusAnswer(kStatusBadParameter);
    CPipeline* slave = master->CreateSlave(layout);
    TValue item(kTypeStorageItemRef, reinterpret_cast<uintptr_t>(slave->ClusterItem()));
    message->SetElement(kElemSlave, &item, true);
    return 0;
}

CMivoComponent* NewComponent(CMivoDocument* document, uint32_t tag) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    if (!list) ThrowError(kStatusNotAvailable);
    RClusterItem item = list->CreateComponent(document, tag, 0, nullptr, nullptr, nullptr);
    CObject* head = *item;
    if (!CObject::IsA(head, kCMivoComponentClassTag)) ThrowError(kStatusNotAvailable);
    return static_cast<CMivoComponent*>(head);
}

} // namespace

void CPipeline::RegisterSlaveMessages() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgCreateSlaveHandler, &CreateSlaveMessage);
    AddParameter(&sClass, at, kElemSlaveOwner, 0x10, 0, sizeof(void*), 0);
    gAutomaticChainMaker = &CPipeline::MakeAutomaticChain;
}

CPipeline* CPipeline::CreateSlave(Sorvex::IItemRecord* layout) {
    CMivoDocument* document = ChainDocument();
    if (!document) ThrowError(kStatusNotAvailable);
    auto* slave = static_cast<CPipeline*>(NewComponent(document, kCPipelineClassTag));
    slave->SetReferences(layout, ClusterItem());
    return slave;
}

CObject* CPipeline::MakeAutomaticChain(CMivoDocument* document, TValueList* frames,
                                       TRecord* record) {
    auto* chain = static_cast<CPipeline*>(NewComponent(document, kCPipelineClassTag));
    TempRef<TValue> extend(record ? record->LookupElement(kPropAutoExtend) : nullptr);
    if (extend && extend->payload) chain->SetChainFlags(chain->ChainFlags() | kChainAutoExtend);
    int16_t previous = 0;
    for (int32_t i = 1; frames && i <= frames->ElementCount(); ++i) {
        TempRef<TValue> frame(frames->NthElement(i));
        if (!frame || !TToken::IsToken(frame.Get())) continue;
        const int16_t made =
            chain->MakeElement(static_cast<TToken*>(frame.Get()), previous, false, false);
        if (previous == 0 && made > 0) chain->SetHead(made);
        // Each frame follows the one before it: the flow runs through them in list order.
        if (previous > 0 && made > 0) chain->SetSuccessor(previous, false, made);
        if (made > 0) previous = made;
    }
    // A chain that extends by itself leaves its last frame through an exit: text overflowing
    // that frame asks the layout for a page whose frame continues the chain.
    if ((chain->ChainFlags() & kChainAutoExtend) && previous > 0)
        chain->SetExitId(previous, kAutoExtendExitId);
    TempRef<TValue> kind(record ? record->LookupElement(kElemCreateKind) : nullptr);
    TempRef<TValue> given(record ? record->LookupElement(kElemGivenContents) : nullptr);
    if (kind) {
        CMivoComponent* contents = NewComponent(document, static_cast<uint32_t>(kind->payload));
        chain->InstallContents(TToken(contents, nullptr));
    } else if (given && TToken::IsToken(given.Get())) {
        chain->InstallContents(*static_cast<TToken*>(given.Get()));
    }
    // Its frames hold the chain now: the use of its making goes. (A new contents keeps the use
    // of its making: the chain's, given back when the chain lets it go.)
    if (previous > 0) KeepWithContainer(chain);
    return chain;
}
