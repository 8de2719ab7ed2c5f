#include "text/search/spell_check_handler.h"

#include "text/linguistics/ling_service.h"

TClass CSpellCheckHandler::sClass(kCSpellCheckHandlerClassTag, kCTraversalClassTag, 0,
                                  &CSpellCheckHandler::RegisterClass);

CSpellCheckHandler::CSpellCheckHandler(const CObject* owner)
    : CTraversal(owner, kCSpellCheckHandlerClassTag, kTraverseEnterComponents) {}

int32_t CSpellCheckHandler::DoSpellAction(const uint8_t* text, int32_t length, uint16_t language) {
    CLingService* service = AcquireLingServer();
    result = service && text && length > 0 ? service->Verify(text, length, language, 0) : 0;
    return result;
}

bool CSpellCheckHandler::CheckNext(TToken* found) {
    result = 0;
    if (!PlusPlus(&spellData)) return false;
    if (found) CurrentPos(found);
    return true;
}
