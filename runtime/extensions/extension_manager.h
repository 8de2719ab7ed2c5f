// CQuib: the extension manager. It keeps the program's domain and the domain of every module
// found in the "Extensions" folder beside the program library (files "*.vlx", any case), reads
// their descriptors, resolves which module provides the parts each one needs, drops duplicates
// (the newest copy stays), loads the libraries in an order where every module follows its
// providers, registers their classes in one pass and calls their entry points; at quit it
// terminates them, each module's dependents first.
#pragma once

#include "runtime/extensions/domain.h"

#include <cstdint>
#include <string>
#include <vector>

class CException;
class CObject;
struct TQuibPartDependency;

// Caution 12 of list 700: a module could not be loaded (the error's text is element 0x3B017,
// the module's file 0x7D01A).
constexpr int32_t kCautionModuleFailed = 12;

class CQuib {
public:
    // Makes the program's domain (flags 0x0003) the list's first entry and the manager the
    // global one (`gQuib`); throws 0x8003B018 when the program's resources cannot be opened.
    CQuib();
    // Terminates every extension and the program's domain; `gQuib` becomes null.
    ~CQuib();
    CQuib(const CQuib&) = delete;
    CQuib& operator=(const CQuib&) = delete;

    CDomain* BaseDomain() const { return baseDomain; }
    bool AutomaticExtensionsAreOpen() const { return automaticExtensionsOpen; }

    // The start-up load of the files of the Extensions folder.
    void LoadExtensions();
    // The start-up load of these module files, taken in this scan order.
    void LoadExtensions(const std::vector<std::string>& files);

    // Terminates the domain and takes it out of the list (its slot stays empty).
    void RemoveDomain(CDomain* domain, bool final);
    // Terminates every extension, in list order, each first ending its dependents.
    void TerminateAll();
    static void CloseExtensions();

    // The first domain, the program's included, that serves the dependency; throws 0x802F1058
    // when none has the name, else the last refusal's status.
    CDomain* FindPartProvider(const TQuibPartDependency& dependency) const;
    void NotifyDependents(CDomain* domain, bool final);
    // Removes the domain (when given) and reports the error: to the reporter when one is put
    // in place, and to the user by caution 12 of list 700 with the error's text (element
    // 0x3B017) and the file's name (0x7D01A, else the domain's own name) when the error has a
    // text. The exception stays the caller's.
    void ReportExtensionError(CDomain* domain, const std::string& fileName, CException* e);

    // Who else hears of errors of modules (tests); the user is cautioned all the same.
    using TErrorReporter = void (*)(int32_t status, const std::string& fileName, void* context);
    static void SetErrorReporter(TErrorReporter reporter, void* context);

    // Rebuilds the translator list when it exists, so that an ended module's translators go;
    // the transfer area installs how. Answers the one it replaces.
    using TTranslatorListRebuild = void (*)();
    static TTranslatorListRebuild SetTranslatorListRebuild(TTranslatorListRebuild rebuild);
    static void RebuildTranslatorList();

    // The lookup of the module files of the Extensions folder and its sub-folders (the
    // manager's, not counted for the caller), made on first use through the file area; null
    // without one. The start-up load lets it go after its scan.
    CObject* MakeExtensionsLookup();
    void ReleaseExtensionsLookup();

    // The module files of a folder: plain, visible files whose extension is "vlx" in any
    // case, by name.
    static std::vector<std::string> ScanExtensionsFolder(const std::string& folder);
    // "<folder of the program library>/Extensions".
    static std::string ExtensionsFolder();

private:
    friend class CDomain;
    // Resolves the domain, reporting (and removing it) on failure; true when it was resolved.
    void Resolve(CDomain* domain);

    CDomain* baseDomain;
    int16_t unresolvedCount = 0;
    bool loading = false;
    bool automaticExtensionsOpen = false;
    int32_t lastScannedIndex = 1;
    bool unicodeStandIn = true; // the setting before this manager, given back at its end
    CObject* extensionsLookup = nullptr; // counted
};

extern CQuib* gQuib;
