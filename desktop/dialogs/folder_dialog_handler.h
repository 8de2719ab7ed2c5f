// The folder chooser of the platform dialog behaviours (file dialog kinds 2 and 3).
#pragma once

#include <cstdint>
#include <string>

#include "core/strings/str.h"
#include "transfer/dialogs/platform_dialog.h"

namespace Sorvex::Win {

constexpr uint32_t kCWinBrowseForFolderHandlerClassTag = kFolderDialogHandlerClass;

class CWinBrowseForFolderHandler : public CPlfmDialogHandler {
public:
    static TClass sClass;
    // Enters the constructor with its parameters: owner, result property and title.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A result property of 0 stands for the default one.
    explicit CWinBrowseForFolderHandler(CPlfmDialogBehavior* owner, uint32_t resultProperty = 0,
                                        CStr* title = nullptr);
    ~CWinBrowseForFolderHandler() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    void RunDialog() override;
    void Perform(TMessage* result) override;

    // The chooser's flags for the kind, as the last run asked them.
    uint32_t Flags() const { return flags; }
    const std::string& ChosenPath() const { return chosen; }

private:
    uint32_t resultProperty;
    CStr* title = nullptr;
    uint32_t flags = 0;
    std::string chosen; // UTF-8, whole
};

} // namespace Sorvex::Win
