#include "word/word_contents.h"
#include "word/word_text_importer.h"

#include "word/word_calc_interface.h"
#include "word/word_formula_edit_interface.h"

#include "calc/editing/formula_palette.h"
#include "calc/formula/formula_parser.h"
#include "calc/parser/scanner_operator_table.h"
#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "components/kernel/pipeline_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "ui/progress/progress.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "calc/numbering/numbering_parser.h"
#include "word/small_text.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"
#include "word/word_module.h"
#include "word/index_entries.h"
#include "word/word_print_handler.h"
#include "word/word_ref_admin.h"

#include <algorithm>
#include <type_traits>
#include <cstddef>
#include <string>
#include <initializer_list>
#include <utility>
#include <unordered_set>
#include <vector>

TClass CWordContents::sClass(kCWordContentsClassTag, kCMivoComponentClassTag, 7,
                             &CWordContents::RegisterClass);

namespace {

// Imported text arrives in chunks of this many characters.
constexpr int32_t kInsertChunk = 4096;
constexpr char16_t kOptionalHyphenChar = 31;
// The hyphenation mark an optional hyphen leaves (under the hyphenation mask).
constexpr uint8_t kMarkOptionalHyphen = 4;

constexpr uint32_t kFieldTextFlags = 0x15E0815;
constexpr uint32_t kFieldReflows = 0x15E0825;
constexpr uint32_t kFieldBodyRange = 0x15E0835;
constexpr uint32_t kFieldColumnRuleStyle = 0x15E0845;
constexpr uint32_t kFieldNoteAreaAnchor = 0x15E0855;
constexpr uint32_t kFieldStyleRuns = 0x15E0865;
constexpr uint32_t kFieldTextBlocks = 0x15E0875;
constexpr uint32_t kFieldModuleStringIndex = 0x15E0895;
constexpr uint32_t kFieldFootnoteRuleStyle = 0x15E08A5;
constexpr uint32_t kFieldRuleLengthFactor = 0x15E08B5;
constexpr uint32_t kFieldRuleWidthFactor = 0x15E08C5;
constexpr uint32_t kFieldNoteArea = 0x15E08D5;
constexpr uint32_t kFieldFixedStartKind = 0x15E0935;
constexpr uint32_t kFieldFixedEndKind = 0x15E0945;
constexpr uint32_t kFieldReflowOptions = 0x15E0955;
constexpr uint32_t kFieldFootnotes = 0x15E0885;
constexpr uint32_t kFieldFloatingObjects = 0x15E08E5;
constexpr uint32_t kFieldChapters = 0x15E08F5;
constexpr uint32_t kFieldEditions = 0x15E0905;
constexpr uint32_t kFieldTextMarkers = 0x15E0915;
constexpr uint32_t kFieldFormulas = 0x15E0925;
constexpr uint32_t kFieldRefAdmin = 0x15E0975;
constexpr uint32_t kFieldHyperLinks = 0x15E0985;
// Bit 0 of a chain element's flags: its container's extent is flagged.
constexpr uint16_t kPipeEleExtentFlag = 0x0001;
// A reference type is the class tag plus 0x10.
constexpr uint32_t RefType(uint32_t classTag) {
    return classTag + 0x10;
}
// The document-level values a new text takes over, in this order.
constexpr uint32_t kDocumentDefaultTags[] = {0x15E088A, 0x15E08CA, 0x15E0A1A, 0x15E09FA,
                                             0x15E09BA, 0x15E0A0A, 0x15E087A, 0x15E092A,
                                             0x15E090A, 0x15E091A, 0x14608BA, 0};
constexpr uint32_t kTypeStyleRunsRef = 0x15E4852;
// The insertion kind of other initial data (a token yields a text access as its property of
// the text-access class).
constexpr int16_t kInitialDataMode = 10;
// The default draw styles of the column and footnote separator lines.
constexpr uint32_t kPropColumnRuleStyle = 0x15E08EA;
constexpr uint32_t kPropFootnoteRuleStyle = 0x15E08FA;
// Bits that only live while the text is in memory.
constexpr uint32_t kTransientTextFlags = 0x40000 | 0x80000;

} // namespace

