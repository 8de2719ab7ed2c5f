// The MiniPS scanner: turns the bytes of a PostScript program into objects, one per call, and
// lets a reader take raw bytes from its stream (the data after RD in a Type 1 program).
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/minips_core.h"

#include <string>

namespace MiniPS {

// {CAFCD8BA-E79D-11D7-8E00-000A958A2DE0}
inline constexpr TGUID IID_IScanner = {
    0xCAFCD8BA, 0xE79D, 0x11D7, {0x8E, 0x00, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IScanner : public IVLUnknown {
public:
    // Holds the new stream and releases the old one.
    virtual void SetStream(TStream* stream) = 0;
    // The stream with a reference for the caller (null without one).
    virtual TStream* AcquireStream() = 0;
    // Moves the stream by n bytes from where it stands.
    virtual void Skip(int32_t n) = 0;
    // Exactly n bytes; fewer left is the stream's end-of-file error.
    virtual void Read(int32_t n, void* buffer) = 0;

protected:
    ~IScanner() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IScanner>) {
    return IID_IScanner;
}

class XScanner final : public Sorvex::XBase<Sorvex::TInterfaceList<IObjectSource, IScanner>> {
public:
    explicit XScanner(TContext& context);
    ~XScanner() override;

    bool NextObject(TObject& out) override;
    void SetStream(TStream* stream) override;
    TStream* AcquireStream() override;
    void Skip(int32_t n) override;
    void Read(int32_t n, void* buffer) override;

private:
    class TReader;
    // A token that starts with c; depth counts the procedures around it.
    TObject ScanToken(TReader& reader, int c, int depth);
    TObject ScanProcedure(TReader& reader, int depth);
    TObject ScanString(TReader& reader);
    TObject RegularToken(TReader& reader, int c, bool literal);
    // Reads up to the end of the comment's line (and the LF of a CR LF).
    static void SkipComment(TReader& reader);
    static int SkipWhite(TReader& reader, int c);
    // After a token that a character ended: a white-space character is consumed, any other
    // is left to start the next token.
    static void EndToken(TReader& reader, int ender);

    TContext& context;
    TStream* stream = nullptr;
    std::string token;
    uint32_t trueAtom;
    uint32_t falseAtom;
};

// The number of a token, or false when it is none: an integer, or a real (also for an
// integer that does not fit in 32 bits).
bool ParseNumber(const std::string& token, TObject& out);

} // namespace MiniPS
