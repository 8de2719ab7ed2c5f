/*
 * Walks the slots of every page of the old file and turns containers, lines and groups into
 * elements of the new document. The first functions are the default behaviour of a unit reader,
 * which holds one contents token and accounts for its share of the progress range. ConvertContents
 * follows each page's slot list and passes a container to ConvertContainer, which picks a reader,
 * reads the data, makes the element and joins the two. Chained containers meet in the chain
 * manager, created by whichever function needs it first. A cancellation is thrown on, while other
 * failures caught on the way let the import continue.
 */
#include "extensions/legacyio/vl3_unit.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/legacyio/vl3_char_formats.h"
#include "extensions/legacyio/vl3_frames.h"
#include "extensions/legacyio/vl3_group_manager.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/legacyio/vl3_pipe_manager.h"
#include "extensions/legacyio/vl3_problem_list.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_text.h"
#include "extensions/legacyio/vl3_translator.h"
#include "layout/chains/pipeline.h"

#include <set>

TClass CVL3Unit::sClass(kCVL3UnitClassTag, kCObjectClassTag, 0, &CVL3Unit::RegisterClass);

// Without a translator there are no managers, hence no item handler and no font list lookup; the
// constructor tolerates each of these being null.
CVL3Unit::CVL3Unit(CVL3Translator* owner, int32_t item, const TToken* documentToken,
                   int16_t fileVersion)
    : translator(owner), itemId(item), version(fileVersion) {
    if (documentToken) document = *documentToken;
    managers = translator ? translator->Managers() : nullptr;
    itemHandler = managers ? managers->ItemHandler() : nullptr;
    if (itemHandler) fontListItem = itemHandler->FindItem(kVL3FontListKey, 0);
}

CVL3Unit::~CVL3Unit() {
    SetContents(nullptr);
}

// The default reader has no data of its own; null means that no natural size is known when the
// container is made.
const int32_t* CVL3Unit::Read(TStream*, int32_t, const TVL3SlotRecord&, int32_t) {
    return nullptr;
}

void CVL3Unit::Build(bool) {}

// Tops up the progress bar to the reader's full share: with a share of 100 and 70 reported, the
// missing 30 are added here. The share is then zeroed, so a second call adds nothing. The contents
// token is not released by this step.
void CVL3Unit::Finish() {
    if (progressShare > 0 && progressDone < progressShare && translator)
        translator->AdvanceProgress(progressShare - progressDone);
    progressShare = 0;
    progressDone = 0;
    readerState = 0;
    contentsFlag = false;
}

// Takes over the caller's reference and releases the one held before. Passing the token already
// held must change nothing, because a release would drop the reference still stored.
void CVL3Unit::SetContents(TToken* token) {
    if (token == contents) return;
    if (contents) contents->Release();
    contents = token;
}

TToken* CVL3Unit::Contents() {
    return contents;
}

// Counts the step here as well as in the translator, so that Finish knows how much of the share is
// left.
void CVL3Unit::AdvanceProgress(int32_t delta) {
    progressDone += delta;
    if (translator) translator->AdvanceProgress(delta);
}

namespace {

constexpr int kVL3SlotFirstOnPage = 30;
constexpr uint32_t kPropVL3ContentsName = 512026;

bool IsContainerKind(uint8_t kind) {
    return kind == kVL3KindText || kind == kVL3KindSheet || kind == kVL3KindPicture ||
           kind == kVL3KindChart;
}

} // namespace

// The sheet, picture and chart readers are shared, so the fresh flag has no effect on those kinds.
// Only a fresh text reader belongs to the caller.
CVL3Unit* CVL3Translator::UnitForSlotKind(uint8_t kind, bool fresh) {
    switch (kind) {
    case kVL3KindSheet:
        return sheetUnit;
    case kVL3KindPicture:
        return pictUnit;
    case kVL3KindChart:
        return chartUnit;
    default:
        break;
    }
    if (fresh) return new CVL3Text(this, header.TextItem(), &documentToken, header.Version());
    return textUnit;
}