namespace {

// A new text of a document's component list: the owner is its cluster's head slot.
CObject* MakeNewText(uintptr_t owner, uintptr_t index) {
    return new CWordContents(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

} // namespace

void CWordContents::RegisterClass() {
    InstallEditingWorkers();
    InstallSymbolFontMapping();
    InstallPropertyWorkers();
    CCalcCWInterface::InstallSmallTextInterface();
    CCalcCWInterface::InstallFormulaRecalc();
    // The formula palette types formulas into texts.
    AddFormulaEditorMaker(&CTextFormulaEditInterface::MakeForSelection);
    // A footnote copied between texts has the destination make its note.
    CFootnotes::SetTransferCall([](CObject* fromText, const TTextElemRecord& record,
                                   CObject* toText, const TTextRange& range) {
        auto* into = dynamic_cast<CWordContents*>(toText);
        if (into) into->TransferFootnoteFrom(dynamic_cast<CWordContents*>(fromText), record, range);
    });
    // Chapter numbers compile their formats with the numbering parser, come over into the
    // destination's list, and count afresh in each part of a small text.
    CChapters::SetCompileCall(&CCWIndexParser::CompileFormat);
    CChapters::SetTextCalls(
        [](CObject* text) -> CChapters* {
            auto* words = dynamic_cast<CWordContents*>(text);
            return words ? words->Chapters(true) : nullptr;
        },
        [](CObject* text) -> CCalculatedText* {
            auto* small = dynamic_cast<CSmallText*>(text);
            return small ? small->Partitions() : nullptr;
        });
    // Hyperlinks copied between texts come into the destination's link list; a link to
    // another component's object shows that component's name before the reference operator.
    CHyperLinks::SetCalls(
        [](CObject* text) -> CHyperLinks* {
            auto* words = dynamic_cast<CWordContents*>(text);
            return words ? words->HyperLinks(true) : nullptr;
        },
        [](CStr* out) {
            if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(0, 0))
                table->TranslateBackAppend(kOpIdNameSeparator, 0, out);
        });
    // Floating objects moving between texts learn what kind of text they go into.
    CFloatingObjects::SetHostCalls(
        [](CObject* text, bool create) -> CFloatingObjects* {
            auto* words = dynamic_cast<CWordContents*>(text);
            return words ? words->FloatingObjects(create) : nullptr;
        },
        [](CObject* text) -> uint32_t {
            auto* words = dynamic_cast<CWordContents*>(text);
            if (!words) return kFloatingHostRefuses;
            return ((words->TextFlags() & kTextFlagUndoStore) ? kFloatingHostUndoStore : 0) |
                   ((words->TextFlags() & kTextFlagNoFloating) ? kFloatingHostRefuses : 0);
        });
    if (gConstructorList) {
        const int32_t maker = RegisterMaker(kCWordContentsClassTag, &MakeNewText);
        gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
        gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    }
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CWordContents), &Make);
    gClassList->AddField(c, kFieldTextFlags, kTypeUInt32, 0,
                         VL_FIELD_OFFSET(CWordContents, textFlags));
    gClassList->AddField(c, kFieldReflows, kCIndexToObjectListClassTag, 0,
                         VL_FIELD_OFFSET(CWordContents, reflows));
    gClassList->AddField(c, kFieldBodyRange, kRecordTypeTextRange, 0,
                         VL_FIELD_OFFSET(CWordContents, bodyRange));
    gClassList->AddField(c, kFieldColumnRuleStyle, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CWordContents, columnRuleStyle));
    gClassList->AddField(c, kFieldNoteAreaAnchor, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CWordContents, noteAreaAnchor));
    gClassList->AddField(c, kFieldStyleRuns, kTypeStyleRunsRef, 0,
                         VL_FIELD_OFFSET(CWordContents, styleRuns));
    gClassList->AddField(c, kFieldTextBlocks, kTypeTextBlockListRef, 0,
                         VL_FIELD_OFFSET(CWordContents, textBlocks));
    gClassList->AddField(c, kFieldFootnotes, RefType(kCFootnotesClassTag), 0,
                         VL_FIELD_OFFSET(CWordContents, footnotes));
    gClassList->AddField(c, kFieldModuleStringIndex, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CWordContents, moduleStringIndex));
    gClassList->AddField(c, kFieldFootnoteRuleStyle, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CWordContents, footnoteRuleStyle));
    gClassList->AddField(c, kFieldRuleLengthFactor, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CWordContents, ruleLengthFactor));
    gClassList->AddField(c, kFieldRuleWidthFactor, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CWordContents, ruleWidthFactor));
    gClassList->AddField(c, kFieldNoteArea, kRecordTypeTextRange, 0,
                         VL_FIELD_OFFSET(CWordContents, noteArea));
    gClassList->AddField(c, kFieldFloatingObjects, RefType(kCFloatingObjectsClassTag), 0,
                         VL_FIELD_OFFSET(CWordContents, floatingObjects));
    gClassList->AddField(c, kFieldChapters, RefType(kCChaptersClassTag), 0,
                         VL_FIELD_OFFSET(CWordContents, chapters));
    gClassList->AddField(c, kFieldEditions, RefType(kCWordEditionsClassTag), 0,
                         VL_FIELD_OFFSET(CWordContents, editions));
    gClassList->AddField(c, kFieldTextMarkers, RefType(kCTextMarkersListClassTag), 0,
                         VL_FIELD_OFFSET(CWordContents, textMarkers));
    gClassList->AddField(c, kFieldFormulas, RefType(kCFormulasClassTag), 0,
                         VL_FIELD_OFFSET(CWordContents, formulas));
    gClassList->AddField(c, kFieldFixedStartKind, kTypeTag, 0,
                         VL_FIELD_OFFSET(CWordContents, fixedStartKind));
    gClassList->AddField(c, kFieldFixedEndKind, kTypeTag, 0,
                         VL_FIELD_OFFSET(CWordContents, fixedEndKind));
    gClassList->AddField(c, kFieldReflowOptions, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(CWordContents, reflowOptions));
    gClassList->AddField(c, kFieldRefAdmin, RefType(kCWordRefAdminClassTag), 0,
                         VL_FIELD_OFFSET(CWordContents, refAdmin));
    gClassList->AddField(c, kFieldHyperLinks, RefType(kCHyperLinksClassTag), 0,
                         VL_FIELD_OFFSET(CWordContents, hyperLinks));
    RegisterReflowMessages();
    RegisterStyleChangeMessage();
    RegisterSelectMessage();
    RegisterSearchIteratorMessage();
    RegisterTransferMessages();
    RegisterEditionMessages();
    RegisterIndexMarkMessages();
}

TRangeInfoFree::~TRangeInfoFree() {
    if (range->start) blocks->FreeTP(range->start);
    if (range->end) blocks->FreeTP(range->end);
}

CObject* CWordContents::Make(const RItem& item, TClassInstanceSize size) {
    return new CWordContents(item, size);
}

CWordContents::CWordContents(const CObject* owner, int32_t index)
    : CMivoComponent(owner, DocumentActor(owner), 3, index), reflows(this, 0, 0, 0, 0) {}

void CWordContents::CloneTextStoreFrom(CWordContents* source, const TClonePB& given) {
    if (!source || textBlocks || styleRuns || !source->textBlocks || !source->styleRuns)
        ThrowError(kStatusBadParameter);
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    textStyles = document ? document->TextStyles() : nullptr;
    TClonePB pb = given;
    pb.phase = kClonePassMake;
    pb.destination = this;
    pb.result = nullptr;
    // The runs name pointers of the blocks' pointer list: the blocks come first.
    textBlocks = static_cast<CTextBlockList*>(source->textBlocks->Clone(&pb));
    pb.result = nullptr;
    styleRuns = static_cast<CStyleRunsList*>(source->styleRuns->Clone(&pb));
    bodyRange = source->bodyRange;
    textFlags = source->textFlags;
}

void CWordContents::CloneWholeStoreFrom(CWordContents* source, const TClonePB& given) {
    if (!source || source == this || ReflowCount() > 0) ThrowError(kStatusBadParameter);
    // A new store holds nothing but its end mark: nothing else names its pointers. Its parts
    // go through the cluster's pass: the block list and its blocks hold each other (and the
    // list this text), a cycle that their plain releases would keep alive with this text.
    std::vector<CObject*> old;
    old.reserve(9); // every part below: none is let go of half way for want of room
    const auto drop = [&old](auto*& owned) {
        if (owned) old.push_back(owned);
        owned = nullptr;
    };
    drop(footnotes);
    drop(floatingObjects);
    drop(chapters);
    drop(editions);
    drop(textMarkers);
    drop(formulas);
    drop(hyperLinks);
    drop(styleRuns);
    drop(textBlocks);
    if (!old.empty()) gClassList->ReleaseObjects(old);
    bodyRange = {};
    noteArea = {};
    noteAreaAnchor = 0;
    CloneTextStoreFrom(source, given);
    noteAreaAnchor = source->noteAreaAnchor;
    noteArea = source->noteArea;
    TClonePB pb = given;
    pb.phase = kClonePassMake;
    pb.value1 = 0;
    pb.destination = this;
    const auto copy = [&pb](auto* list, auto*& into) {
        if (!list) return;
        pb.result = nullptr;
        into = static_cast<std::remove_reference_t<decltype(into)>>(list->Clone(&pb));
    };
    copy(source->footnotes, footnotes);
    copy(source->floatingObjects, floatingObjects);
    copy(source->chapters, chapters);
    copy(source->editions, editions);
    copy(source->textMarkers, textMarkers);
    copy(source->formulas, formulas);
    copy(source->hyperLinks, hyperLinks);
}

