/*
 * Registers the clipboard document class beneath the document class, with a factory that rebuilds
 * one from its stored item, and lets any document tell by class tag whether it is one.
 */
#include "storage/mivo_scrap_document.h"

#include "core/kernel/class_list.h"

TClass CMivoScrapDocu::sClass(kCMivoScrapDocuClassTag, kCMivoDocumentClassTag, 0,
                              &CMivoScrapDocu::RegisterClass);

namespace {

CObject* MakeMivoScrapDocu(const RItem& item, TClassInstanceSize size) {
    return new CMivoScrapDocu(item, size);
}

} // namespace

void CMivoScrapDocu::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CMivoScrapDocu), &MakeMivoScrapDocu);
}

bool CMivoDocument::IsScrap() const {
    return IsA(kCMivoScrapDocuClassTag);
}
