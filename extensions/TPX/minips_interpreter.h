// The object sources and the general interpreter of MiniPS.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/minips_core.h"

namespace MiniPS {

// Delivers the elements of an array in order.
class XExecProcedure final : public Sorvex::XBase<Sorvex::TInterfaceList<IObjectSource>> {
public:
    explicit XExecProcedure(XPSArray* procedure);
    ~XExecProcedure() override;
    bool NextObject(TObject& out) override;

private:
    XPSArray* array;
    size_t cursor = 0;
};

// Executes every object in the manner of PostScript.
class XInterpreter final : public Sorvex::XBase<Sorvex::TInterfaceList<IInterpreter>> {
public:
    explicit XInterpreter(TContext& context);
    void Run() override;
    void ExecuteObject(const TObject& object) override;

    // Executes by kind; with `deferred`, an executable array met directly is pushed.
    class TVisitor final : public TObject::TVisitor {
    public:
        TVisitor(XInterpreter& owner, bool deferred) : owner(owner), deferred(deferred) {}
        void VisitNull(const TObject& object) override;
        void VisitMark(const TObject& object) override;
        void VisitBoolean(const TObject& object, bool) override;
        void VisitInteger(const TObject& object, int32_t) override;
        void VisitReal(const TObject& object, float) override;
        void VisitName(const TObject& object, uint32_t atom) override;
        void VisitOperator(const TObject& object, TOperatorFunction function) override;
        void VisitString(const TObject& object, XPSString*) override;
        void VisitArray(const TObject& object, XPSArray* array) override;
        void VisitDictionary(const TObject& object, XPSDict*) override;
        void VisitFile(const TObject& object, TStream*) override;
        void VisitOther(const TObject& object) override;

    private:
        XInterpreter& owner;
        bool deferred;
    };

private:
    TContext& context;
    TVisitor deferring;
    TVisitor immediate;
};

} // namespace MiniPS
