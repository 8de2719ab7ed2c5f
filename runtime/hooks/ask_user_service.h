// The ask-user service: the one place that shows the program's questions and choice dialogs.
// The user interface installs it; the application asks through it (CApplication::AskUser).
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CObject;
class TRecord;

class IAskUserService {
public:
    virtual ~IAskUserService() = default;
    // Shows the question or dialog with the record's elements and puts the user's answers into
    // the record; throws the cancel exception when the user cancels.
    virtual void AskUser(uint32_t question, CObject* asker, TRecord* record) = 0;
};

// Null until the user interface installs a service; tests put theirs and restore it.
extern IAskUserService* gAskUserService;

// The question for a folder: the record's element kElemFolderPrompt is the prompt, the chosen
// folder (a folder value) comes back in kElemChosenFolder.
constexpr uint32_t kQuestionChooseFolder = 0x145D727;
constexpr uint32_t kElemFolderPrompt = 0x1BD84A;
constexpr uint32_t kElemChosenFolder = 0x7D137;
// The question for the folder an export writes its files into (one a page), answered the same
// way.
constexpr uint32_t kQuestionExportFolder = 0x1C07097;
// The folder a PostScript export saves into: the chosen one comes back under the question's own
// tag.
constexpr uint32_t kQuestionPostScriptFolder = 0x1C0704A;

// A dialog asked for with its window template and a record: the answer of the button that
// ended it comes back in the record under this element (a 16-bit value), so that an asker whose
// dialog has more than one way on (Back, Next, Choose…) tells them apart.
constexpr uint32_t kElemDialogAnswer = 0x71037;

// {D762FCF7-489E-11D6-A69E-000A27D760C8}: the dialog service of the service registry. When a
// module registers one, it takes every dialog the application asks with a window template.
inline constexpr TGUID kDialogServiceId = {
    0xD762FCF7, 0x489E, 0x11D6, {0xA6, 0x9E, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {5B0C6E21-9F3A-4D7E-8C41-2E6A9D0B7F13}
inline constexpr TGUID IID_ISorvexDialogService = {
    0x5B0C6E21, 0x9F3A, 0x4D7E, {0x8C, 0x41, 0x2E, 0x6A, 0x9D, 0x0B, 0x7F, 0x13}};

// The whole of a dialog request: the dialog of the template shows the object; the first record
// is the one read, the second the one the answers go into (either may be null).
class ISorvexDialogService : public IVLUnknown {
public:
    // Answers how the dialog ended (the answer of its closing button); throws the cancel
    // exception when the user cancels.
    virtual int32_t AskUser(uint32_t templateId, CObject* object, TRecord* record1,
                            TRecord* record2) = 0;

protected:
    ~ISorvexDialogService() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexDialogService>) {
    return IID_ISorvexDialogService;
}
