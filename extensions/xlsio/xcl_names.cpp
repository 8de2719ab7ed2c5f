// Defined names, external references and print titles of the Excel import: the print titles of
// a finished sheet and the SUPBOOK records are taken without effect for now.
#include "extensions/xlsio/xcl_translator.h"

void CXCLTranslator::ApplyPrintTitles() {}

void CXCLTranslator::ReadSupBook(const TBIFFRecord&) {}
