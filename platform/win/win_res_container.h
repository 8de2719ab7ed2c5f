// CWinResContainer: the resources of one module, as the program finds them by type and id.
// A module's resources come from its own compiled file ("<module>.rrc") and from its part of
// the language files ("<language>/Localized.rrc"), looked in from the most specific language
// to English and then in the module's own file; the first that has a resource answers.
#pragma once

#include "core/kernel/identifier.h"
#include "platform/win/resource_file.h"
#include "core/kernel/storage_item.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t kCWinResContainerClassTag = ClassId(1644);

// The container of a module's resource items (it makes no other items).
class CWinResContainer : public CItemContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Opens the module's resources in `folder` for the languages (most specific first). Files
    // that are missing or damaged count as absent; their status is kept for diagnosis.
    static CWinResContainer* Open(const std::string& folder, const std::string& module,
                                  const std::vector<std::string>& languages);
    CWinResContainer(const CWinResContainer&) = delete;
    CWinResContainer& operator=(const CWinResContainer&) = delete;
    ~CWinResContainer() override = default;

    const std::string& Module() const { return module; }
    // The resource's bytes; false when no layer has it.
    bool Find(uint32_t type, int16_t id, TResourceBytes* out) const;
    // Every id of the type in any layer, ascending and each once.
    std::vector<int16_t> Ids(uint32_t type) const;
    // A read-only item over the resource's bytes with one reference, or null.
    Sorvex::IItemRecord* AcquireItem(uint32_t type, int16_t id);
    // How opening went for the module's own file and each language file, in look-up order.
    const std::vector<TResFileStatus>& FileStatus() const { return status; }

private:
    CWinResContainer() = default;

    struct TLayer {
        std::shared_ptr<TResourceFile> file;
        int32_t module = -1;
    };
    std::string module;
    std::vector<TLayer> layers; // searched in order
    std::vector<TResFileStatus> status;
};
