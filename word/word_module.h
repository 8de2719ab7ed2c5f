// The word-processing component's module (one for the program) and its module document (one
// per document): the document's string list that texts and footnotes index into, and a purge
// handler that offers the layout caches of the document's texts back when memory runs short.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/memory_manager.h"
#include "runtime/hooks/mivo_module.h"
#include "storage/documents/module_document.h"

#include <cstdint>

class CDocument;
class CStrList;

constexpr uint32_t kCWordModuleClassTag = 0x15E0042;
constexpr uint32_t kWordModuleConstructor = 0x15E0016;
constexpr uint32_t kCWordModuleDocumentClassTag = 0x15E5042;
// A purge stops after the text during which it passed this many bytes.
constexpr int32_t kWordPurgeEnough = 102400;
constexpr int16_t kWordPurgeOrder = 10;

class CWordModule : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWordModule();
    ~CWordModule() override;
    int32_t Initialize() override { return 0; }
};

extern CWordModule* gWordModule;

class CWordModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new module document of the document, with its purge handler installed.
    explicit CWordModuleDocument(CDocument* document);
    // Read with its document: no purge handler.
    CWordModuleDocument(const RItem& item, TClassInstanceSize size);
    ~CWordModuleDocument() override;

    // A plain clone only (or a piece clone without a value); others throw 0x80050818. The
    // string list goes with it.
    CObject* Clone(TClonePB* pb) override;

    // The strings texts and footnotes name by index; made on request.
    CStrList* StrList(bool create);
    // What a purge asks of the document's texts: the bytes their idle reflows give back.
    int32_t Purge(int32_t wanted);
    bool PurgeInstalled() const { return purgeInstalled; }

private:
    static int32_t PurgeCallback(TPurgeMemory* handler, TPurgeMemoryInfo* info);

    struct TPurgeRecord {
        TPurgeMemory record{};
        CWordModuleDocument* owner = nullptr;
    };

    CStrList* strList = nullptr; // owned
    TPurgeRecord purge;
    bool purgeInstalled = false;
};

// Makes the document's word module document and attaches it; the document holds it.
CWordModuleDocument* NewWordModuleDocument(CDocument* document);
