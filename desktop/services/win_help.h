// CWinHelp: the help behaviour of the desktop. Its documents are the HTML files that each
// loaded module brings in a "Documentation" folder of its language folders, each optionally
// described by an XML property list beside it (the same name, extension "hinfo": version,
// base name, order, title, hidden). The list is built once per run, sorted by order and then
// by title, a base name listed once (the first module and language found win); a document is
// shown by the desktop's viewer.
#pragma once

#include "core/strings/str.h"
#include "product/sorvex_help.h"
#include "transfer/files/file_spec.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCWinHelpClassTag = 0x336842;
// The order of a document whose information gives none.
constexpr int32_t kHelpNoOrder = 0x7FFF;

class CWinHelp final : public CSorvexHelp {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    struct TDocument {
        TFileSpec file;
        CStr title;
        CStr baseName;
        int32_t order = kHelpNoOrder;
    };

    explicit CWinHelp(const CObject* owner = nullptr) : CSorvexHelp(owner) {}

    // The behaviour itself, an entry's index, document n's title and the number of documents
    // (the last two after Update); others as the base.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Hands document `index` (from 1) to the desktop's viewer; nothing for one not listed.
    void OpenHelpFile(int32_t index) override;
    // Scans the modules' documentation when the list is empty.
    void Update() override;

    const std::vector<TDocument>& Documents() const { return documents; }

    // The documents of the modules' language folders, as Update scans them, into `into`.
    static void ScanDocumentation(std::vector<TDocument>* into);
    // Adds one help file, with what its information file says; a hidden one, an information
    // file of another version (read as none) and a base name already listed add nothing new.
    static void AddHelpFile(const TFileSpec& file, std::vector<TDocument>* into);
    // Sorts by order, documents of one order by title, keeping the order of equal ones.
    static void SortDocuments(std::vector<TDocument>* documents);

private:
    std::vector<TDocument> documents;
};
