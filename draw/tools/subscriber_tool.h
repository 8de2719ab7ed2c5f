// CSubscriberDTool: the tool of subscriber objects, the groups that hold the drawing objects a
// subscription delivered into a drawing. A subscriber is a group with a border: after the member
// list its record keeps a block with the natural rectangle of the members as last delivered and
// the number of its section. At each delivery the old members go and the new ones are fitted
// into the place and size the user gave the subscriber. It is never ungrouped, converted or
// restyled, and never itself a member of a group.
#pragma once

#include "draw/tools/group_tool.h"

#include <cstdint>

// The block after the member list.
struct TSubscriberBlock {
    TRect natural;       // the members' extent as last delivered
    int32_t section = 0; // in the document's section list; 0 for none
};
constexpr uint32_t kSubscriberBlockBytes = 20;
// A new subscriber's record: room for one member, then the block.
constexpr uint32_t kSubscriberFirstRecordBytes = 70;
// The margin round the members, and the bounds of a subscriber without members.
constexpr Fixed kSubscriberMargin = 0x40000;
constexpr Fixed kSubscriberEmptyLow = 0x50000;
constexpr Fixed kSubscriberEmptyHigh = 0x190000;
// Its own property: the section number.
constexpr uint32_t kPropSubscriberSection = 0x014E820A;
constexpr int32_t kStatusSubscriberNotConverted = static_cast<int32_t>(0x814E8098);

class CSubscriberDTool final : public CGroupDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CSubscriberDTool();

    // The group's part, then the block.
    void EleConv(TVListEleConvPB* pb) override;
    // A subscriber without members (20 x 20 at 5.0, 5.0), then the delivered properties.
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    // Its section goes, and it is deleted as the group or the single object it dissolves into.
    void Delete(CDrawContents* contents, int32_t index, int16_t tenant) override;
    int32_t Convert(CDrawContents*, int32_t, uint32_t, CDrawTool*, uint32_t, uint32_t,
                    bool) override {
        return kStatusSubscriberNotConverted;
    }
    // Its border in a dark grey pattern while the document shows section borders.
    void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
              uint16_t level, bool hitTest) override;
    void DrawHilite(const TDrawHilitePB2& pb) override;
    void ChangeHilite(const TChangeHilitePB& pb) override;
    // The handles, or the bands of width 3.0 along the edges of its bounds.
    bool HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                 THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                 bool flag) override;
    // The members' union grown by the margin; without members the default square.
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    TRect Extend(CDrawContents* contents, int32_t index) override;
    // Opens its section.
    void DoubleClickAction(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                           const TPoint& where) override;
    // A subscriber is not ungrouped.
    int32_t UnGroup(CDrawContents*, int32_t, CDrawSelection*, uint32_t* size,
                    int32_t** references) override;
    // One member taken out; the subscriber stays, with its block.
    void DeleteElements(CDrawContents* contents, int32_t memberReference,
                        int32_t groupIndex) override;
    // Copied into another document the subscriber keeps no section there (or dissolves where
    // the drawing keeps no sections).
    void Transfer(CDrawContents* contents, int32_t index, CMivoDocument* source,
                  int purpose) override;
    // The section number, and the group's own position and extent; nothing else reaches the
    // members (kStatusRefused).
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;
    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    // The area's properties; the cache is told it holds a subscriber.
    void GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                          TCDSelPropCache* cache) override;

    // ---- deliveries ----
    // Where the block lies for a member count.
    static uint32_t BlockOffset(int32_t members) {
        return members < 2 ? 50 : kGroupFirstMemberOffset + kGroupMemberBytes * members;
    }
    // The block of a locked record of `size` bytes (an empty block when the record is too short
    // to hold it; writing into such a record throws kStatusBadDrawRecord).
    static void GetSubscriberInfo(THandle* record, uint32_t size, TSubscriberBlock* block);
    static void SetSubscriberInfo(THandle* record, uint32_t size, const TSubscriberBlock& block);
    static void GetPublishedRect(CDrawContents* contents, int32_t index, TRect* out);
    static void SetPublishedRect(CDrawContents* contents, int32_t index, const TRect& rect);
    static int32_t SectionNumber(CDrawContents* contents, int32_t index);
    // Removes and deletes every member before a new delivery.
    void DeleteMembers(CDrawContents* contents, int32_t index);
    // The objects first to last become the members, fitted into the user's place and size.
    void AdoptMembers(CDrawContents* contents, int32_t index, int32_t first, int32_t last);
    // Turns the subscriber into a plain group, or into its only member; answers the index of
    // what is left (selected when a selection is given), 0 when nothing is.
    int32_t DissolveSubscriber(CDrawContents* contents, int32_t index, CDrawSelection* selection,
                               bool deleteSection);
};