void CVL3Translator::ConvertContents() {
    if (!slots) return;
    const std::vector<int32_t> pageSlots =
        VL3PageSlots(slots, header.FirstPageSlot(), header.PageCount());
    // Every slot is met at most once: a page list that comes back on itself ends there.
    std::set<int32_t> met;
    for (int32_t page : pageSlots) {
        TVL3SlotRecord pageRecord;
        if (!slots->RecordAt(page, &pageRecord)) continue;
        // Slots of a page form a linked list by slot number; zero or a negative number ends it.
        for (int32_t at = pageRecord.Int16At(kVL3SlotFirstOnPage); at > 0;) {
            TVL3SlotRecord slot;
            if (!slots->RecordAt(at, &slot) || !met.insert(at).second) break;
            const int32_t number = at;
            // The next slot is taken before this one is handled, so that a continue further down
            // still moves on.
            at = slot.Int16At(kVL3SlotNextOffset);
            const uint8_t kind = slot.Kind();
            const int16_t group = slot.Int16At(kVL3SlotGroup);
            // Anchored slots and members of anchored groups are not converted from the page list,
            // as their place depends on the anchor.
            const bool onPage = slot.Int16At(kVL3SlotAnchor) == 0 &&
                                (group == 0 || !groups || !groups->IsInAnchoredGroup(group));
            if (IsContainerKind(kind)) {
                // Followers are handled whether or not they are anchored, and their data is not
                // read here: ConvertContainer reads it while following the chain from its head.
                if (slot.Flags() & kVL3SlotChainFollower) {
                    // A container the chain's text flows into: its element alone, linked later.
                    try {
                        TempRef<TToken> element(
                            CreateContainer(slot, nullptr, nullptr, nullptr, nullptr));
                        if (!element.Get()) continue;
                        if (!chains) chains = new CPipeManager(documentToken, header.Flags() & 1);
                        chains->AddChainLink(static_cast<int16_t>(number),
                                             slot.Int16At(kVL3SlotChainLink), *element.Get());
                    } catch (CException* e) {
                        if (dynamic_cast<CCancelException*>(e)) throw;
                        e->Release();
                        if (problems) {
                            TVL3SlotRecord its;
                            slots->RecordAt(slot.Int16At(kVL3SlotPage), &its);
                            problems->AddProblem(kVL3ProblemNotRead, kVL3ProblemSecondMessage, kind,
                                                 its.Int16At(kVL3SlotNumber));
                        }
                    }
                } else if (onPage) {
                    ConvertContainer(slot, number, false, nullptr, nullptr, nullptr);
                }
            } else if (kind == kVL3KindFrame && onPage) {
                // A line the drawing cannot take is left out; the page goes on.
                try {
                    TempRef<TToken> frame(CreateGraphicFrame(slot, nullptr, nullptr, nullptr));
                } catch (CException* e) {
                    if (dynamic_cast<CCancelException*>(e)) throw;
                    e->Release();
                }
            } else if (kind == kVL3KindGroup && group > 0 && groups) {
                // Groups are only registered by slot number here; no element is made for them at
                // this point.
                groups->AddGroupMember(group, nullptr, static_cast<int16_t>(number));
            }
        }
    }
}