CWordContents::CWordContents(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size), reflows(item, size) {
    // A text read back hands on to its document as a new one does (its undo records go there).
    SetNextActor(DocumentActor(this));
}

CWordContents::~CWordContents() {
    // The reflow thread lets go of the text before its storage goes.
    CReflowThread::Restart(this, nullptr);
    if (calcInterface) calcInterface->Release();
    calcInterface = nullptr;
    // A reflow that still names the text forgets it: its lines and pointers go with the text.
    for (int32_t i = 1; i <= ReflowCount(); ++i)
        if (CTextReflow* reflow = ReflowAt(i)) reflow->DetachText(this);
    // The owned objects go in this order: runs, blocks, the lists, then the reflows.
    if (styleRuns) styleRuns->Release();
    if (textBlocks) textBlocks->Release();
    for (CObject* owned :
         std::initializer_list<CObject*>{footnotes, floatingObjects, chapters, formulas, refAdmin,
                                         editions, textMarkers, hyperLinks})
        if (owned) owned->Release();
    if (viewsIsList && views) views->Release();
}

int32_t CWordContents::AddReflow(CTextReflow* reflow) {
    if (!reflow) ThrowError(kStatusBadParameter);
    return reflows.InsertInOrder(reflow, true);
}

CTextReflow* CWordContents::ReflowAt(int32_t index) const {
    auto& list = const_cast<CIndexToObjectList&>(reflows);
    if (index < 1 || index > list.Count()) return nullptr;
    // A list read from a damaged text may hold other objects until the text refuses them.
    CObject* entry = list.At(index);
    return CObject::IsA(entry, kCTextReflowClassTag) ? static_cast<CTextReflow*>(entry) : nullptr;
}

int32_t CWordContents::ReflowCount() const {
    return const_cast<CIndexToObjectList&>(reflows).Count();
}

CTextReflow* CWordContents::ReflowOfElement(int32_t slot, int16_t element) {
    if (element <= 0) return nullptr;
    // The element names its reflow's entry; an entry that holds no chain head of this element
    // (a stored file may name any) is not taken, and the list is searched instead.
    int32_t entry = 0;
    CObject* pipeline = PipelineOfSlot(slot);
    if (pipeline && PipelineCalls().reflowIndex &&
        PipelineCalls().reflowIndex(pipeline, element, &entry) && entry > 0) {
        CTextReflow* reflow = ReflowAt(entry);
        if (reflow && !reflow->Previous() && reflow->ContainerSlot() == slot &&
            reflow->PipeIndex() == static_cast<uint16_t>(element))
            return reflow;
    }
    for (int32_t i = 1; i <= ReflowCount(); ++i) {
        CTextReflow* reflow = ReflowAt(i);
        if (reflow && !reflow->Previous() && reflow->ContainerSlot() == slot &&
            reflow->PipeIndex() == static_cast<uint16_t>(element))
            return reflow;
    }
    return nullptr;
}

CObject* CWordContents::PipelineOfSlot(int32_t slot) {
    CContainers* slots = Containers();
    if (!slots || !slots->ElementValid(slot)) return nullptr;
    TAddress host;
    slots->GetAt(slot, &host, nullptr, nullptr, 0, nullptr);
    CObject* pipeline = host.IsEmpty() ? nullptr : host.Object();
    return IsWalkablePipeline(pipeline) ? pipeline : nullptr;
}

bool CWordContents::PipeElementOf(int32_t slot, int16_t element, TPipeElement* record) {
    CObject* pipeline = element > 0 ? PipelineOfSlot(slot) : nullptr;
    return pipeline && PipelineCalls().getAt(pipeline, element, nullptr, record, false);
}

CParaStyle* CWordContents::ParagraphStyleAt(int32_t position) {
    if (!styleRuns || !textBlocks || styleRuns->Runs() < 1) return nullptr;
    const int32_t at = textBlocks->NewTPAt(position, kTPTemporary);
    TFoundRun found;
    styleRuns->FindRun(at, &found);
    textBlocks->FreeTP(at);
    return found.para;
}

Fixed CWordContents::SmallCapsScale(int32_t position) {
    if (!styleRuns || !textBlocks || styleRuns->Runs() < 1) return 0;
    const int32_t at = textBlocks->NewTPAt(position, kTPTemporary);
    TFoundRun found;
    styleRuns->FindRun(at, &found);
    textBlocks->FreeTP(at);
    CCharStyle* style = styleRuns->RunCharStyle(found.run);
    if (!style || !style->GetSmallCaps()) return 0;
    const Fixed scale = style->GetStyleInfo(0)->smallCapsHScale;
    return scale > 0 ? scale : 0x10000;
}

bool CWordContents::ParagraphColumns(int32_t position, int32_t* count, Fixed* gutter) {
    CParaStyle* para = ParagraphStyleAt(position);
    if (!para) return false;
    *count = para->GetColumns();
    *gutter = para->GetColumnGap();
    return true;
}

int32_t CWordContents::DropCapLines(int32_t position) {
    CParaStyle* para = ParagraphStyleAt(position);
    if (!para) return 0;
    const TDropCaps& drop = para->GetStyleInfo(0)->dropCaps;
    return drop.On() ? drop.height : 0;
}

int32_t CWordContents::DropCapCharacters(int32_t position) {
    CParaStyle* para = ParagraphStyleAt(position);
    if (!para) return 1;
    const TDropCaps& drop = para->GetStyleInfo(0)->dropCaps;
    return drop.On() ? drop.count : 1;
}

