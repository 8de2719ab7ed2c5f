// The document's own commands, reached through what the area of commands installs.
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"
#include "storage/documents/mivo_document.h"

namespace {

IDocumentCommands* sDocumentCommands = nullptr;

} // namespace

IDocumentCommands* SetDocumentCommands(IDocumentCommands* commands) {
    IDocumentCommands* before = sDocumentCommands;
    sDocumentCommands = commands;
    return before;
}

void CMivoDocument::SetUserCommands(CObject* list) {
    if (list) list->AddRef();
    CObject* old = userCommands;
    userCommands = list;
    if (old) old->Release();
}

CCommand* CMivoDocument::LoadDocuCommand(RItem& item) {
    if (!sDocumentCommands || item.IsEmpty()) return nullptr;
    return sDocumentCommands->LoadCommand(this, item);
}

CCommand* CMivoDocument::LookupDocuCommand(const CStr& name) {
    if (!sDocumentCommands) return nullptr;
    return sDocumentCommands->LookupCommand(this, name);
}

void CMivoDocument::TransferDocuCommand(RItem* item) {
    if (!sDocumentCommands || !item || item->IsEmpty()) return;
    sDocumentCommands->TransferCommand(this, item);
}

CIndList* CMivoDocument::MenuCommands() {
    return sDocumentCommands ? sDocumentCommands->MenuCommands(this) : nullptr;
}
