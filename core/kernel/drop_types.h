// What a drag offers a drop target, and what the target's test of a drop answers. The drag
// itself (CDragger) lives with the platform's drag and drop; targets in any area reach its
// types through this interface.
#pragma once

#include <cstdint>
#include <string>

class CObject;
class IVLUnknown;
class TTypesArray;
class TValue;
struct TPoint;

// What a dragged token answers for the property it can be dropped as (a tag; refused: none).
constexpr uint32_t kPropDropProperty = 0x7D12A;
// The drop type of files dragged from another program, each dropped as a file specification.
constexpr uint32_t kDropTypeFiles = 0x1F6840;
// The drop type of documents (the document class), which the program's frame opens.
constexpr uint32_t kDropTypeDocuments = 0x67842;

class IDropTypes {
public:
    // The types the drag offers, in order (the first entry of each is its 32-bit type).
    virtual const TTypesArray* DropTypes() const = 0;
    // The property tag the drag can be dropped as (0: it carries no property).
    virtual uint32_t DropProperty() const { return 0; }
    // The object the drag carries as its data (not counted), or null: a drag of a selection
    // or a property, or one that came from another program.
    virtual IVLUnknown* DraggedObject() const { return nullptr; }
    // The value the dragged property carries (not counted), or null.
    virtual const TValue* DropPropertyValue() const { return nullptr; }
    // The files dragged from another program (their native paths, in drag order): none for a
    // drag inside the program.
    virtual int32_t DroppedFileCount() const { return 0; }
    virtual std::string DroppedFile(int32_t) const { return {}; }

protected:
    ~IDropTypes() = default;
};

// What a drop target under the drag decides, during the drag's hit test of the views.
class IDropAcceptance {
public:
    // Takes the drop type at the 0-based position of DropTypes (created at the target with
    // `create`); the target handles the drop itself.
    virtual void AcceptDropType(int32_t index, bool create) = 0;
    virtual void AcceptSourceSel() = 0;
    // Takes the dragged property: the drop becomes a change of that property at the target.
    // Only asked of a drag that carries one.
    virtual void AcceptProperty() {}
    virtual void SetTargetDrop() = 0;
    // A drag that cannot move copies; the default effect is copy, or move.
    virtual void SetCantMove(bool on) = 0;
    virtual void SetDefaultIsCopy(bool on) = 0;
    // What the accepting view will receive (null: nothing).
    virtual void SetCurrentDropData(const TValue* data) = 0;
    // Where the drag started, in the coordinates of the view it started in; false when unknown.
    virtual bool DragStartPoint(TPoint* out) const = 0;
    // The document the dragged data come from (not counted), or null.
    virtual CObject* SourceDocument() const = 0;
    // The flag word of the value the drag's source left with it (0: none).
    virtual uint16_t SourceRefConFlags() const { return 0; }

protected:
    ~IDropAcceptance() = default;
};

// The answer of a drop test: the position of the accepted type among the drop types, and the
// target's verdict.
struct TActaDropTestResult {
    int32_t typeIndex = -1;
    int32_t verdict = 0;
};