// Reads the container and, for text and sheets, the slots chained to it, but makes an element for
// the first slot only. Problems are reported once at the end under the first slot's kind and page.
void CVL3Translator::ConvertContainer(const TVL3SlotRecord& first, int32_t slotNumber, bool fresh,
                                      const TToken* parent, const TRect* offset,
                                      const TVL3SlotRecord* anchor) {
    CVL3Unit* unit = UnitForSlotKind(first.Kind(), fresh);
    // A reader made for this container alone goes with it.
    const bool own = fresh && unit && unit != textUnit && unit != sheetUnit && unit != pictUnit &&
                     unit != chartUnit;
    // Releases the private reader on every way out, including a thrown cancellation, after Finish
    // has been called on it.
    TempRef<CVL3Unit> ownHold(own ? unit : nullptr);
    if (unit) {
        // Shared readers still carry the results of the previous container, so these are reset
        // before reading.
        unit->complete = true;
        unit->accepted = true;
        unit->warningCode = kVL3DefaultWarning;
    }
    TVL3SlotRecord pageRecord;
    slots->RecordAt(first.Int16At(kVL3SlotPage), &pageRecord);
    const int16_t pageNumber = pageRecord.Int16At(kVL3SlotNumber);
    // The loop overwrites this copy with each chained slot, while the first record stays intact
    // for the name and the problem reports.
    TVL3SlotRecord slot = first;
    int32_t current = slotNumber;
    bool readUnits = true, unitRead = false, unitFailed = false, failed = false;
    TempRef<TToken> container;
    const int16_t link = first.Int16At(kVL3SlotChainLink);
    std::set<int32_t> followed;
    try {
        // For a chain 5, 8, 12 the passes read slot 5 and make its element, then read 8 and 12,
        // and stop at 12 because its link is 0.
        for (bool firstPass = true;; firstPass = false) {
            const int32_t* naturalSize = nullptr;
            if (readUnits && unit && slot.DataPosition() != 0) {
                try {
                    int16_t width = 0;
                    const int32_t length = managers->SlotDataLength(slot, &width);
                    // Reading comes before CreateContainer because the element may need the
                    // natural size found in the data.
                    naturalSize = unit->Read(stream, length, slot, current);
                    unit->Build(true);
                    unitRead = true;
                } catch (CException* e) {
                    if (dynamic_cast<CCancelException*>(e)) throw;
                    e->Release();
                    // A failed read does not end the loop, so the container's element is still
                    // made and keeps its place on the page.
                    unitFailed = true;
                }
            }
            if (firstPass) {
                container =
                    TempRef<TToken>(CreateContainer(slot, naturalSize, parent, offset, anchor));
                // The head is registered with its contents; its followers are added by
                // ConvertContents, under their own slot numbers.
                if (link != 0 && container.Get() && unit && unit->Contents()) {
                    if (!chains) chains = new CPipeManager(documentToken, header.Flags() & 1);
                    chains->AddChainHead(static_cast<int16_t>(slotNumber), link, *container.Get(),
                                         *unit->Contents());
                }
            }
            const uint8_t kind = slot.Kind();
            const int16_t next = slot.Int16At(kVL3SlotChainLink);
            if ((kind != kVL3KindText && kind != kVL3KindSheet) || next <= 0) break;
            // A chain read once: a link back into it ends the reading there.
            if (!followed.insert(current).second || !slots->RecordAt(next, &slot)) break;
            currentChainKind = kind;
            current = next;
            // Sheet data is read at the head alone; the remaining links are walked without
            // reading.
            if (slot.Kind() == kVL3KindSheet) readUnits = false;
        }
        if (unit && unit->Contents()) {
            TToken& contents = *unit->Contents();
            // Only an unchained container receives its contents directly; those of a chain were
            // handed to the chain manager with the head.
            if (link == 0 && container.Get()) VL3InstallContents(contents, *container.Get());
            TempRef<CStr> name(new CStr);
            ContainerName(name.Get(), first.Kind(), pageNumber, first.Int16At(kVL3SlotNumber));
            if (name->ByteLength() > 0) {
                TValue value(name.Get(), kTypeCStr);
                contents.SetProperty(kPropVL3ContentsName, &value, 0);
            }
        }
    } catch (CException* e) {
        // The clean-up at the end of the function is skipped by the throw, so the chain kind and
        // the reader are reset here first.
        if (dynamic_cast<CCancelException*>(e)) {
            currentChainKind = 0;
            if (unit) unit->Finish();
            throw;
        }
        e->Release();
        failed = true;
    }
    if (problems) {
        // One successful read is enough for the "not converted" problem: if slot 5 is read and
        // slot 8 fails, that one is reported, and "not read" only when no read succeeded.
        if (failed || unitFailed || (unit && !unit->complete))
            problems->AddProblem(unitRead ? kVL3ProblemNotConverted : kVL3ProblemNotRead,
                                 kVL3ProblemSecondMessage, first.Kind(), pageNumber);
        // Refused properties are a separate problem, so one container can add two entries.
        if (unit && !unit->accepted)
            problems->AddProblem(kVL3ProblemPropertiesRefused, unit->warningCode, first.Kind(),
                                 pageNumber);
    }
    currentChainKind = 0;
    if (unit) {
        unit->Finish();
        managers->CharFormatList();
    }
}
