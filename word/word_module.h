// The word-processing component's module (one for the program) and its module document (one
// per document): the document's string list that texts and footnotes index into, and a purge
// handler that offers the layout caches of the document's texts back when memory runs short.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/memory_manager.h"
#include "core/persistence/cluster_item.h"
#include "runtime/hooks/mivo_module.h"
#include "storage/documents/module_document.h"

#include <cstdint>

class CDocuClassList;
class CDocument;
class CStrList;
class CWordContents;

constexpr uint32_t kCWordModuleClassTag = 0x15E0042;
constexpr uint32_t kWordModuleConstructor = 0x15E0016;
constexpr uint32_t kCWordModuleDocumentClassTag = 0x15E5042;
// The names of the generated texts: strings of this list.
constexpr int16_t kStrListGeneratedTexts = 3032;
constexpr int32_t kStrIndexTextName = 20;
constexpr int32_t kStrTocTextName = 13;
// The flag-word bit of a generated text, and of a text the purge leaves alone.
constexpr uint32_t kTextFlagGenerated = 0x80;
constexpr uint32_t kTextFlagNoPurge = 0x200000;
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

    // The document was opened: the undo stores left in it go (judged from their stored flag
    // word without loading them), unless its container is temporary; the texts of documents
    // of older programs are loaded.
    bool Opened(uint16_t how) override;
    // The document closes: its texts leave the reflow thread.
    void CloseDocument() override;

    // The strings texts and footnotes name by index; made on request.
    CStrList* StrList(bool create);
    // The texts that hold the generated index and table of contents, made on first use.
    CWordContents* IndexText();
    CWordContents* TocText();
    // What a purge asks of the document's texts: the bytes their idle reflows give back.
    int32_t Purge(int32_t wanted);
    bool PurgeInstalled() const { return purgeInstalled; }

private:
    static int32_t PurgeCallback(TPurgeMemory* handler, TPurgeMemoryInfo* info);

    struct TPurgeRecord {
        TPurgeMemory record{};
        CWordModuleDocument* owner = nullptr;
    };

    CWordContents* GeneratedText(RClusterItem* slot, int32_t nameString);

    RClusterItem indexText;
    RClusterItem tocText;
    CStrList* strList = nullptr; // owned
    TPurgeRecord purge;
    bool purgeInstalled = false;
};

// The flag word of a stored word text, read from the start of its cluster (`bytes` from byte 8
// on: its head's class index, two lengths and the raw part) without loading it. `swapped`: the
// item was written in the other byte order. False when the head is no word text of the class
// dictionary or the bytes end before the flag word.
bool StoredWordTextFlags(const uint8_t* bytes, int32_t size, bool swapped, CDocuClassList* dict,
                         uint32_t* flags);

// Makes the document's word module document and attaches it; the document holds it.
CWordModuleDocument* NewWordModuleDocument(CDocument* document);
