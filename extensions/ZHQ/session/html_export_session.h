// CHTMLExportSession: one run of the web-export command. It chooses what is exported (the thing
// the command names, else the last exportable thing of the selection), keeps the five export
// options (from the command, else the user-interface preferences, else their defaults), lets the
// user confirm them and name the output file, and hands the export to the web translator found
// for the thing with one translate message. It is the model of the options dialog.
#pragma once

#include "core/kernel/object.h"
#include "transfer/dialogs/mivo_file_dialog.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "extensions/ZHQ/writer/export_options.h"
#include "extensions/ZHQ/writer/html_translator.h"

#include <cstdint>

class TMessage;

namespace ZHQ {

class CHTMLExportService;

constexpr uint32_t kCHTMLExportSessionClassTag = 0x2B93842;

// What a selection answers with the things it can export.
constexpr uint32_t kPropExportableThings = 0x8B01A;
// Elements of the command and of the translate message.
constexpr uint32_t kElemExportTarget = 0x8A847;
constexpr uint32_t kElemTranslateMode = 0x8A817;
constexpr uint32_t kElemTranslateOutput = 0x8A857;
constexpr uint32_t kElemShowOptionsDialog = 0x7D2E7;
constexpr uint32_t kElemOutputFile = 0x7D137;
constexpr uint32_t kElemCandidateToken = 0x6A01A;
// The translate request of a whole export into a file, and the request of one component
// written into a page's stream by another exporter.
constexpr uint32_t kTranslateToFile = 0x1800;
constexpr uint32_t kTranslateIntoPage = 0x1400;
// The kind of data every web exporter makes.
constexpr uint32_t kKindWebPage = 0x5C040;

// The session's properties: what is exported, and the dialog's heading.
constexpr uint32_t kPropExportTarget = 0x14AC83A;
// The options dialog's box that makes the innermost candidate (the selection's own part) the
// target instead of the outermost one.
constexpr uint32_t kElemZHQExportInnermost = 0x2B8E8DA;
constexpr uint32_t kPropDialogHeading = 0x2B8E87A;

// The file the export is written to (the options dialog is the writer's kDialogZHQOptions).
constexpr uint32_t kDialogWebExportFile = 0x9F267;
// The extension of the file the request gives that dialog.
inline constexpr const char16_t* kWebPageExtension = u"html";
// Nothing exportable as a web page is selected.
constexpr int32_t kStatusNothingExportable = static_cast<int32_t>(0x82B8F828);
// The dialog's headings in the module's file-name texts.
constexpr int32_t kStringHeadingChoice = 23;
constexpr int32_t kStringHeadingNamed = 24;

// Asks the current selection (the selection targeteer's target) for the things it can export
// into the list; a failure status when there is no selection or it cannot give them.
int32_t AskSelectionForThings(TValueList* out);

// The id of the first web translator of the thing the value names (a selection stands for the
// thing it selects), 0 when there is none.
int32_t FindWebTranslator(const TValue* thing);
// The id of the first web translator of texts (the text exporter); 0, or the registry's
// failure, when there is none.
int32_t FindTextWebTranslator();

class CHTMLExportSession : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Takes a reference to the service and to the command (either may be null in tests).
    CHTMLExportSession(CHTMLExportService* service, TMessage* command);
    ~CHTMLExportSession() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The target, then the options; 0x82B8F828 when nothing exportable is selected.
    void ChooseTarget();
    // The dialogs, then the translate message; a cancelled dialog ends it silently.
    void Run(bool showOptions);

    const TToken& Target() const { return target; }
    const TValueList& Candidates() const { return candidates; }
    uint32_t ExportMode() const { return exportMode; }
    bool OriginalPictures() const { return originalPictures; }
    bool SingleFile() const { return singleFile; }
    uint32_t NavigationLinks() const { return navigationLinks; }
    int32_t FontSizeReduction() const { return fontSizeReduction; }

private:
    void ReadOptions();
    void StoreOptions() const;
    // The options dialog; false when it was cancelled.
    bool AskOptions();
    // The option's value with its type.
    TValue OptionValue(uint32_t tag) const;
    void TakeOption(uint32_t tag, const TValue* value);
    // Gives the file question the web page's extension and, unless the request names one, the
    // name of the exported thing's document.
    void ProposeFileName();
    // Runs the translate message through the translator; false when there is nothing to do.
    bool Translate();

    CHTMLExportService* service;
    TMessage* command;
    TValueList candidates;
    TToken target;
    uint32_t exportMode = kZHQModeAbsolute;
    bool originalPictures = true;
    bool singleFile = false;
    uint32_t navigationLinks = kZHQNavigationBoth;
    int32_t fontSizeReduction = 0;
};

} // namespace ZHQ