Fixed CWordContents::DropCapScale(int32_t position) {
    CParaStyle* para = ParagraphStyleAt(position);
    if (!para) return 0;
    const TDropCaps& drop = para->GetStyleInfo(0)->dropCaps;
    if (!drop.On()) return 0;
    // The drop-capitals style grows the text's by its lines and its own scale.
    const int64_t scale = static_cast<int64_t>(drop.height) * std::max<int32_t>(drop.scale, 0);
    return static_cast<Fixed>(std::min<int64_t>(scale, kMaxDropCapScale));
}

const TRParaProp* CWordContents::ParagraphPropAt(int32_t position) {
    CParaStyle* para = ParagraphStyleAt(position);
    return para ? para->GetStyleInfo(0) : nullptr;
}

Fixed CWordContents::LineSpacing(int32_t position, Fixed lineHeight) {
    CParaStyle* para = ParagraphStyleAt(position);
    return para ? para->CalculateLineSpacing(lineHeight, 0) : lineHeight;
}

void CWordContents::NoteElementReflow(int32_t slot, int16_t element, CTextReflow* reflow) {
    CObject* pipeline = element > 0 ? PipelineOfSlot(slot) : nullptr;
    if (!pipeline || !PipelineCalls().setReflowIndex) return;
    const int32_t entry = reflow ? reflows.Find(reflow) : 0;
    PipelineCalls().setReflowIndex(pipeline, element, std::max<int32_t>(entry, 0));
}

void CWordContents::SetElementFilled(int32_t slot, int16_t element, bool filled) {
    CObject* pipeline = element > 0 ? PipelineOfSlot(slot) : nullptr;
    TPipeElement record;
    if (!pipeline || !PipelineCalls().setFilled ||
        !PipelineCalls().getAt(pipeline, element, nullptr, &record, true))
        return;
    // Only a change of the mark goes to the chain: clearing asks the layout to shrink.
    if (((record.flags & kPipeElementFilled) != 0) == filled) return;
    PipelineCalls().setFilled(pipeline, element, filled);
}

bool CWordContents::ExtendPipeline(int32_t slot, int16_t element) {
    CObject* pipeline = element > 0 ? PipelineOfSlot(slot) : nullptr;
    return pipeline && PipelineCalls().extend && PipelineCalls().extend(pipeline, element);
}

bool CWordContents::ExtensionOutstanding() {
    CContainers* slots = Containers();
    if (!slots) return false;
    for (int32_t slot = 1; slot <= slots->Count(); ++slot) {
        CObject* pipeline = PipelineOfSlot(slot);
        if (!pipeline) continue;
        std::unordered_set<int16_t> elements;
        for (int16_t e = FirstPipeElement(slot); e > 0 && elements.insert(e).second;
             e = NextPipeElement(slot, e)) {
            const CTextReflow* reflow = ReflowOfElement(slot, e);
            if (!reflow || reflow->ExtensionAsked()) return true;
        }
    }
    return false;
}

bool CWordContents::HasUntakenElement(int32_t slot) {
    if (!PipelineOfSlot(slot)) return false;
    std::unordered_set<int16_t> elements;
    for (int16_t e = FirstPipeElement(slot); e > 0 && elements.insert(e).second;
         e = NextPipeElement(slot, e))
        if (!ReflowOfElement(slot, e)) return true;
    return false;
}

int16_t CWordContents::NextPipeIndex(int32_t slot, int16_t element, uint32_t code) {
    CObject* pipeline = element > 0 ? PipelineOfSlot(slot) : nullptr;
    if (!pipeline || !PipelineCalls().nextPipeIndex) return 0;
    return std::max<int16_t>(PipelineCalls().nextPipeIndex(pipeline, element, code), 0);
}

int16_t CWordContents::ContainerUniqueId(int32_t slot, int16_t element) {
    CObject* pipeline = element > 0 ? PipelineOfSlot(slot) : nullptr;
    if (!pipeline || !PipelineCalls().uniqueId) return 0;
    return PipelineCalls().uniqueId(pipeline, element);
}

bool CWordContents::FootnoteReference(int32_t position, int32_t* number, std::u16string* symbols) {
    if (!textBlocks || FootnoteCount() == 0) return false;
    TTextRange range{textBlocks->NewTPAt(position, kTPTemporary),
                     textBlocks->NewTPAt(position + 1, kTPTemporary), 0};
    int32_t index = 0;
    try {
        index = FootnoteInRange(1, &range, nullptr);
    } catch (...) {
        textBlocks->FreeTP(range.start);
        textBlocks->FreeTP(range.end);
        throw;
    }
    textBlocks->FreeTP(range.start);
    textBlocks->FreeTP(range.end);
    // A footnote's own text opens with its number: the character in front of that text shows
    // the number its reference shows.
    if (index <= 0) index = FootnoteOpenedAt(position);
    if (index <= 0) return false;
    // Footnotes are numbered in the order of the text; a footnote's own mark, or the text's
    // marks, stand in for the number.
    *number = index;
    *symbols = FootnoteMarks(ElementCode(kElemKindFootnote, index));
    return true;
}

std::u16string CWordContents::FootnoteMarks(uint32_t code) {
    TTextElemRecord record;
    if (!footnotes || !footnotes->GetTextElem(code, &record) || !record.head.Valid()) return {};
    int16_t index = record.Data<int16_t>(kFootnoteMarkAt);
    if (index == 0 && (TextFlags() & kTextFlagFootnoteMarks)) index = moduleStringIndex;
    CWordModuleDocument* module = index > 0 ? WordModuleDocument() : nullptr;
    CStrList* strings = module ? module->StrList(false) : nullptr;
    if (!strings || !strings->ElementValid(index)) return {};
    CStr stored;
    strings->GetAt(index, &stored);
    return stored.ToUTF16();
}

bool CWordContents::SetFootnoteMark(uint32_t code, const std::u16string& mark) {
    TTextElemRecord record;
    if (!footnotes || !footnotes->GetTextElem(code, &record) || !record.head.Valid()) return false;
    int16_t index = 0;
    if (!mark.empty()) {
        CWordModuleDocument* module = WordModuleDocument();
        CStrList* strings = module ? module->StrList(true) : nullptr;
        if (!strings) return false;
        index = static_cast<int16_t>(strings->NewIfNotThere(CStr(mark.c_str())));
    }
    record.SetData<int16_t>(kFootnoteMarkAt, index);
    footnotes->ReplaceTextElem(code, &record);
    return true;
}

