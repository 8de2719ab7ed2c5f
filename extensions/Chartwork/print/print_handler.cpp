#include "extensions/Chartwork/print/print_handler.h"

TClass CGPrintHandler::sClass(kCGPrintHandlerClassTag, kCBehaviorClassTag, 0,
                              &CGPrintHandler::RegisterClass);
