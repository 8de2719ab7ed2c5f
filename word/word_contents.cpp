#include "word/word_contents.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/styles/text_styles.h"

#include <cstddef>
#include <utility>

TClass CWordContents::sClass(kCWordContentsClassTag, kCMivoComponentClassTag, 7,
                             &CWordContents::RegisterClass);

namespace {

constexpr uint32_t kFieldTextFlags = 0x15E0815;
constexpr uint32_t kFieldBodyRange = 0x15E0835;
constexpr uint32_t kFieldStyleRuns = 0x15E0865;
constexpr uint32_t kFieldTextBlocks = 0x15E0875;
constexpr uint32_t kFieldRangeStart = 0x15E5015;
constexpr uint32_t kFieldRangeEnd = 0x15E5025;
constexpr uint32_t kFieldRangeStartByte = 0x15E5035;
constexpr uint32_t kFieldRangeEndByte = 0x15E5045;
constexpr uint32_t kTypeStyleRunsRef = 0x15E4852;
constexpr int16_t kTextRangeBytes = 10;
// Bits that only live while the text is in memory.
constexpr uint32_t kTransientTextFlags = 0x40000 | 0x80000;

struct TRangeLayout {
    int32_t start;
    int32_t end;
    uint8_t startByte;
    uint8_t endByte;
};

void RegisterTextRange();
TStruct sTextRangeStruct(kRecordTypeTextRange, 0, 0, &RegisterTextRange);

void RegisterTextRange() {
    const int32_t c = gClassList->RegisterClass(&sTextRangeStruct, 0, kTextRangeBytes, nullptr);
    gClassList->AddField(c, kFieldRangeStart, kTypeIndex, 0, offsetof(TRangeLayout, start));
    gClassList->AddField(c, kFieldRangeEnd, kTypeIndex, 0, offsetof(TRangeLayout, end));
    gClassList->AddField(c, kFieldRangeStartByte, kTypeUInt8, 0,
                         offsetof(TRangeLayout, startByte));
    gClassList->AddField(c, kFieldRangeEndByte, kTypeUInt8, 0, offsetof(TRangeLayout, endByte));
}

} // namespace

void CWordContents::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CWordContents), &Make);
    gClassList->AddField(c, kFieldTextFlags, kTypeUInt32, 0,
                         VL_FIELD_OFFSET(CWordContents, textFlags));
    gClassList->AddField(c, kFieldBodyRange, kRecordTypeTextRange, 0,
                         VL_FIELD_OFFSET(CWordContents, bodyRange));
    gClassList->AddField(c, kFieldStyleRuns, kTypeStyleRunsRef, 0,
                         VL_FIELD_OFFSET(CWordContents, styleRuns));
    gClassList->AddField(c, kFieldTextBlocks, kTypeTextBlockListRef, 0,
                         VL_FIELD_OFFSET(CWordContents, textBlocks));
}

CObject* CWordContents::Make(const RItem& item, TClassInstanceSize size) {
    return new CWordContents(item, size);
}

CWordContents::CWordContents(const CObject* owner, int32_t index)
    : CWordContents(owner, index, false) {}

CWordContents::CWordContents(const CObject* owner, int32_t index, bool cloning)
    : CMivoComponent(owner, nullptr, 3, index) {
    if (!cloning) NewTextStore();
}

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
    textFlags = source->textFlags & ~kTextFlagEditSession;
}

CWordContents::CWordContents(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size) {}

CWordContents::~CWordContents() {
    if (styleRuns) styleRuns->Release();
    if (textBlocks) textBlocks->Release();
}

void CWordContents::NewTextStore() {
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    textStyles = document ? document->TextStyles() : nullptr;
    styleRuns = new CStyleRunsList(this);
    textBlocks = new CTextBlockList(this, false);
    bodyRange.start = textBlocks->NewTPAt(0, 0);
    bodyRange.end = textBlocks->NewTPAt(0, kTPAfter);
    if (textStyles) {
        TStyleRun first;
        first.start = textBlocks->NewTPAt(0, 0);
        first.style = static_cast<int16_t>(textStyles->DefaultParaStyle());
        styleRuns->InsertRun(first);
    }
}

int32_t CWordContents::EndOfTextTP() const {
    return bodyRange.end;
}

TTextRange CWordContents::BodyRange() const {
    return {bodyRange.start, bodyRange.end, 0};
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
    textFlags |= kTextFlagEditSession;
}

void CWordContents::CloseEditSession() {
    editSessionEnd = 0;
    textFlags &= ~kTextFlagEditSession;
}

void CWordContents::TextLengthChanged() {
    if (lengthChangePending) UpdateContainerViews();
}

void CWordContents::UpdateContainerViews() {
    lengthChangePending = false;
    ++lengthChangesServed;
}

void CWordContents::FlattenExtra(int16_t phase, void* parameterBlock) {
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
        return;
    }
    if (phase != kFlattenClusterRead || !textBlocks || !styleRuns) return;
    textBlocks->AfterReading();
    CTPList* tps = textBlocks->TPList();
    for (int32_t* p : {&bodyRange.start, &bodyRange.end})
        if (!tps->GetTP(*p).IsLive()) *p = textBlocks->NewTPAt(0, p == &bodyRange.end ? kTPAfter : 0);
    styleRuns->ValidateRuns();
    if (!(textFlags & kTextFlagWordsMarked)) {
        textBlocks->RemarkAllWords();
        textFlags |= kTextFlagWordsMarked;
    }
}