int32_t CWordContents::FootnoteOpenedAt(int32_t position) {
    if (!footnotes || position < 0 || position >= textBlocks->TextLength()) return 0;
    TBlockCursor cursor(textBlocks, position);
    if (cursor.NextChar() != kFootnoteReferenceChar) return 0;
    const int32_t count = FootnoteCount();
    TTextElemRecord record;
    for (int32_t i = 1; i <= count; ++i) {
        if (!footnotes->GetTextElem(ElementCode(kElemKindFootnote, i), &record) ||
            !record.head.Valid())
            continue;
        const int32_t own = record.Data<int32_t>(kFootnoteTextAt);
        if (own && textBlocks->PosOfTP(own) == position + 1) return i;
    }
    return 0;
}

int16_t CWordContents::NextPipeElement(int32_t slot, int16_t element) {
    TPipeElement record;
    return PipeElementOf(slot, element, &record) ? std::max<int16_t>(record.next, 0) : 0;
}

int16_t CWordContents::PreviousPipeElement(int32_t slot, int16_t element) {
    TPipeElement record;
    return PipeElementOf(slot, element, &record) ? std::max<int16_t>(record.prev, 0) : 0;
}

int16_t CWordContents::FirstPipeElement(int32_t slot) {
    CObject* pipeline = PipelineOfSlot(slot);
    if (!pipeline) return 0;
    TPipeElement record;
    int16_t element = PipelineCalls().nextElement(pipeline, 0, &record);
    // Back along the links to the element the flow starts at.
    for (int32_t steps = 0; element > 0 && record.prev > 0 && steps < 0x7FFF; ++steps) {
        const int16_t before = record.prev;
        if (!PipelineCalls().getAt(pipeline, before, nullptr, &record, false)) break;
        element = before;
    }
    return element;
}

CTextReflow* CWordContents::NewPipelineReflow(int32_t slot, int16_t element) {
    auto* reflow = new CTextReflow(this, slot, static_cast<uint16_t>(element));
    if (textFlags & kTextFlagVertical) reflow->SetFlags(kReflowVertical, kReflowVertical);
    AddReflow(reflow);
    // The element names the new entry; the container's extent becomes the area.
    NoteElementReflow(slot, element, reflow);
    TPoint extent;
    bool flag = false;
    if (ContainerExtent(slot, element, &extent, &flag))
        reflow->SetContainerArea(&extent, flag, false);
    return reflow;
}

bool CWordContents::PipeElementValid(int32_t slot, int16_t element) {
    TPipeElement record;
    return PipeElementOf(slot, element, &record);
}

bool CWordContents::ContainerExtent(int32_t slot, int16_t element, TPoint* extent, bool* flag) {
    TPipeElement record;
    if (PipeElementOf(slot, element, &record)) {
        *extent = record.extent;
        if (flag) *flag = (record.flags & kPipeEleExtentFlag) != 0;
        return true;
    }
    CContainers* slots = Containers();
    if (!slots || !slots->ElementValid(slot)) return false;
    slots->GetContainerExtend(slot, extent, flag);
    return true;
}

bool CWordContents::ShowsRange(CTextReflow* reflow, const TTextRange* range) {
    // A reflow not laid out yet may show anything.
    TReflowLines* lines = reflow->Lines();
    if (!range || !range->start || !range->end || !reflow->IsActive() || !lines || lines->IsEmpty())
        return true;
    const int32_t first = reflow->FirstTP();
    const int32_t last = reflow->LastTP();
    if (!first || !last) return true;
    const int32_t start = textBlocks->PosOfTP(range->start);
    const int32_t end = textBlocks->PosOfTP(range->end);
    const int32_t lastAt = textBlocks->PosOfTP(last);
    if (end < textBlocks->PosOfTP(first) || start > lastAt) return false;
    // Text at a share's end without the after mark belongs to the share behind it.
    return start < lastAt || (textBlocks->TPList()->TPFlags(last) & kTPAfter);
}

bool CWordContents::InvalidateReflows(const TTextRange* range, uint16_t flags) {
    // The text's own windows keep measured lines of their own, apart from the reflows: they
    // hear of the change also while the layout is off, when no reflow lays it out.
    if (openViewCount > 0 && textBlocks)
        TellViewsOfInvalidation(
            range && range->start && range->end ? textBlocks->PosOfTP(range->end) : -1);
    if (textFlags & kTextFlagLayoutOff) return false;
    // Every reflow of every container chain whose share the range touches lays it out again;
    // one laid out with its share wholly before or behind the range is passed over (a change
    // before its share reaches it through the reflows before it, which hand the text on).
    for (int32_t i = 1; i <= ReflowCount(); ++i) {
        CTextReflow* head = ReflowAt(i);
        if (!head || head->Previous()) continue;
        int32_t steps = 0;
        for (CTextReflow* reflow = head; reflow && reflow->IsInChain() && steps < 0x8000;
             reflow = reflow->Next(), ++steps) {
            if (!ShowsRange(reflow, range)) continue;
            reflow->NoteInvalidation(flags);
            reflow->DoReflow(0, range, false, (flags & 0x1) != 0);
        }
        InvalidateFootnoteArea(head, range, flags);
    }
    return false;
}

void CWordContents::InvalidateFootnoteArea(CTextReflow* head, const TTextRange* range,
                                           uint16_t flags) {
    // Notes collected at the end are laid out with the body; the foot of a container shows
    // only the footnotes' own texts, which lie behind the body.
    CFootnoteReflow* notes = head->FootnoteReflow();
    if (!notes || !notes->InUse() || (textFlags & kTextFlagNotesAtEnd) || !range || !range->start)
        return;
    const int32_t at = textBlocks->PosOfTP(range->start);
    if (at < textBlocks->PosOfTP(bodyRange.end) || !ShowsRange(notes, range)) return;
    notes->NoteInvalidation(flags);
    notes->DoReflow(0, range, false, (flags & 0x1) != 0);
    // A note that grew or shrank by a line sizes the area at the foot again.
    notes->NoteTextChange(at, true);
}

template <typename TShift>
void CWordContents::RenumberFootnoteWindows(TShift&& shift) {
    if (textFlags & kTextFlagNotesAtEnd) {
        // The notes are collected at the end: their area lays out again as a whole.
        if (noteArea.start && noteArea.end) {
            const TTextRange area{noteArea.start, noteArea.end, 0};
            textBlocks->InvalidateRange(&area, 8);
        }
        return;
    }
    bool moved = false;
    for (int32_t i = 1; i <= ReflowCount(); ++i) {
        CTextReflow* reflow = ReflowAt(i);
        CFootnoteReflow* notes = reflow ? reflow->FootnoteReflow() : nullptr;
        if (!notes || !reflow->IsInChain()) continue;
        if (shift(reflow, notes)) moved = true;
    }
    // The references and notes show their new numbers: every view of the text is drawn anew
    // once, whichever containers moved.
    if (moved) InvalidateReflowViews(nullptr, nullptr);
}

