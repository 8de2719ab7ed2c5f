// The readers of Windows metafiles: CWMFReader, their common base, and the concrete readers of
// old metafiles (with or without the placeable header) and of enhanced ones. They measure the
// metafile with the main program's metafile size parser and draw it as a metafile shape, which
// the drawing focus plays; the data are kept as they are. Screen representations of a metafile
// are PNG pictures of it.
#pragma once

#include "extensions/Picture/readers/pict_reader.h"

constexpr uint32_t kCWMFReaderClassTag = 0x1729842;
constexpr uint32_t kCEMFReaderClassTag = 0x172A042;
constexpr uint32_t kCOldWMFReaderClassTag = 0x172B042;

class VL_PICT_EXPORT CWMFReader : public CPictReader {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWMFReader(CBaseTranslators* registry, uint32_t pictureType);
    ~CWMFReader() override;

    bool Draw(IFocus* focus, TDirectColor* background, const TRect& frame, const TRect* crop,
              uint32_t drawFlags, CPictView* view, CPictContents* contents) override;
    void GetInfo(CPictContents* contents, TPictInfoICBase* info) override;
    uint16_t GetInfoFlags() override;
    bool CheckSkills(uint16_t skill, CPictContents* contents) override;
    uint32_t ScreenRepFlavourType() override;
    // A transfer's stream of the picture type (a sequential one copied into a temporary
    // stream, so that the metafile can be read again); else the base's stream.
    TStream* CreateStream() override;

    // The picture's frame in points, measured when first asked for.
    const TRect& Frame();

protected:
    void Dispose() override;
    // Measures the metafile into the frame.
    virtual void AnalyzeWMFInfo(TStream* data) = 0;
    // The metafile kind of the metafile shape.
    virtual int16_t ShapeKind() = 0;

    TRect frame;
    uint32_t pictType;
    bool measured = false;
};

class VL_PICT_EXPORT COldWMFReader final : public CWMFReader {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit COldWMFReader(CBaseTranslators* registry = nullptr);

protected:
    void AnalyzeWMFInfo(TStream* data) override;
    int16_t ShapeKind() override;
    const char* WriteOutExtension() const override { return "wmf"; }

private:
    bool placeable = false;
};

class VL_PICT_EXPORT CEMFReader final : public CWMFReader {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CEMFReader(CBaseTranslators* registry = nullptr);

protected:
    void AnalyzeWMFInfo(TStream* data) override;
    int16_t ShapeKind() override;
    const char* WriteOutExtension() const override { return "emf"; }
};
