// CDomain: one module of the program (the main program or an extension) and the resources it
// brings. The extension manager keeps the domains in a list whose 1-based indexes are stable
// for the whole run (an unloaded domain leaves its slot empty), so that an index can stand for
// a domain in stored data.
#pragma once

#include "core/kernel/module_resources.h"

#include <cstdint>
#include <string>

class CDomain {
public:
    CDomain(const CDomain&) = delete;
    CDomain& operator=(const CDomain&) = delete;

    const std::string& Name() const { return name; }
    // The module's resources; never null while the resource files are installed (a module
    // without resource files has an empty one).
    CWinResContainer* ResFile() const { return resources; }

    // The main program's domain (index 1), made with its resources on first use (from the
    // module path "<folder of the program library>/Vorlano"); throws 0x8003B018 when the
    // resource folder has no language folder.
    static CDomain* BaseDomain();
    // Adds the domain of a module that was loaded from `modulePath`, opening its resources:
    // "<program>/Extensions/X.vlx" reads "<program>/Resources/X.rrc" and that folder's
    // language files. The domain's name is the file name without its extension. Throws
    // 0x8003B018 when that folder has no language folder.
    static CDomain* Add(const std::string& modulePath);
    // Removes a domain of an unloaded module; its slot stays empty. The base domain stays.
    static void Remove(CDomain* domain);
    // The domain list: its length, the domain at a 1-based index (null for an empty slot or an
    // index outside the list), and a domain's index (0 for null or a domain not listed).
    static int32_t Count();
    static CDomain* At(int32_t index);
    static int32_t IndexOf(const CDomain* domain);
    // The listed domain whose resources these are, or null.
    static CDomain* ForResFile(const CWinResContainer* resources);

    // The folder that holds the resource files; by default "Resources" beside the program's
    // folder. Changing it (tests do) drops every domain.
    static void SetResourceFolder(const std::string& folder);
    static std::string ResourceFolder();
    // Drops every domain: at program end, and when the resources must be opened anew.
    static void DropAll();

private:
    CDomain(const std::string& name, CWinResContainer* resources);
    ~CDomain();

    std::string name;
    CWinResContainer* resources;
};
