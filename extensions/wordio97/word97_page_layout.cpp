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
// The first-page master's rule: the page of index 1 from the start.
constexpr int16_t kFirstPageIndex = 1;

// The master mode whose page copies show a copy of their own of the master's component.
constexpr int16_t kMasterModeOwnCopy = 3;

const char16_t* const kStoryNames[kHeaderStoriesPerSection] = {
    u"Left Page Header",  u"Right Page Header", u"Left Page Footer",
    u"Right Page Footer", u"First Page Header", u"First Page Footer"};

int32_t Signed(uint32_t twips) {
    return static_cast<int32_t>(twips);
}

// A negative top or bottom margin is one the headers may not push: its size is the same.
int32_t Points(uint32_t twips) {
    return TwipsToFixedPoints(std::llabs(int64_t(Signed(twips))));
}

} // namespace

const char16_t* HeaderStoryName(int story) {
    return story >= 0 && story < kHeaderStoriesPerSection ? kStoryNames[story] : u"";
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
    f.rightBody = ImportBodyFrame(margins, size, printable, false);
    f.leftBody = ImportBodyFrame(margins, size, printable, mirrored);
    const int32_t bodyTop = f.rightBody.top, bodyBottom = f.rightBody.bottom;
    const int32_t headerTop = std::min(TwipsToFixedPoints(Signed(s.dyaHdrTop)), bodyTop);
    const int32_t footerBottom = std::max(
        static_cast<int32_t>(std::clamp<int64_t>(
            int64_t(size.y) - TwipsToFixedPoints(Signed(s.dyaHdrBottom)), INT32_MIN, INT32_MAX)),
        bodyBottom);
    auto strip = [](const TRect& body, int32_t top, int32_t bottom) {
        return TRect(body.left, top, body.right, bottom);
    };
    f.rightHeader = strip(f.rightBody, headerTop, bodyTop);
    f.rightFooter = strip(f.rightBody, bodyBottom, footerBottom);
    f.leftHeader = strip(f.leftBody, headerTop, bodyTop);
    f.leftFooter = strip(f.leftBody, bodyBottom, footerBottom);
    return f;
}

bool CWord97::StoryHasText(int story) const {
    int32_t start = 0, length = 0;
    return reader && story >= 0 && story < kHeaderStoriesPerSection &&
           reader->HeaderStorySpan(story, &start, &length);
}

