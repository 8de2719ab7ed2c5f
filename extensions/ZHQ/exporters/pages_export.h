// CZHQPagesExport: the pages of a layout written as web pages, one file per page or one for
// all, into the folder that the translate message names. Each page is one positioned page
// block; in the images mode it holds one picture of the page, in the other modes the HTML that
// the page's drawing exporter writes for its containers (each container's component written by
// its own exporter). Pages are linked by navigation bars; after the last page the links
// between files are rewritten, the style sheets written and the notes shown.
#pragma once

#include "extensions/ZHQ/writer/html_translator.h"
#include "transfer/files/file_spec.h"

#include <cstdint>
#include <string>
#include <vector>

class CPages;
class TMessage;
class TStream;
class TValue;

namespace ZHQ {

constexpr uint32_t kCZHQPagesExportClassTag = 0x2B8E842;

// The caution shown before a plain file in the place of the output folder is deleted.
constexpr int16_t kZHQReplaceFileCaution = 21465;
// The progress texts: title 1, text 2.
constexpr int16_t kZHQPagesProgressList = 21467;
// The height of a top navigation bar, by which the page block moves down.
constexpr int16_t kZHQNavigationBarHeight = 16;

class CZHQPagesExport : public CHTMLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CZHQPagesExport(CBaseTranslators* owner = nullptr) : CHTMLTranslator(owner) {}

    uint16_t SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                            const TRecord* record, const TMatchParams* params) override;

    // The translate message: every page that is not hidden into the folder the message's file
    // names. Answers 0; failures are thrown (a cancelled replacement of a plain file ends the
    // run silently).
    int32_t Translate(TMessage* message);

    // The pages the token names: a layout itself, or the first layout of a document; null
    // for anything else.
    static CPages* PagesOf(const TValue* token);
    // The div of one page block at the vertical offset (pixels), and its end.
    static void WritePageBlockStart(TStream* stream, int16_t offset);
    static void WritePageBlockEnd(TStream* stream);
    // The navigation bar of page b (1-based) among the page names: a link to the previous
    // page unless b is the first, one to the next unless b is the last.
    static void WriteNavigation(TStream* stream, const std::vector<std::u16string>& pageNames,
                                int32_t b, bool top);
    // Rewrites each file's stretches by their texts, in order of their start; a stretch
    // outside the file or before the end of the previous one is left alone.
    static void RewriteReferences(const std::vector<THTMLFileReplacements>& files);
    // The page's file spec inside the folder: F(2) with the number, type 'TEXT', "html".
    static TFileSpec PageFileSpec(const TDirSpec& folder, int32_t number);

private:
    void WritePages(CPages* pages, TMessage* message, const TDirSpec& folder);
};

} // namespace ZHQ
