/*
 * Runs one pass over all the texts of the handler's scope, either computing or clearing their
 * hyphenation. A message arrives through HyphenationMessageHandler, HandleMessage turns its tag
 * into a mode, and RunHyphenation takes a single PlusPlus step of the traversal, handing the mode
 * over by pointer in fHyphData. The holder and the dialog given at construction are held until the
 * destructor lets them go.
 */
#include "text/search/hyphenate_handler.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/message.h"
#include "text/linguistics/ling_service.h"

TClass CHyphenateHandler::sClass(kCHyphenateHandlerClassTag, kCTraversalClassTag, 0,
                                 &CHyphenateHandler::RegisterClass);

namespace {

// The holder's value type, and the constructor parameters of the holder and of the dialog.
constexpr uint32_t kTypeHyphenationHolder = 0x00197852;
constexpr uint32_t kParamHyphenationHolder = 0x0007103A;
constexpr uint32_t kParamHyphenationDialog = 0x0148204A;

CObject* MakeHyphenateHandler(uintptr_t holder, uintptr_t dialog) {
    return new CHyphenateHandler(reinterpret_cast<IVLUnknown*>(holder),
                                 reinterpret_cast<CObject*>(dialog));
}

uintptr_t HyphenationMessageHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CHyphenateHandler*>(self)->HandleMessage(message));
}

} // namespace

void CHyphenateHandler::RegisterClass() {
    if (gConstructorList) {
        const int32_t maker = RegisterMaker(kCHyphenateHandlerClassTag, &MakeHyphenateHandler);
        gConstructorList->AddParameter(maker, kParamHyphenationHolder, kTypeHyphenationHolder,
                                       kParamOptional, sizeof(void*), 0);
        gConstructorList->AddParameter(maker, kParamHyphenationDialog, kTypeObjectPtr,
                                       kParamOptional, sizeof(void*), 0);
    }
    // The message and its query form are entered separately, so two messages make four
    // registrations, all with the same handler.
    for (const uint32_t tag : {kMsgHyphenate, kMsgRemoveHyphenation})
        for (const uint32_t t : {tag, tag | kMsgQueryBit})
            RegisterMessageMethod(&sClass, t, &HyphenationMessageHandler);
}

CHyphenateHandler::CHyphenateHandler(const CObject* owner)
    : CTraversal(owner, kCHyphenateHandlerClassTag, kTraverseEnterComponents) {
    fHyphData.formats = &mode;
}

CHyphenateHandler::CHyphenateHandler(IVLUnknown* holder, CObject* dialog)
    : CHyphenateHandler(nullptr) {
    fHolder = holder;
    if (fHolder) fHolder->AddRef();
    fDialog = dialog;
    if (fDialog) fDialog->ZombieHold();
}

CHyphenateHandler::~CHyphenateHandler() {
    // Balances the ZombieHold of the constructor; the plain Release below balances its AddRef.
    // Both pointers are null for a handler made from an owner alone.
    if (fDialog) CObject::ZombieFree(fDialog);
    fDialog = nullptr;
    if (fHolder) fHolder->Release();
    fHolder = nullptr;
}

int32_t CHyphenateHandler::HandleMessage(TMessage* message) {
    // With the query bit masked off both forms of a message compare alike; IsQuery then keeps a
    // query from starting a run.
    const uint32_t tag = message->MessageTag() & ~kMsgQueryBit;
    if (tag != kMsgHyphenate && tag != kMsgRemoveHyphenation) return kStatusBadParameter;
    if (message->IsQuery()) return 0;
    if (tag == kMsgHyphenate) {
        // Problems with the languages of the texts are told again on this run.
        if (CLingService* service = AcquireLingServer()) service->ResetUserInformedState(0);
        RunHyphenation(kHyphenationCompute);
    } else {
        RunHyphenation(kHyphenationClear);
    }
    return 0;
}

void CHyphenateHandler::RunHyphenation(uint8_t newMode) {
    mode = newMode;
    fHyphData.formats = &mode;
    fHyphData.address = nullptr;
    fHyphData.value = 0;
    fHyphData.place = false;
    // The iterators report no match, so the expected answer is false once the whole scope has been
    // walked; Reset then drops the position.
    if (PlusPlus(&fHyphData))
        ShowCurrent();
    else
        Reset();
    Changed(0, true);
}
