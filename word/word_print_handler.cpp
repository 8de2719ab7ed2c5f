#include "word/word_print_handler.h"

#include "word/word_contents.h"

TClass CWordPrintHandler::sClass(kCWordPrintHandlerClassTag, kCMivoPrHdlClassTag, 0,
                                 &CWordPrintHandler::RegisterClass);

CWordPrintHandler::CWordPrintHandler(CWordContents* text) : CMivoPrHdl(text, nullptr) {}