void CWordContents::RenumberFootnotes(int32_t first, int32_t before, int32_t after) {
    const int32_t removed = before - after;
    if (first < 1 || removed <= 0) return;
    const int32_t last = first + removed - 1;
    RenumberFootnoteWindows([&](CTextReflow* reflow, CFootnoteReflow* notes) {
        const int32_t l = notes->FirstNumber();
        const int32_t h = notes->NumberCount();
        if (l + h - 1 < first && l + h - 1 < after) return false; // before the removed ones
        if (l > last) {
            // Behind them: the window moves down by the count removed.
            notes->SetWindow(l - removed, h);
            notes->DoReflow(1, nullptr, false);
            return true;
        }
        if (h <= 0) return false;
        // It showed removed footnotes: the chain starts again from its footnotes, and its
        // window keeps only the footnotes left, numbered anew (the container's next layout
        // only ever widens it); the container lays out again, its foot with it.
        notes->ResetChain(true);
        const int32_t gone = std::max(0, std::min(l + h - 1, last) - std::max(l, first) + 1);
        const int32_t from = std::min(l, first);
        const int32_t kept = std::clamp(h - gone, 0, std::max(after - from + 1, 0));
        notes->SetWindow(from, kept);
        if (kept == 0) notes->MakeUnused();
        reflow->DoReflow(1, nullptr, false);
        return true;
    });
}

void CWordContents::RenumberAddedFootnotes(const TTextRange& placed, int32_t added) {
    if (added <= 0 || !textBlocks || !footnotes || !placed.start) return;
    // They are numbered behind the footnotes whose references lie in front of them.
    const int32_t position = textBlocks->PosOfTP(placed.start);
    int32_t first = 1;
    const int32_t count = FootnoteCount();
    for (int32_t i = 1; i <= count; ++i) {
        TTextElemRecord record;
        if (!footnotes->GetTextElem(ElementCode(kElemKindFootnote, i), &record) ||
            !record.head.Valid())
            continue;
        const TTextRange r = record.head.Range();
        if (std::min(textBlocks->PosOfTP(r.start), textBlocks->PosOfTP(r.end)) < position) ++first;
    }
    RenumberFootnoteWindows([&](CTextReflow* reflow, CFootnoteReflow* notes) {
        const int32_t l = notes->FirstNumber();
        const int32_t h = notes->NumberCount();
        if (h < 1 || l + h - 1 < first) return false; // before the added ones
        // Whether the range lies in this container: its own sections stacked below it.
        bool holds = l < first;
        for (CTextReflow* r = reflow; r && !holds; r = r->Next())
            holds = ShowsRange(r, &placed);
        if (!holds) {
            // Behind them: the window moves up by the count added.
            notes->SetWindow(l + added, h);
            notes->DoReflow(1, nullptr, false);
        } else {
            // They came in among its footnotes: it shows them too, and the container lays out
            // again, its foot with it.
            notes->SetWindow(std::min(l, first), h + added);
            reflow->DoReflow(1, nullptr, false);
        }
        return true;
    });
}

void CWordContents::UseStyle(int32_t index) {
    if (textStyles && index > 0) textStyles->UseFreeAt(index, true);
}

void CWordContents::ReleaseStyle(int32_t index) {
    if (textStyles && index > 0) textStyles->DeleteAt(index);
}

void CWordContents::Initialize(const TValue* data, bool* dataUsed, const TValue* properties,
                               bool applyProperties, TMessage* message) {
    CMivoComponent::Initialize(data, dataUsed, properties, false, message);
    NewTextStore(false);
    {
        // The document's defaults over the whole body, as a selection value of copies of the
        // body's pointers.
        CTPList* list = textBlocks->TPList();
        const TTextRange body{list->CloneTP(bodyRange.start, kTPSourceFlags, 0),
                              list->CloneTP(bodyRange.end, kTPSourceFlags, 0), 0};
        TValue* range = NewSelectionValue(&body, nullptr, 0, nullptr);
        try {
            ApplyDocumentDefaults(kDocumentDefaultTags, range);
        } catch (...) {
            range->Release();
            throw;
        }
        range->Release();
    }
    AttachPrintHandler();
    if (data && !data->IsEmpty() && dataUsed && !*dataUsed) {
        // A token for a text access brings the characters in; any other data goes through
        // the text's token and counts as used.
        TempRef<ISorvexTextAccess> access;
        if (TToken::IsToken(data)) {
            TValue answer;
            if (static_cast<const TToken*>(data)->GetProperty(kCTextAccessClassTag, &answer, 0,
                                                              false) >= 0)
                access.Attach(static_cast<ISorvexTextAccess*>(
                    answer.AcquireInterface(IID_ISorvexTextAccess)));
        }
        if (access) {
            const TTextRange body = BodyRange();
            const int32_t from = textBlocks->PosOfTP(body.start);
            InsertContents(access.Get(), &body);
            // The body is replaced whole: what came in ends at its end.
            DropSourcesLastParagraphEnd(from, BodyEndPosition());
        } else {
            TToken(this, nullptr).SetData(message, data, kInitialDataMode, nullptr, nullptr);
            *dataUsed = true;
        }
    }
    if (applyProperties && !ProcessPropRecord(properties, nullptr, nullptr))
        ThrowError(kStatusPropertyRefused);
}

int32_t CWordContents::BodyEndPosition() const {
    return textBlocks ? textBlocks->PosOfTP(bodyRange.end) : 0;
}

bool CWordContents::DropSourcesLastParagraphEnd(int32_t from, int32_t end) {
    const TTextRange body = BodyRange();
    const int32_t to = textBlocks->PosOfTP(body.end);
    if (end != to || to <= from || !textBlocks->PrevIsParagraphSeparator(body.end)) return false;
    const TTextRange last{textBlocks->NewTPAt(to - 1, 0), textBlocks->NewTPAt(to, kTPAfter), 0};
    try {
        ReplaceText(&last, nullptr, nullptr, 0, 0);
    } catch (...) {
        textBlocks->FreeTP(last.start);
        textBlocks->FreeTP(last.end);
        throw;
    }
    textBlocks->FreeTP(last.start);
    textBlocks->FreeTP(last.end);
    return true;
}

