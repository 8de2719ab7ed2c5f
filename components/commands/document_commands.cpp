#include "components/commands/document_commands.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "components/commands/component_command.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"

namespace {

// Chains of inheriting documents deeper than this end there (a circle cannot grow a list
// chain without end).
constexpr int kMostInheritDepth = 64;

CUserCommandList* DocuCommandsAt(CMivoDocument* document, int depth) {
    if (!document) return nullptr;
    if (CObject* held = document->UserCommands())
        return CObject::IsA(held, kCUserCommandListClassTag) ? static_cast<CUserCommandList*>(held)
                                                             : nullptr;
    TValue expanded;
    document->GetDocuProperty(kPropDocuCommandsExpanded, &expanded);
    const bool isHome = document == CMivoDocument::HomeDocument();
    TempRef<CUserCommandList> list;
    list.Attach(new CUserCommandList(document->RuntimeOnlyHome(), document,
                                     !expanded.IsEmpty() && expanded.payload != 0, !isHome));
    document->SetUserCommands(list.Get());
    CMivoDocument* inherited = document->InheritDocu();
    if (inherited && inherited != document && depth < kMostInheritDepth)
        list->SetNextList(DocuCommandsAt(inherited, depth + 1));
    return list.Get();
}

// The documents reach their own commands through their user command lists.
class TDocumentCommands final : public IDocumentCommands {
public:
    CCommand* LoadCommand(CMivoDocument* document, RItem& item) override {
        CUserCommandList* list = DocuCommands(document);
        return list ? list->LoadCommand(item) : nullptr;
    }
    // The list goes on in the lists of the documents this one inherits from; a name that no
    // list has may name an application command for one of the document's components.
    CCommand* LookupCommand(CMivoDocument* document, const CStr& name) override {
        CUserCommandList* list = DocuCommands(document);
        if (CCommand* found = list ? list->LookupCommand(name) : nullptr) return found;
        return MakeComponentCommand(document, name);
    }
    void TransferCommand(CMivoDocument* document, RItem* item) override {
        if (CUserCommandList* list = DocuCommands(document)) list->TransferCommand(item);
    }
    CIndList* MenuCommands(CMivoDocument* document) override {
        CUserCommandList* list = DocuCommands(document);
        return list ? list->MenuCommands() : nullptr;
    }
};

TDocumentCommands sDocumentCommands;

struct TDocumentCommandsInstaller {
    TDocumentCommandsInstaller() { SetDocumentCommands(&sDocumentCommands); }
} sDocumentCommandsInstaller;

} // namespace

CUserCommandList* DocuCommands(CMivoDocument* document) {
    return DocuCommandsAt(document, 0);
}
