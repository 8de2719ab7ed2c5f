// CMacPICTReader: the reader of QuickDraw pictures (PICT files, PICT data pasted or stored in a
// document). The main program parses and draws PICTs: this reader hands it the data, measures
// the picture with the PICT information collector, and draws it as a PICT shape scaled and
// cropped into the destination. The data are kept as they are; a PICT file's 512-byte header
// is never read as picture data.
#pragma once

#include "extensions/Picture/readers/pict_reader.h"

constexpr uint32_t kCMacPICTReaderClassTag = 0x1720042;
// The string list of the reader's texts.
constexpr int16_t kPictStrMacPICT = 6514;
// The header of a PICT file, before the picture data.
constexpr int32_t kPICTFileHeaderBytes = 512;
// The property of a PICT reader that answers the names of the fonts its texts use.
constexpr uint32_t kPropPICTFontNames = 0x0170CB6A;

class VL_PICT_EXPORT CMacPICTReader final : public CPictReader {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CMacPICTReader(CBaseTranslators* registry = nullptr);
    ~CMacPICTReader() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // A file's data after its header, a transfer's PICT data, else the base's stream; every
    // stream high byte first.
    TStream* CreateStream() override;
    bool Draw(IFocus* focus, TDirectColor* background, const TRect& frame, const TRect* crop,
              uint32_t drawFlags, CPictView* view, CPictContents* contents) override;
    void GetInfo(CPictContents* contents, TPictInfoICBase* info) override;
    uint16_t GetInfoFlags() override;
    bool CheckSkills(uint16_t skill, CPictContents* contents) override;
    uint32_t ScreenRepFlavourType() override;

    // The picture's frame in points, measured when first asked for.
    const TRect& Frame();
    // The analysis flags.
    uint8_t AnalysisFlags() const { return analysis; }

protected:
    void Dispose() override;

private:
    void AnalyzePICT(bool crop);
    bool HasPostscriptComments();

    TRect frame;
    uint8_t analysis = 0;
};
