// A domain list for tests of the foundation's resource readers: the domains' resource files
// are opened from a folder through the installed resource files, without the runtime's
// domains. It is installed while it lives; the list it replaced comes back after.
#pragma once

#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "host/files/program_folder.h"

#include <memory>
#include <string>
#include <vector>

class TTestDomainList final : public IDomainList {
public:
    explicit TTestDomainList(std::string resourceFolder) : folder(std::move(resourceFolder)) {
        previous = SetDomainList(this);
        previousAppResFile = gAppResFile;
        gAppResFile = nullptr;
    }
    ~TTestDomainList() {
        DropAll();
        SetDomainList(previous);
        gAppResFile = previousAppResFile;
    }
    TTestDomainList(const TTestDomainList&) = delete;
    TTestDomainList& operator=(const TTestDomainList&) = delete;

    // A module that was loaded, after the main program's.
    CDomain* Add(const std::string& module) {
        BaseDomain();
        slots.push_back(Open(module));
        return Token(slots.back().get());
    }
    // A module that was loaded, whose resource file lies in a folder of its own (the modules'
    // folder beside the extensions, when the main program's is another).
    CDomain* Add(const std::string& module, const std::string& moduleFolder) {
        BaseDomain();
        auto domain = std::make_unique<TDomain>();
        domain->file = OpenResFileInFolder(moduleFolder, module);
        slots.push_back(std::move(domain));
        return Token(slots.back().get());
    }
    // A module that was unloaded: its slot stays empty.
    void Remove(CDomain* domain) {
        for (size_t i = 1; i < slots.size(); ++i)
            if (slots[i] && Token(slots[i].get()) == domain) slots[i].reset();
    }
    // Every domain goes; they are opened anew when next asked for.
    void DropAll() {
        slots.clear();
        gAppResFile = nullptr;
    }

    CDomain* BaseDomain() override {
        if (slots.empty()) {
            slots.push_back(Open(kMainModuleName));
            gAppResFile = slots.front()->file;
        }
        return Token(slots.front().get());
    }
    int32_t Count() override {
        BaseDomain();
        return static_cast<int32_t>(slots.size());
    }
    CDomain* At(int32_t index) override {
        if (index < 1 || static_cast<size_t>(index) > slots.size()) return nullptr;
        return Token(slots[static_cast<size_t>(index - 1)].get());
    }
    int32_t IndexOf(const CDomain* domain) override {
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i] && Token(slots[i].get()) == domain) return static_cast<int32_t>(i + 1);
        return 0;
    }
    CWinResContainer* ResFile(const CDomain* domain) override {
        return reinterpret_cast<const TDomain*>(domain)->file;
    }
    CDomain* ForResFile(const CWinResContainer* file) override {
        for (const auto& slot : slots)
            if (slot && slot->file == file) return Token(slot.get());
        return nullptr;
    }

private:
    struct TDomain {
        CWinResContainer* file = nullptr;
        ~TDomain() {
            if (CItemContainer* container = ResFileContainer(file)) container->Release();
        }
    };
    // The foundation sees domains only as pointers.
    static CDomain* Token(TDomain* domain) { return reinterpret_cast<CDomain*>(domain); }
    std::unique_ptr<TDomain> Open(const std::string& module) {
        auto domain = std::make_unique<TDomain>();
        domain->file = OpenResFileInFolder(folder, module);
        return domain;
    }

    std::string folder;
    std::vector<std::unique_ptr<TDomain>> slots; // slot 0 is the main program's once made
    IDomainList* previous = nullptr;
    CWinResContainer* previousAppResFile = nullptr;
};

// The program's own resource files as the build compiled them, read in English while it lives
// (for tests whose texts must not depend on the machine's language). The language is pinned
// before the domains open and given back after they have gone.
class TEnglishProgramResources {
public:
    TEnglishProgramResources() = default;
    TEnglishProgramResources(const TEnglishProgramResources&) = delete;
    TEnglishProgramResources& operator=(const TEnglishProgramResources&) = delete;

private:
    struct TPinnedEnglish {
        TPinnedEnglish() { PinUILanguage("EN"); }
        ~TPinnedEnglish() { PinUILanguage(""); }
    } pinned;
    TTestDomainList domains{ProgramResourceFolder()};
};
