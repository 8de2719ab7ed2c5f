// Where the edition of a document's section is: its entry of the document's file list, found
// without asking the user, with the file's modification date. Installed when the program
// loads, so that linked sections can tell an unchanged file from a changed or a missing one.
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"

namespace {

// The edition's file when it exists; the user is never asked here.
bool FindEdition(CMivoDocument* document, int16_t fileIndex, TFileSpec* spec) {
    CFileList* files = document && fileIndex > 0 ? document->FileList(false) : nullptr;
    if (!files) return false;
    if (!files->GetFileSpec(fileIndex, spec, nullptr, nullptr, kFileListNoAsk | kFileListNoAskToo))
        return false;
    return spec->Exists();
}

bool LocateEdition(CMivoDocument* document, int16_t fileIndex, uint32_t* editionDate) {
    TFileSpec spec;
    if (!FindEdition(document, fileIndex, &spec)) return false;
    if (editionDate) *editionDate = spec.ModDate();
    return true;
}

bool EditionFileSpec(CMivoDocument* document, int16_t fileIndex, TValue* out) {
    TFileSpec spec;
    if (!FindEdition(document, fileIndex, &spec)) return false;
    MakeFileValue(spec.NativePath(), out);
    return true;
}

struct TSectionEditionsInstaller {
    TSectionEditionsInstaller() {
        CSectionList::TEditions editions;
        editions.locate = &LocateEdition;
        editions.fileSpec = &EditionFileSpec;
        CSectionList::SetEditions(editions);
    }
} sSectionEditionsInstaller;

} // namespace
