#include "extensions/Chartwork/print/print_handler.h"

#include "core/kernel/class_list.h"

TClass CGPrintHandler::sClass(kCGPrintHandlerClassTag, kCBehaviorClassTag, 0,
                              &CGPrintHandler::RegisterClass);

// Made by the chart only, never read from a file.
void CGPrintHandler::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGPrintHandler), nullptr);
}