void CWordContents::InsertContents(ISorvexTextAccess* access, const TTextRange* range) {
    if (!access || !range || !textBlocks) return;
    // The import counts the source's units; a cancel by the user ends it.
    TempRef<CStr> task(ResGetString(kStrListWordTexts, kStrInsertProgress, nullptr, nullptr));
    const int32_t units = std::max(access->ProgressUnitsRemaining(), 0);
    TProgress progress(nullptr, task.Get(), units + 1);
    TWordTextImporter importer(this);
    importer.Import(access, *range, &progress, units);
    progress.Progress(units + 1);
}

void CWordContents::InsertContents(ISorvexTextAccess* access, const TTextRange* range,
                                   bool keepHyphens) {
    if (!access || !range || !textBlocks) return;
    // Characters 0 and 31 are not text; with keepHyphens each 31 (an optional hyphen of
    // imported text) leaves a hyphenation mark before the character behind it.
    std::u16string chars;
    std::vector<int32_t> hyphens;
    access->Reset();
    // The reading counts the source's units; a cancel by the user ends it before anything
    // goes in.
    TempRef<CStr> task(ResGetString(kStrListWordTexts, kStrInsertProgress, nullptr, nullptr));
    const int32_t units = std::max(access->ProgressUnitsRemaining(), 0);
    TProgress progress(nullptr, task.Get(), units + 1);
    while (access->NextRun()) {
        char16_t buffer[kInsertChunk];
        for (int32_t n; (n = access->GetCharacters(buffer, kInsertChunk)) > 0;) {
            for (int32_t i = 0; i < n; ++i) {
                const char16_t c = buffer[i];
                if (c == kOptionalHyphenChar && keepHyphens)
                    hyphens.push_back(static_cast<int32_t>(chars.size()));
                if (c != 0 && c != kOptionalHyphenChar) chars.push_back(c);
            }
            progress.Progress(units - std::max(access->ProgressUnitsRemaining(), 0));
        }
    }
    progress.Progress(units + 1);
    if (chars.empty()) return;
    TTextRange ordered = *range;
    OrderRange(&ordered);
    const int32_t at = textBlocks->PosOfTP(ordered.start);
    ReplaceText(range, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
    if (hyphens.empty()) return;
    TBlockCursor cursor(textBlocks, at);
    for (int32_t offset : hyphens)
        if (offset < static_cast<int32_t>(chars.size()))
            cursor.SetCharBits(at + offset, kMarkOptionalHyphen, kMarkHyphenation);
}

void CWordContents::AttachPrintHandler() {
    if (ComponentFlags() & kCompUnnamed) return; // a clipboard copy
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    if (document && document->IsScrap()) return;
    if (FindBehavior(kCWordPrintHandlerClassTag)) return;
    auto* handler = new CWordPrintHandler(this);
    handler->AddTo(this);
    handler->Release(); // the text holds it
}

void CWordContents::NewTextStore(bool keepStyles) {
    if (textBlocks) ThrowError(kStatusBadParameter); // a text has one storage
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    textStyles = document ? document->TextStyles() : nullptr;
    WordModuleDocument();
    moduleStringIndex = 0;
    styleRuns = new CStyleRunsList(this);
    textBlocks = new CTextBlockList(this, false);
    // A new block list holds one paragraph end; a new text holds the end-of-text mark alone.
    {
        const int32_t from = textBlocks->NewTPAt(0, kTPTemporary);
        const int32_t to = textBlocks->NewTPAt(1, kTPTemporary);
        const char16_t mark = kEndOfTextMark;
        textBlocks->ReplaceRange(&mark, 1, from, to);
        textBlocks->FreeTP(from);
        textBlocks->FreeTP(to);
    }
    // The body range excludes the end mark: both its ends at 0, the end sticking right.
    bodyRange.start = textBlocks->NewTPAt(0, 0);
    bodyRange.end = textBlocks->NewTPAt(0, kTPAfter);
    bodyRange.startByte = bodyRange.endByte = 0;
    noteAreaAnchor = textBlocks->NewTPAt(0, kTPAfter);
    if (!keepStyles) {
        columnRuleStyle = DefaultDrawStyle(kPropColumnRuleStyle);
        footnoteRuleStyle = DefaultDrawStyle(kPropFootnoteRuleStyle);
    }
    if (!keepStyles && textStyles) {
        TStyleRun first;
        first.start = textBlocks->NewTPAt(0, 0);
        first.style = static_cast<int16_t>(textStyles->DefaultParaStyle());
        UseStyle(first.style);
        styleRuns->InsertRun(first);
    }
    // The end mark is an edition element of its own.
    if (ITextElementList* editions = ElementList(kListEditions, true)) {
        TTextRange mark{textBlocks->NewTPAt(0, kTPAfter), textBlocks->NewTPAt(1, 0), 0};
        editions->CreateTextElem(&mark, kEndMarkEditionFlags);
    }
    // Documents older than the current format keep their blocks in the older form.
    // (A format of 0 is not determined yet: the current one.)
    if (document && document->CurrentDocuFormat() != 0 &&
        document->CurrentDocuFormat() < kDocuFormatCurrent)
        textFlags &= ~kTextFlagCurrentBlockForm;
}

void CWordContents::ApplyDocumentDefaults(const uint32_t* tags, TValue* range) {
    if (!tags || !*tags) return;
    CDocument* document = Document();
    if (!document) return;
    try {
        if (GetProperty(tags[0], nullptr, nullptr, false) != 0) return;
    } catch (CException* e) {
        e->Release();
        return;
    }
    for (; *tags; ++tags) {
        try {
            TValue value;
            if (document->GetProperty(*tags, &value, nullptr, false) >= 0 && !value.IsEmpty())
                SetProperty(*tags, &value, range);
        } catch (CException* e) {
            // A default that cannot be taken over leaves the text's own value.
            e->Release();
        }
    }
}

CWordModuleDocument* CWordContents::WordModuleDocument() {
    if (moduleDocument) return moduleDocument;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    if (!document) return nullptr;
    CModuleDocument* found = document->LookupModuleDocument(kCWordModuleDocumentClassTag);
    moduleDocument = found && found->IsA(kCWordModuleDocumentClassTag)
                         ? static_cast<CWordModuleDocument*>(found)
                         : NewWordModuleDocument(document);
    return moduleDocument;
}

void CWordContents::WaitWhileBusy() {
    while (busy && gApplication)
        gApplication->Pause();
}

int32_t CWordContents::EndOfTextTP() const {
    return bodyRange.end;
}

TTextRange CWordContents::BodyRange() const {
    return {bodyRange.start, bodyRange.end, 0};
}

TTextRange CWordContents::WholeRange() const {
    // The note area, which holds the footnotes' own texts, follows the body.
    if (noteArea.start && noteArea.end) return {bodyRange.start, noteArea.end, 0};
    return BodyRange();
}

void CWordContents::KeepNoteAreaBehindBody() {
    if (!textBlocks || !noteArea.start || !bodyRange.end) return;
    CTPList* tps = textBlocks->TPList();
    if (!tps->IsLiveTP(noteArea.start) || !tps->IsLiveTP(bodyRange.end)) return;
    const int32_t behind = textBlocks->PosOfTP(bodyRange.end) - textBlocks->PosOfTP(noteArea.start);
    if (behind <= 0) return;
    tps->MoveTP(noteArea.start, behind);
    if (noteArea.end && tps->IsLiveTP(noteArea.end)) {
        const int32_t shortBy =
            textBlocks->PosOfTP(noteArea.start) - textBlocks->PosOfTP(noteArea.end);
        if (shortBy > 0) tps->MoveTP(noteArea.end, shortBy);
    }
}

void CWordContents::AddHeldPointers(std::vector<int32_t>* into) const {
    for (int32_t tp : {bodyRange.start, bodyRange.end, noteAreaAnchor, noteArea.start, noteArea.end,
                       editSessionEnd})
        if (tp != 0) into->push_back(tp);
    auto* self = const_cast<CWordContents*>(this);
    for (int32_t kind = 0; kind < kElementListKinds; ++kind)
        if (CCalculatedText* list = self->ListOfKind(kind, false)) list->AddHeldPointers(into);
    for (int32_t i = 1; i <= ReflowCount(); ++i)
        if (const CTextReflow* reflow = ReflowAt(i)) reflow->AddHeldPointers(into);
}

int32_t CWordContents::CurrentRangeEndTP() const {
    return editSessionEnd ? editSessionEnd : bodyRange.end;
}

void CWordContents::OrderRange(TTextRange* range) {
    if (!range || !textBlocks) return;
    if (textBlocks->PosOfTP(range->start) > textBlocks->PosOfTP(range->end))
        std::swap(range->start, range->end);
}

void CWordContents::OpenEditSession(int32_t endPointer) {
    editSessionEnd = endPointer;
}

void CWordContents::CloseEditSession() {
    editSessionEnd = 0;
}

void CWordContents::TextLengthChanged() {
    if (lengthChangePending) UpdateContainerViews();
}

void CWordContents::UpdateContainerViews() {
    lengthChangePending = false;
    ++lengthChangesServed;
}

void CWordContents::FlattenExtra(int16_t phase, void* parameterBlock) {
    // A text that leaves its document is not laid out any more: its queued work goes, before
    // its storage does.
    if (phase == kFlattenTakenOut) CReflowThread::Restart(this, nullptr);
    CMivoComponent::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        // A stored text has its blocks and its runs, both its own.
        if (!textBlocks || !styleRuns) Sorvex::IHThrowNIL();
        if (!static_cast<const CObject*>(textBlocks)->IsA(kCTextBlockListClassTag) ||
            !static_cast<const CObject*>(styleRuns)->IsA(kCStyleRunsListClassTag) ||
            textBlocks->Contents() != this || styleRuns->Contents() != this)
            ThrowError(kStatusBadCluster);
        auto* document = dynamic_cast<CMivoDocument*>(Document());
        textStyles = document ? document->TextStyles() : nullptr;
        textFlags &= ~kTransientTextFlags;
        halfSeparatorWidth = -1;
        // Each list field holds a list of its own kind made for this text, or nothing.
        CheckStoredLists();
        // The reflow list holds chain heads of this text, nothing else.
        for (int32_t i = 1; i <= reflows.Count(); ++i) {
            CObject* entry = reflows.At(i);
            if (!entry) continue;
            const auto* reflow =
                entry->IsA(kCTextReflowClassTag) ? static_cast<const CTextReflow*>(entry) : nullptr;
            if (!reflow || reflow->Text() != this || reflow->Previous())
                ThrowError(kStatusBadCluster);
        }
        return;
    }
    if (phase != kFlattenClusterRead || !textBlocks || !styleRuns) return;
    textBlocks->AfterReading();
    // The reflows' stored share pointers are checked before the text makes pointers of its own.
    for (int32_t i = 1; i <= ReflowCount(); ++i)
        if (CTextReflow* reflow = ReflowAt(i)) reflow->CheckStoredPointers();
    // Reflows discarded while they were set up go now, once the reader has given back its
    // references: the list takes every reference of an entry it lets go of, the reader's too,
    // which would leave the reader naming freed reflows.
    DropDiscardedReflows();
    CTPList* tps = textBlocks->TPList();
    for (int32_t* p : {&bodyRange.start, &bodyRange.end})
        if (!tps->GetTP(*p).IsLive())
            *p = textBlocks->NewTPAt(0, p == &bodyRange.end ? kTPAfter : 0);
    // The selections stored with the text name its pointers, which are read now.
    CTextSelList::CheckReadSelections(this);
    styleRuns->ValidateRuns();
    // Elements whose pointers the stored text does not hold are dropped, never followed.
    for (int32_t kind = 0; kind < kElementListKinds; ++kind)
        if (CCalculatedText* list = ListOfKind(kind, false))
            if (list->DropDeadElements() > 0 && list == chapters)
                textFlags |= kTextFlagRenumberPending;
    // Chapter formats count their uses from the numbers that are there.
    if (chapters) chapters->RecountFormatUses();
    // A renumbering that was on its way when the text was stored is asked for again.
    if (textFlags & kTextFlagRenumberPending) {
        textFlags &= ~kTextFlagRenumberPending;
        SetClusterDirty();
        if (chapters) chapters->RequestRecalc(ElementCode(kElemKindChapter, 1));
    }
    if (!(textFlags & kTextFlagWordsMarked)) {
        textBlocks->RemarkAllWords();
        textFlags |= kTextFlagWordsMarked;
    }
    // A text of an older format has its characters in the older encodings of its fonts. Once
    // converted it is in the current form, so that it is not converted again when read again.
    if (!(textFlags & kTextFlagCurrentBlockForm)) {
        ConvertVersion5Mapping(TPX::kMapperVersion5);
        textFlags |= kTextFlagCurrentBlockForm;
    }
    AttachPrintHandler();
}
