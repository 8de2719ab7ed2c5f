#include "text/search/hyphenate_handler.h"

TClass CHyphenateHandler::sClass(kCHyphenateHandlerClassTag, kCTraversalClassTag, 0,
                                 &CHyphenateHandler::RegisterClass);

CHyphenateHandler::CHyphenateHandler(const CObject* owner)
    : CTraversal(owner, kCHyphenateHandlerClassTag, kTraverseEnterComponents) {}

bool CHyphenateHandler::NextText(TTraversalData* data) {
    return data && PlusPlus(data);
}
