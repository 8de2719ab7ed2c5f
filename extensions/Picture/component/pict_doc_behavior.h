// The picture overview of a document: CPictDocBehavior, attached to every document, answers the
// document's list of pictures with their link and colour-profile state; each picture with a
// link or a profile file of its own has a sub-node, CPictOverviewSubNode, whose entries are
// that link and that profile with their names, states and status texts. The document's
// inventory shows the same sub-node under the picture's row.
#pragma once

#include "storage/documents/document.h"

#include <cstdint>

class CMivoDocument;
class CPictContents;
struct TListFilterData;

constexpr uint32_t kCPictDocBehaviorClassTag = 0x01730842;
constexpr uint32_t kCPictOverviewSubNodeClassTag = 0x01730042;
// The document's picture overview.
constexpr uint32_t kDocuPropPictOverview = 0x0170C01A;
// What a row of the overview (or of the inventory) answers: its entry code, its sub-node.
constexpr uint32_t kPropPictEntryCode = 0x0010482A;
constexpr uint32_t kPropPictSubNode = 0x0007D18A;
// The overview's list kind.
constexpr uint32_t kPropPictOverviewKind = 0x0010481A;
constexpr int32_t kPictOverviewKind = 401;

class CPictDocBehavior : public CDocuBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPictDocBehavior(const CObject* owner = nullptr) : CDocuBehavior(owner) {}

    // kDocuPropPictOverview: the pictures of the document as a subset of its component list
    // with the overview's filter; everything else as a behaviour answers.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // The filter of the overview list.
    static bool PictOverviewFilter(TListFilterData* data);
    // Makes the behaviour on the document's run-time home and attaches it (once a document).
    static void AttachTo(CMivoDocument* document);
    // Takes the document's picture behaviour off again.
    static void DetachFrom(CMivoDocument* document);
};

class CPictOverviewSubNode : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Observes the picture (one reference) as long as it lives.
    CPictOverviewSubNode(const CObject* owner, CPictContents* picture);
    ~CPictOverviewSubNode() override;
    CPictOverviewSubNode(const CPictOverviewSubNode&) = delete;
    CPictOverviewSubNode& operator=(const CPictOverviewSubNode&) = delete;

    // The entry count (0x6A0AA), and per entry (a 32-bit parameter from 1) its name, token,
    // in-order switch, status text and note.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The picture changed: the node's observers re-read it.
    int32_t PictureChanged(CObject* changed);

    CPictContents* Picture() const { return picture; }

private:
    CPictContents* picture = nullptr; // counted
    bool hasLink = false;
    bool hasProfile = false;
};

// The entry code and sub-node of a picture's row, as the overview and the inventory answer
// them: kPropPictEntryCode the code (an int16), kPropPictSubNode a new sub-node (when bit 0 of
// the code is set, else 0x8003B038). False for other tags.
bool PictOverviewRowProperty(CPictContents* picture, uint32_t tag, TValue* out, CObject* owner,
                             int32_t* status);
