// Interfaces and objects for the tests of the interface templates, aggregates and the service
// registry: members that record what they are asked and when they go.
#pragma once

#include "core/services/aggregate.h"
#include "core/kernel/interface_impl.h"
#include "core/services/view_notification.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

inline constexpr TGUID IID_ITestA = {0x7E570A01, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 0xA}};
inline constexpr TGUID IID_ITestB = {0x7E570B01, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 0xB}};
inline constexpr TGUID IID_ITestUnoffered = {
    0x7E570C01, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 0xC}};

class ITestA : public IVLUnknown {
public:
    virtual int32_t WhoA() = 0;

protected:
    ~ITestA() = default;
};
class ITestB : public IVLUnknown {
public:
    virtual int32_t WhoB() = 0;

protected:
    ~ITestB() = default;
};
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ITestA>) {
    return IID_ITestA;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ITestB>) {
    return IID_ITestB;
}

// What the test objects saw, in order.
struct TJournal {
    std::vector<std::string> events;
    void Note(const std::string& event) { events.push_back(event); }
};

// A member that counts how often it is asked for each interface and notes when it goes.
template <class TList>
class XProbeMember : public Sorvex::XAggregatable<TList> {
public:
    XProbeMember(IVLUnknown* outer, int32_t memberId, TJournal* j)
        : Sorvex::XAggregatable<TList>(outer), id(memberId), journal(j) {}
    ~XProbeMember() override {
        if (journal) journal->Note("gone " + std::to_string(id));
    }
    IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool* ownCount) override {
        ++asks[iid];
        return Sorvex::XAggregatable<TList>::InnerAcquireInterface(iid, ownCount);
    }
    int32_t Asks(const TGUID& iid) const {
        auto found = asks.find(iid);
        return found == asks.end() ? 0 : found->second;
    }
    int32_t OwnCount() const { return this->refCount; }
    // For a member made alone that becomes the first member of an aggregate.
    void AttachTo(IVLUnknown* aggregate) { this->outer = aggregate; }

    int32_t id;
    TJournal* journal;
    std::map<TGUID, int32_t> asks;
};

class XMemberA final : public XProbeMember<Sorvex::TInterfaceList<ITestA>> {
public:
    using XProbeMember::XProbeMember;
    int32_t WhoA() override { return id; }
};

class XMemberB final : public XProbeMember<Sorvex::TInterfaceList<ITestB>> {
public:
    using XProbeMember::XProbeMember;
    int32_t WhoB() override { return id; }
};

// Offers ITestA and takes part in the negotiation as `check` says.
class XNegotiator final : public XProbeMember<Sorvex::TInterfaceList<ITestA, Sorvex::IAggregatee>> {
public:
    using Check = std::function<bool(XNegotiator* self, const TGUID& iid, int32_t pass,
                                     int32_t ownIndex, Sorvex::IInterfaceCandidates* list)>;
    XNegotiator(IVLUnknown* outer, int32_t memberId, TJournal* j, Check c, bool offer = true)
        : XProbeMember(outer, memberId, j), check(std::move(c)), offersA(offer) {}

    int32_t WhoA() override { return id; }
    IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool* ownCount) override {
        if (iid == IID_ITestA && !offersA) {
            ++asks[iid];
            return nullptr;
        }
        return XProbeMember::InnerAcquireInterface(iid, ownCount);
    }
    bool CheckCandidates(const TGUID& iid, int32_t pass, int32_t ownIndex,
                         Sorvex::IInterfaceCandidates* list) override {
        return check ? check(this, iid, pass, ownIndex, list) : false;
    }
    void DetachInterfaces(bool final) override {
        if (journal) journal->Note("detach " + std::to_string(id) + (final ? " final" : " later"));
    }

    Check check;
    bool offersA;
};

// Answers property requests with a fixed status and notes each request.
class XPropertyMember final : public XProbeMember<Sorvex::TInterfaceList<IVLProperty>> {
public:
    XPropertyMember(IVLUnknown* outer, int32_t memberId, TJournal* j, int32_t answer)
        : XProbeMember(outer, memberId, j), status(answer) {}
    int32_t GetProperty(uint32_t, TValue*, const TValue*, bool) override {
        journal->Note("get " + std::to_string(id));
        return status;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override {
        journal->Note("set " + std::to_string(id));
        return status;
    }
    int32_t status;
};

class XViewListener final : public XProbeMember<Sorvex::TInterfaceList<Sorvex::IViewNotification>> {
public:
    using XProbeMember::XProbeMember;
    void VisibilityWillChange(bool visible) override {
        journal->Note("visible " + std::to_string(id) + (visible ? " on" : " off"));
    }
    void SubViewNotification(int32_t what, CView*) override {
        journal->Note("subview " + std::to_string(id) + " " + std::to_string(what));
    }
};

// Makes a member of the aggregate and adds it; the member's creation reference, which then
// counts on the aggregate, is given back, so that the caller's count on the aggregate is as
// it was.
template <class X, class... Args>
X* AddNewMember(Sorvex::XAggregate* aggregate, Args&&... args) {
    auto* member = new X(aggregate->Unknown(), std::forward<Args>(args)...);
    aggregate->AddMember(member->InnerUnknown());
    aggregate->Release();
    return member;
}
