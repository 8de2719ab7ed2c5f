/*
 * Turns the first section of a Word 97 document into master pages, body containers chained into
 * one flow, and containers for the header and footer stories that have text. FloatingStories walks
 * those stories and answers a bit mask; BuildPageLayout takes such a mask to choose each story's
 * container and keeps the resulting tokens in storyTokens and storyContainers, indexed by story
 * number. ImportStory then fills a text from its story, and GiveFieldStoriesPageCopies works on
 * the kept tokens, so it has to come after BuildPageLayout. The frames themselves come from
 * Word97PageFrames, which needs only the section's numbers and the page.
 */
#include "extensions/wordio97/word97_page_layout.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/twips.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/master_text_copies.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word97_sub_text_importer.h"
#include "extensions/wordio97/word97_text_access.h"
#include "extensions/wordio97/word97_translator.h"
#include "layout/import/import_pages.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/text_access/text_access.h"
#include "transfer/translators/text_import.h"
#include "word/word_contents.h"
#include "word/word_text_access.h"

#include <cstdlib>

namespace Word97 {

namespace {

// The component placed into a container.
constexpr uint32_t kPropStoryTextPlaced = 0x0145483A;
// The section keeps its distances unsigned; the cast brings back the sign, so 0xFFFFFA60 reads as
// -1440.
int32_t Signed(uint32_t twips) {
    return static_cast<int32_t>(twips);
}

// A negative top or bottom margin is one the headers may not push: its size is the same.
int32_t Points(uint32_t twips) {
    // The absolute value is taken in 64 bits because the lowest 32-bit number has no positive
    // counterpart. Both 1440 and -1440 give 72 points.
    return TwipsToFixedPoints(std::llabs(int64_t(Signed(twips))));
}

} // namespace

const char16_t* HeaderStoryName(int story) {
    // The story number goes to the shared import names unchanged, so both numberings must have the
    // same length.
    static_assert(int(kHeaderStoriesPerSection) == int(kImportPageStories));
    return ImportPageStoryName(story);
}

TWord97PageFrames Word97PageFrames(const TWordSep& s, bool mirrored, TPoint size,
                                   const TRect& printable) {
    TImportMargins margins;
    margins.left = TwipsToFixedPoints(Signed(s.dxaLeft));
    margins.right = TwipsToFixedPoints(Signed(s.dxaRight));
    margins.gutter = TwipsToFixedPoints(Signed(s.dzaGutter));
    margins.top = Points(s.dyaTop);
    margins.bottom = Points(s.dyaBottom);
    TWord97PageFrames f;
    // The right page is laid out unmirrored in each case; only the left page follows the flag.
    // Without mirrored margins both bodies come from the same inputs and are equal.
    f.rightBody = ImportBodyFrame(margins, size, printable, false);
    f.leftBody = ImportBodyFrame(margins, size, printable, mirrored);
    const int32_t header = TwipsToFixedPoints(Signed(s.dyaHdrTop));
    const int32_t footer = TwipsToFixedPoints(Signed(s.dyaHdrBottom));
    // The strips are measured against the finished bodies, so the body frames must be computed
    // first.
    const TImportStrips right = ImportHeaderFooterFrames(f.rightBody, size, header, footer);
    const TImportStrips left = ImportHeaderFooterFrames(f.leftBody, size, header, footer);
    f.rightHeader = right.header;
    f.rightFooter = right.footer;
    f.leftHeader = left.header;
    f.leftFooter = left.footer;
    return f;
}

bool CWord97::StoryHasText(int story) const {
    int32_t start = 0, length = 0;
    // The range test comes before the reader is asked, so a story number outside the section
    // answers false. The span itself is not used, only whether there is one.
    return reader && story >= 0 && story < kHeaderStoriesPerSection &&
           reader->HeaderStorySpan(story, &start, &length);
}

bool CWord97::HasFloatingObjects(int story) {
    if (!reader) return false;
    // Declared before the iterator and so released after it: the iterator's pointer to its text
    // access is not counted.
    TempRef<XWord97TextAccess> access(new XWord97HeaderTextAccess(reader, story));
    TempRef<ISorvexTextRangeIterator> floating(
        access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
    if (!floating) return false;
    while (access->NextRun()) {
        // Outside reset mode the iterator answers only a range at the current block start, so it
        // has to be asked after each run. The first range found settles the question.
        TempRef<ISorvexTextRange> range(floating->AcquireNext());
        if (range) return true;
    }
    return false;
}

uint32_t CWord97::FloatingStories() {
    // With no stories beyond the note separators there is no header or footer to look at.
    if (!reader || reader->HeaderStoryCount() <= kNoteSeparatorStories) return 0;
    const bool title = reader->FirstSection().fTitlePage == 1;
    const bool facing = reader->FacingPages();
    uint32_t flags = 0;
    for (int story = 0; story < kHeaderStoriesPerSection; ++story) {
        // First-page stories count only with a title page and even ones only with facing pages,
        // the same conditions under which BuildPageLayout gives them containers.
        if ((story == kFirstHeader || story == kFirstFooter) && !title) continue;
        if ((story == kEvenHeader || story == kEvenFooter) && !facing) continue;
        // Bit n stands for story n: objects in the odd header (1) and the first footer (5) give 2
        // + 32 = 34. The cheaper text test spares walking an absent story.
        if (StoryHasText(story) && HasFloatingObjects(story)) flags |= 1u << story;
    }
    return flags;
}

TToken* CWord97::CreateStoryContainer(TImportLayout& layout, const TRect& bounds, CPage* part,
                                      bool floating, const char16_t* name, TToken* container) {
    // A story with floating objects is a text component of its own name, shown by the
    // rectangle; any other is the frame's own text.
    return layout.MakeStoryText(part, bounds, floating ? name : u"", container);
}

// Imports one story into an existing text by sending it an importer that reads through a text
// access over that story. A missing text, object or reader leaves quietly, while a failed import
// throws. documentToken must be set, as it is used unchecked.
void CWord97::ImportStory(TToken* text, int story, int16_t mode, TMessage* message) {
    if (!text || !text->Object() || !reader) return;
    TempRef<XWord97TextAccess> access(new XWord97HeaderTextAccess(reader, story));
    TempRef<CWord97SubTextImporter> importer(new CWord97SubTextImporter(access.Get()));
    TToken importerToken(importer.Get(), nullptr);
    auto* document = dynamic_cast<CMivoDocument*>(documentToken->Object());
    const int32_t status = SendImportSetData(message, text, &importerToken, mode, document, true);
    if (status < 0) ThrowError(status);
    // Reached only after a successful import, since a negative status has thrown by now. The tag
    // has the same value as kPropImportFinished, which floating objects get when their range is
    // detached.
    TValue on(kTypeBoolean, uintptr_t(1));
    text->SetProperty(kPropStoryTextPlaced, &on, 0);
}

void CWord97::GiveFieldStoriesPageCopies() {
    TMasterTextStory stories[kHeaderStoriesPerSection];
    for (int story = 0; story < kHeaderStoriesPerSection; ++story)
        stories[story] = {storyContainers[story], storyTokens[story]};
    GiveFormulaTextsPageCopies(stories, kHeaderStoriesPerSection,
                               pagesToken ? dynamic_cast<CPages*>(pagesToken->Object()) : nullptr);
}

void CWord97::BuildPageLayout(uint32_t floating) {
    // Without a section taken from the file, a default one stands in and the layout is still
    // built.
    const TWordSep section = reader && reader->SectionTaken() ? reader->FirstSection() : TWordSep{};
    const bool facing = reader && reader->FacingPages();
    const bool mirrored = reader && reader->MirrorMargins();
    const bool title = section.fTitlePage == 1;
    TImportLayout layout(documentToken, kWordErrorMissingStream);
    CMasterPages* masters = layout.MakeMasters(TwipsToFixedPoints(Signed(section.xaPage)),
                                               TwipsToFixedPoints(Signed(section.yaPage)));
    // Asked back from the layout once the masters exist; the frames and the left part are measured
    // by this size, not by the section's own numbers.
    const TPoint size = layout.PageSize();
    const TWord97PageFrames frames = Word97PageFrames(section, mirrored, size, layout.Printable());
    TValueList bodies(false);
    // The first page's own master, when the section has a title page: the first master page,
    // for page 1 only; the general master is a new one after it.
    CMasterPage* general = masters->MasterPageAt(1);
    CMasterPage* first = nullptr;
    TToken firstBody;
    if (title) {
        first = general;
        general = layout.MakeFirstPageMaster();
        firstBody = layout.MakeFrame(first->Right(), frames.rightBody);
        // A copy goes into the list, because firstBody is needed again at the end as page 1's
        // container.
        TToken listed = firstBody;
        bodies.AddElement(&listed, true);
    }
    TValue rule(kTypeEnumeration, kEnumRuleGeneral);
    // Set after the title-page branch, where `general` may have become the new master; the
    // first-page master does not get this rule.
    general->SetProperty(kPropRuleKind, &rule, nullptr);
    // Stays null without facing pages, and the tests of `left` below then skip whatever belongs to
    // left pages.
    CMPagePart* left = facing ? general->AddPart(kPartAtBeginning) : nullptr;
    if (left && left->PageSize() != size) left->SetPageSize(size);
    const TToken mainBody = layout.MakeFrame(general->Right(), frames.rightBody);
    if (left) {
        TToken leftBody = layout.MakeFrame(left, frames.leftBody);
        bodies.AddElement(&leftBody, true);
    }
    TToken last = mainBody;
    // The order of this list is the order of the chain: first page, left, right. A title page with
    // facing pages gives three bodies, a plain section just this one.
    bodies.AddElement(&last, true);
    // The headers and footers, each where its story has text.
    auto story = [&](int index, CPage* part, const TRect& bounds) {
        // A story without text gets no container.
        if (!StoryHasText(index)) return;
        delete storyTokens[index];
        // Cleared before the new container is made, so an exception on the way cannot leave a
        // freed token here.
        storyTokens[index] = nullptr;
        delete storyContainers[index];
        storyContainers[index] = new TToken;
        storyTokens[index] = CreateStoryContainer(layout, bounds, part, (floating >> index) & 1u,
                                                  HeaderStoryName(index), storyContainers[index]);
    };
    if (first) {
        // Page 1 is a right page, so its stories take the right frames.
        story(kFirstHeader, first->Right(), frames.rightHeader);
        story(kFirstFooter, first->Right(), frames.rightFooter);
    }
    story(kOddHeader, general->Right(), frames.rightHeader);
    story(kOddFooter, general->Right(), frames.rightFooter);
    // Even stories belong to left pages and get no container without them.
    if (left) {
        story(kEvenHeader, left, frames.leftHeader);
        story(kEvenFooter, left, frames.leftFooter);
    }
    // One flow through the body containers; the pages follow the master pages.
    layout.MakeChain(&bodies);
    delete pagesToken;
    pagesToken = layout.MakePages(facing, this);
    // Page 1 shows the first-page master's body when there is one: the flow starts there.
    const TToken pageBody = layout.FirstPageContainer(first ? firstBody : mainBody, this);
    delete mainContainerToken;
    // Kept as a copy of its own, replacing the one from an earlier build.
    mainContainerToken = new TToken(pageBody);
    layout.InstallText(*textToken, pageBody);
}

} // namespace Word97