bool CWord97::HasFloatingObjects(int story) {
    if (!reader) return false;
    TempRef<XWord97TextAccess> access(new XWord97HeaderTextAccess(reader, story));
    TempRef<ISorvexTextRangeIterator> floating(
        access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
    if (!floating) return false;
    while (access->NextRun()) {
        TempRef<ISorvexTextRange> range(floating->AcquireNext());
        if (range) return true;
    }
    return false;
}

uint32_t CWord97::FloatingStories() {
    if (!reader || reader->HeaderStoryCount() <= kNoteSeparatorStories) return 0;
    const bool title = reader->FirstSection().fTitlePage == 1;
    const bool facing = reader->FacingPages();
    uint32_t flags = 0;
    for (int story = 0; story < kHeaderStoriesPerSection; ++story) {
        if ((story == kFirstHeader || story == kFirstFooter) && !title) continue;
        if ((story == kEvenHeader || story == kEvenFooter) && !facing) continue;
        if (StoryHasText(story) && HasFloatingObjects(story)) flags |= 1u << story;
    }
    return flags;
}

TToken* CWord97::CreateStoryContainer(TImportLayout& layout, const TRect& bounds, CPage* part,
                                      bool floating, const char16_t* name, TToken* container) {
    auto* document = dynamic_cast<CMivoDocument*>(documentToken->Object());
    *container = layout.MakeFrame(part, bounds);
    // A story with floating objects is a text component of its own name, shown by the
    // rectangle; any other is the frame's own text.
    CStr storyName(floating ? name : u"");
    RClusterItem made = CreateImportComponent(document, kCWordContentsTag, &storyName);
    if (!*made) ThrowError(kWordErrorMissingStream);
    auto* text = new TToken(*made, nullptr);
    try {
        layout.PlaceText(*container, *text);
    } catch (...) {
        delete text;
        throw;
    }
    return text;
}

void CWord97::ImportStory(TToken* text, int story, int16_t mode, TMessage* message) {
    if (!text || !text->Object() || !reader) return;
    TempRef<XWord97TextAccess> access(new XWord97HeaderTextAccess(reader, story));
    TempRef<CWord97SubTextImporter> importer(new CWord97SubTextImporter(access.Get()));
    TToken importerToken(importer.Get(), nullptr);
    auto* document = dynamic_cast<CMivoDocument*>(documentToken->Object());
    const int32_t status = SendImportSetData(message, text, &importerToken, mode, document);
    if (status < 0) ThrowError(status);
    TValue on(kTypeBoolean, uintptr_t(1));
    text->SetProperty(kPropStoryTextPlaced, &on, 0);
}

void CWord97::GiveFieldStoriesPageCopies() {
    bool changed = false;
    for (int story = 0; story < kHeaderStoriesPerSection; ++story) {
        auto* text = storyTokens[story] ? dynamic_cast<CWordContents*>(storyTokens[story]->Object())
                                        : nullptr;
        const TToken* container = storyContainers[story];
        auto* drawing = container ? dynamic_cast<CDrawContents*>(container->Object()) : nullptr;
        // Only a text whose fields became formulas needs copies: a plain one is shared.
        CFormulas* formulas = text ? text->Formulas(false) : nullptr;
        if (!drawing || !formulas || formulas->ValidCount() == 0) continue;
        int32_t index = 0;
        int16_t part = 0;
        uint16_t sub = 0;
        if (!drawing->ResolvePartCode(container->PartCode(), &index, &part, &sub) || index < 1)
            continue;
        CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
        if (!tool) continue;
        THandle handle;
        uint32_t size = 0;
        drawing->GetObjectData(index, &handle, &size, true);
        const TValue own(kTypeUInt16, uintptr_t(kMasterModeOwnCopy));
        int32_t status = 0;
        try {
            status =
                tool->SetObjProperty(drawing, index, &handle, size, kPropObjMasterMode, &own, 0, 0);
        } catch (...) {
            drawing->ReleaseObjectData(index, &handle, true);
            throw;
        }
        drawing->ReleaseObjectData(index, &handle, true);
        if (status < 0) ThrowError(status);
        changed = true;
    }
    auto* pages = pagesToken ? dynamic_cast<CPages*>(pagesToken->Object()) : nullptr;
    if (!changed || !pages) return;
    for (int32_t n = 1; n <= pages->PageCount(); ++n)
        if (CPage* page = pages->PageAt(n)) {
            CMPagePart* master = page->MasterPage(false);
            if (master) page->UpdContentsFromMaster(master, master);
        }
}

void CWord97::BuildPageLayout(uint32_t floating) {
    const TWordSep section = reader && reader->SectionTaken() ? reader->FirstSection() : TWordSep{};
    const bool facing = reader && reader->FacingPages();
    const bool mirrored = reader && reader->MirrorMargins();
    const bool title = section.fTitlePage == 1;
    TImportLayout layout(documentToken, kWordErrorMissingStream);
    CMasterPages* masters = layout.MakeMasters(TwipsToFixedPoints(Signed(section.xaPage)),
                                               TwipsToFixedPoints(Signed(section.yaPage)));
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
        general = masters->NewMasterPage(kNoPageIndex, nullptr);
        if (!general || !general->Right()) ThrowError(kWordErrorMissingStream);
        if (general->Right()->PageSize() != size) general->Right()->SetPageSize(size);
        TValue index(kTypeInt16, uintptr_t(static_cast<uint16_t>(kFirstPageIndex)));
        first->SetProperty(kPropRuleParam, &index, nullptr);
        TValue rule(kTypeEnumeration, kEnumRuleIndexStart);
        first->SetProperty(kPropRuleKind, &rule, nullptr);
        firstBody = layout.MakeFrame(first->Right(), frames.rightBody);
        TToken listed = firstBody;
        bodies.AddElement(&listed, true);
    }
    TValue rule(kTypeEnumeration, kEnumRuleGeneral);
    general->SetProperty(kPropRuleKind, &rule, nullptr);
    CMPagePart* left = facing ? general->AddPart(kPartAtBeginning) : nullptr;
    if (left && left->PageSize() != size) left->SetPageSize(size);
    const TToken mainBody = layout.MakeFrame(general->Right(), frames.rightBody);
    if (left) {
        TToken leftBody = layout.MakeFrame(left, frames.leftBody);
        bodies.AddElement(&leftBody, true);
    }
    TToken last = mainBody;
    bodies.AddElement(&last, true);
    // The headers and footers, each where its story has text.
    auto story = [&](int index, CPage* part, const TRect& bounds) {
        if (!StoryHasText(index)) return;
        delete storyTokens[index];
        storyTokens[index] = nullptr;
        delete storyContainers[index];
        storyContainers[index] = new TToken;
        storyTokens[index] = CreateStoryContainer(layout, bounds, part, (floating >> index) & 1u,
                                                  HeaderStoryName(index), storyContainers[index]);
    };
    if (first) {
        story(kFirstHeader, first->Right(), frames.rightHeader);
        story(kFirstFooter, first->Right(), frames.rightFooter);
    }
    story(kOddHeader, general->Right(), frames.rightHeader);
    story(kOddFooter, general->Right(), frames.rightFooter);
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
    mainContainerToken = new TToken(pageBody);
    layout.InstallText(*textToken, pageBody);
}

} // namespace Word97
