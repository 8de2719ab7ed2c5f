// CGroupDTool: the tool of group objects. A group's record lists its members by reference; the
// members stay ordinary objects of the drawing, drawn and hit on their own, and the group draws
// nothing itself: it keeps the union of its members' bounds, carries the selection handles,
// passes moves and resizes on to its members and dissolves when one member is left.
#pragma once

#include "draw/drawings/area_tool.h"

#include <vector>

class CList32;

// Answers of the group's making and changing.
constexpr int32_t kStatusSubscriberMember = static_cast<int32_t>(0x814E8138);
constexpr int32_t kStatusAlreadyGrouped = static_cast<int32_t>(0x814E8148);
constexpr int32_t kStatusGroupNotConverted = static_cast<int32_t>(0x814E8028);
// A new group's record has room for one member before it is sized to the list.
constexpr uint32_t kGroupFirstRecordBytes = 50;

class CGroupDTool : public CAreaDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CGroupDTool();

    // The border style, the member count and the member references in the stream's order.
    void EleConv(TVListEleConvPB* pb) override;
    // Makes the group of the objects the tokens of `value` name (one token or a list). A
    // creation record is refused; an object in a group already, a subscriber or the group
    // itself stops it, and what was taken is given back.
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    // The group and every member with it.
    void Delete(CDrawContents* contents, int32_t index, int16_t tenant) override;
    // A copy of the group with copies of its members (nested groups copied the same way);
    // answers the copy's index.
    int32_t DoClone(CDrawContents* contents, int32_t index, TDrawCloneBlock* block,
                    int32_t position) override;
    // A stored group's list holds one use of each member's reference, and each member one use
    // of the group's.
    void CheckMembers(CDrawContents* contents, int32_t index, CMivoDocument* document,
                      int flag) override;
    // A group becomes no other kind.
    int32_t Convert(CDrawContents*, int32_t, uint32_t, CDrawTool*, uint32_t, uint32_t,
                    bool) override {
        return kStatusGroupNotConverted;
    }
    // The members draw themselves.
    void Draw(CDrawContents*, int32_t, THandle*, uint32_t, IFocus*, uint16_t, bool) override {}
    void DrawHilite(const TDrawHilitePB2& pb) override;
    void ChangeHilite(const TChangeHilitePB& pb) override;
    // Only the handles of the bounds are the group's: its members answer for their bodies.
    bool HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                 THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                 bool flag) override;
    // The union of the members' bounds; a group without members keeps the empty rectangle.
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    TRect Extend(CDrawContents* contents, int32_t index) override;
    // Every direct member moves by the offset.
    void Move(CDrawContents* contents, int32_t index, const TPoint& offset) override;
    // Hidden or shown with all its members.
    bool ShowHide(CDrawContents* contents, THandle handle, bool show) override;
    // The group's own common properties; its rectangle fits every leaf member into the new
    // one; any other property goes to the leaf members.
    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;
    // The group's own place and flags, and what its leaf members have in common: their line
    // and fill styles, kinds and distances, as one object of the selection.
    void GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                          TCDSelPropCache* cache) override;

    // ---- the group slots ----
    // Lets the members go: each leaves the group (its parent cleared) and, with a selection,
    // is selected; with `references` they come back as a new array (Malloc, the caller frees
    // it) holding one use of each member's reference. The record stays; the caller deletes it.
    int32_t UnGroup(CDrawContents* contents, int32_t index, CDrawSelection* selection,
                    uint32_t* size, int32_t** references) override;
    // Takes one member out; a group left with one member dissolves into it.
    void DeleteElements(CDrawContents* contents, int32_t memberReference,
                        int32_t groupIndex) override;
    // How many direct members lie wholly outside the drawing's area.
    int32_t MembersNotOnPage(CDrawContents* contents, int32_t groupIndex) override;

    // ---- shared operations ----
    // Appends the reference to the member list of the locked record (sized by the caller).
    static void AddElement(THandle* record, int32_t reference);
    // The leaf members (nested groups expanded; with `keepGroups` each nested group stays
    // before its members), as references or as indexes.
    static std::vector<int32_t> CollectElements(CDrawContents* contents, int32_t groupIndex,
                                                bool keepGroups, bool asReferences);
    // The same indexes added to the list; answers how many were added.
    static int32_t CollectElements(CDrawContents* contents, int32_t groupIndex, CList32* list,
                                   bool keepGroups);
    // Cuts the master links of every member, nested groups included.
    static void DisconnectMemberFromMaster(CDrawContents* contents, int32_t groupIndex);
    // Applies a transformation property (a scale, rotation, skew or matrix) to every leaf
    // member about the group's centre; the matrix property set to the number 1.0 takes every
    // leaf's own matrix away. Answers kStatusDrawChanged, or 0 for the identity.
    int32_t ChangeMatrix(CDrawContents* contents, int32_t groupIndex, uint32_t tag,
                         const TValue* value, bool relative);
    // Fits one member into the group's new rectangle.
    static void ResizeMember(CDrawContents* contents, int32_t memberIndex, const TRect& oldGroup,
                             const TRect& newGroup);

    // The member references of the group's record, as many as it holds.
    static std::vector<int32_t> MemberReferences(CDrawContents* contents, int32_t groupIndex);

protected:
    // A tool of a kind of group (the subscriber).
    explicit CGroupDTool(int32_t kind);
    // The scale from length b to length a (16.16), rounded; 1 for an empty b.
    static Fixed ScaleOf(Fixed a, Fixed b);
};
