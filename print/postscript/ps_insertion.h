// Insertions: pieces of PostScript whose text is known only late. The focus records each at
// the position of its temporary output it was made at and, when the document is closed,
// copies that output into the real stream with every insertion written at its place.
// Old-style insertions derive from TPSInsertion (a 16-bit count of their own); objects that
// answer IPSInsertion are the interface family. The focus keeps both in one TPSInsertionList,
// old-style ones wrapped in an XOldPSInsertionAdaptor.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"
#include "print/postscript/ps_notifiers.h"

#include <cstdint>
#include <list>

class CStr;
class TPSInsertion;
class TStream;

namespace Sorvex {

// {7FDA0732-C740-11D7-BD97-000A958A2DE0}
inline constexpr TGUID IID_IPSInsertion = {
    0x7FDA0732, 0xC740, 0x11D7, {0xBD, 0x97, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IPSInsertion : public IVLUnknown {
public:
    // Writes the insertion through the focus; the notifier (may be null) hears of nested ones.
    virtual void SendInsertion(IPSFocus* focus, IPSInsertionNotifier* notifier) = 0;
    // Whether the insertion paints at all; `transparent` and `bounds` tell how and where.
    virtual bool HasGraphicalOutput(bool* transparent, ::TRect* bounds) = 0;

protected:
    ~IPSInsertion() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IPSInsertion>) {
    return Sorvex::IID_IPSInsertion;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IPSInsertionNotifier>) {
    return Sorvex::IID_IPSInsertionNotifier;
}

// The observer of old-style insertions being sent.
class TPSInsertionNotifier {
public:
    virtual ~TPSInsertionNotifier() = default;
    // False keeps the insertion back.
    virtual bool AboutToSendInsertion(TPSInsertion* insertion, Sorvex::IPSFocus* focus);
    virtual void DidSendInsertion(TPSInsertion* insertion, Sorvex::IPSFocus* focus);
    virtual void SetTaskText(const CStr& text, uint32_t kind, TPSInsertion* insertion,
                             Sorvex::IPSFocus* focus);
};

// The base of the old-style insertions; one reference after construction.
class TPSInsertion {
public:
    TPSInsertion() = default;
    TPSInsertion(const TPSInsertion&) = delete;
    TPSInsertion& operator=(const TPSInsertion&) = delete;
    virtual ~TPSInsertion() = default;

    // Writes the insertion; the base writes nothing.
    virtual void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier);
    // Whether it paints (base: false, the out-parameters untouched).
    virtual bool HasGraphicalOutput(bool* transparent, ::TRect* bounds) const;

    int16_t AddRef() { return ++refCount; }
    // At count 1 the insertion is deleted and the answer is 0.
    int16_t Release();
    int16_t RefCount() const { return refCount; }
    TPSInsertion* Next() const { return next; }
    void SetNext(TPSInsertion* insertion) { next = insertion; }
    // Sends with the notifier's consent: AboutToSendInsertion, SendInsertion, DidSendInsertion.
    void DoSendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier);

private:
    int16_t refCount = 1;
    TPSInsertion* next = nullptr; // the one chain the insertion may be in
};

namespace Sorvex {

// Lets an old-style insertion stand in the focus's list of interface insertions.
class XOldPSInsertionAdaptor final : public XBase<TInterfaceList<IPSInsertion>> {
public:
    // Adds a reference to the insertion.
    explicit XOldPSInsertionAdaptor(TPSInsertion* insertion);

    void SendInsertion(IPSFocus* focus, IPSInsertionNotifier* notifier) override;
    bool HasGraphicalOutput(bool* transparent, ::TRect* bounds) override;
    TPSInsertion* Insertion() const { return insertion; }

private:
    ~XOldPSInsertionAdaptor() override;

    TPSInsertion* insertion;
};

} // namespace Sorvex

// Hands the task texts of an old-style insertion to an interface notifier, naming the adaptor;
// nested insertions are always sent. Lives for one send.
class TOldPSInsertionNotifierAdaptor final : public TPSInsertionNotifier {
public:
    // Throws 0x80041018 for a null source, the missing-interface error when it is no notifier.
    TOldPSInsertionNotifierAdaptor(IVLUnknown* source, Sorvex::XOldPSInsertionAdaptor* adaptor);
    TOldPSInsertionNotifierAdaptor(const TOldPSInsertionNotifierAdaptor&) = delete;
    TOldPSInsertionNotifierAdaptor& operator=(const TOldPSInsertionNotifierAdaptor&) = delete;
    ~TOldPSInsertionNotifierAdaptor() override;

    void SetTaskText(const CStr& text, uint32_t kind, TPSInsertion* insertion,
                     Sorvex::IPSFocus* focus) override;

private:
    Sorvex::IPSInsertionNotifier* notifier;
    Sorvex::XOldPSInsertionAdaptor* adaptor;
};

// The focus's recorded insertions in the order of their positions; each record holds one
// reference to its insertion until it is sent or removed.
class TPSInsertionList {
public:
    TPSInsertionList() = default;
    TPSInsertionList(const TPSInsertionList&) = delete;
    TPSInsertionList& operator=(const TPSInsertionList&) = delete;
    ~TPSInsertionList() { Clear(); }

    // Appends a record at `position` (not below the last one's); adds a reference.
    void Append(int32_t position, Sorvex::IPSInsertion* insertion);
    // Inserts a record right after the first record of the same object as `existing`, at its
    // position; false (nothing recorded) without such a record.
    bool InsertAfter(Sorvex::IPSInsertion* insertion, IVLUnknown* existing);
    // Drops the first record of an adaptor over that very insertion; false when none.
    bool Remove(TPSInsertion* insertion);
    // Drops the first record of the same object; false when none.
    bool Remove(Sorvex::IPSInsertion* insertion);
    // Releases every record.
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(records.size()); }
    // The position of the last record, 0 when none.
    int32_t LastPosition() const { return records.empty() ? 0 : records.back().position; }
    // Copies `source` from its start into `destination`, sending each insertion at its
    // position through `focus` (whose output must be `destination`); the notifier (may be
    // null) can keep an insertion back. The list is empty afterwards.
    void Merge(TStream* source, TStream* destination, Sorvex::IPSFocus* focus,
               Sorvex::IPSInsertionNotifier* notifier);
    // Sends every insertion in order through the focus, with the notifier's consent; the list
    // is empty afterwards.
    void SendAll(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier* notifier);
    // Whether the insertion is recorded (object identity).
    bool Holds(IVLUnknown* insertion) const;

private:
    struct TRecord {
        int32_t position;
        Sorvex::IPSInsertion* insertion; // one reference
    };
    std::list<TRecord> records;
};

// Object identity of two interfaces: both asked for IVLUnknown.
bool SamePSObject(IVLUnknown* a, IVLUnknown* b);
