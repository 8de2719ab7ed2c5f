// CWinResContainer: the resources of one module, as the program finds them by type and id. A
// module's resources come from the language files ("<language>/Localized.rrc", each shared by
// every module of its resource folder) and its own compiled file ("<module>.rrc"), asked in
// that order: the first file that has a resource answers.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "desktop/resources/resource_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDirSpec;
class XWinResItemRecord;

constexpr uint32_t kCWinResContainerClassTag = ClassId(1644);

// The container of a module's resource items (it makes no other items).
class CWinResContainer : public CItemContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Opens the resources of the module file at `modulePath`: its resource folder and name come
    // from the path (SplitModulePath), its language chain from that folder (CollectUILanguages,
    // which may throw 0x8003B018).
    static CWinResContainer* OpenModule(const std::string& modulePath);
    // Opens the module's resources in `folder` for the user's language chain in that folder.
    static CWinResContainer* OpenInFolder(const std::string& folder, const std::string& module);
    // Opens the module's resources in `folder` for the languages (most specific first). Files
    // that are missing or damaged take no part; their status is kept for diagnosis.
    static CWinResContainer* Open(const std::string& folder, const std::string& module,
                                  const std::vector<std::string>& languages);
    // The resource folder and module name of a module file: "/Apps/Prog/Main.so" gives
    // "/Apps/Resources" and "Main" (the file name without its last extension); a path with
    // fewer than two "/" gives the relative folder "Resources".
    static void SplitModulePath(const std::string& modulePath, std::string* folder,
                                std::string* module);
    CWinResContainer(const CWinResContainer&) = delete;
    CWinResContainer& operator=(const CWinResContainer&) = delete;
    ~CWinResContainer() override;

    const std::string& Module() const { return module; }
    // The resource folder (no final "/") and the language chain the files were opened for.
    const std::string& FolderPath() const { return folder; }
    const std::vector<std::string>& Languages() const { return chain; }
    // The resource folder as a folder specification, made on first demand (readers of the
    // localized files in the language folders start from it).
    const TDirSpec& ResourceFolder();
    // The resource and the file that holds it, or null. A type table with an id given twice
    // throws 0x80336018 to its first reader.
    TResEntry* FindEntry(uint32_t type, int16_t id, TResFileEntry** file) const;
    // The resource's bytes; false when no file has it.
    bool Find(uint32_t type, int16_t id, TResourceBytes* out) const;
    // Every id of the type in any file, ascending and each once.
    std::vector<int16_t> Ids(uint32_t type) const;
    // The resource's record with a reference for the caller, or null when no file has it.
    Sorvex::IItemRecord* LookupItem(uint32_t type, int16_t id);
    Sorvex::IItemRecord* AcquireItem(uint32_t type, int16_t id) { return LookupItem(type, id); }
    // The entry's live record with a new reference, or a new record.
    XWinResItemRecord* AcquireItemRecord(TResFileEntry* file, TResEntry* entry);
    // Detaches every live record: records still held answer size 0 and refuse reading.
    void Close(bool abandon) override;

    // How opening went for each file tried, in look-up order: 0, or the status it was refused
    // with (0x80041018 for a file that cannot be opened).
    const std::vector<int32_t>& FileStatus() const { return status; }
    // The files that take part, in look-up order.
    size_t FileCount() const { return files.size(); }
    TResFileEntry* FileAt(size_t index) const { return files[index].get(); }

    // The user-interface language: the pinned one (PinUILanguage) when there is one, else the
    // language determined once for the program: the user's registry value
    // "Software\Brenmark\Vorlano\6.0\UILanguage" (a non-empty text, upper-cased), else the
    // locale's. ResetUILanguage makes the next call determine it again (tests).
    static const std::string& UILanguage();
    static void ResetUILanguage();
    // The language of a locale name ("de_CH.UTF-8"): DE_CH for Swiss German, DE, EN, FR or NL
    // by the language alone, EN for any other.
    static std::string UILanguageForLocale(const std::string& locale);
    // The language chain of a resource folder: the first of `language`, its family ("DE_CH"
    // gives "DE") and "EN" that has a folder there, then the later ones that have one. Throws
    // 0x8003B018 when not even "EN" has a folder.
    static std::vector<std::string> CollectUILanguages(const std::string& folder,
                                                       const std::string& language);

private:
    CWinResContainer() = default;
    // Opens one file and reads its type table; a file with no types adds no entry.
    void AddFile(const std::string& path);

    std::string module;
    std::string folder;
    std::vector<std::string> chain;
    std::unique_ptr<TDirSpec> folderSpec;
    std::vector<std::unique_ptr<TResFileEntry>> files; // asked in order
    std::vector<int32_t> status;
};
