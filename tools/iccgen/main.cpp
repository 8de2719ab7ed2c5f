// Makes the program's built-in ICC profiles with LittleCMS and writes them as the resource
// source of the 'prof' resources 701-706 (docs/colour-profiles.md):
//   701 sRGB, 702 Adobe RGB (1998) primaries, 703 the default RGB (sRGB), 704 Lab (D50),
//   705 grey (gamma 2.2, D50), 706 the default CMYK output profile.
// The CMYK profile models plain process inks: device CMYK goes to sRGB as
// (1 - c)(1 - k) per channel and back with the most black (grey component replacement), both
// directions as tables in Lab. Usage: vorlano_iccgen -o <file.vrs> [--icc <folder>]
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCMYKGrid = 9; // grid points per channel of the CMYK -> Lab table
constexpr int kLabGrid = 17; // grid points per channel of the Lab -> CMYK table
// Version 2 profiles: every engine reads them (ArgyllCMS's does not read version 4).
constexpr double kProfileVersion = 2.1;

cmsHTRANSFORM gRGBToLab = nullptr;
cmsHTRANSFORM gLabToRGB = nullptr;

void SetText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

void Describe(cmsHPROFILE profile, const char* description) {
    SetText(profile, cmsSigProfileDescriptionTag, description);
    SetText(profile, cmsSigCopyrightTag, "No copyright, use freely");
}

cmsUInt16Number Word(double unit) {
    return cmsUInt16Number(std::lround(std::clamp(unit, 0.0, 1.0) * 65535.0));
}

// CMYK to Lab (ICC version 2 encoding: L 0..0xFF00, a and b (value + 128) * 256).
int CMYKToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    const double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = (1.0 - in[i] / 65535.0) * (1.0 - k);
    cmsCIELab lab;
    cmsDoTransform(gRGBToLab, rgb, &lab, 1);
    out[0] = Word(lab.L / 100.0 * 0xFF00 / 65535.0);
    out[1] = Word((lab.a + 128.0) * 256.0 / 65535.0);
    out[2] = Word((lab.b + 128.0) * 256.0 / 65535.0);
    return 1;
}

// Lab (ICC version 2 encoding) to CMYK.
int LabToCMYK(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    cmsCIELab lab{in[0] * 100.0 / 0xFF00, in[1] / 256.0 - 128.0, in[2] / 256.0 - 128.0};
    double rgb[3];
    cmsDoTransform(gLabToRGB, &lab, rgb, 1);
    for (double& c : rgb)
        c = std::clamp(c, 0.0, 1.0);
    const double k = 1.0 - std::max({rgb[0], rgb[1], rgb[2]});
    for (int i = 0; i < 3; ++i)
        out[i] = Word(k >= 1.0 ? 0.0 : (1.0 - rgb[i] - k) / (1.0 - k));
    out[3] = Word(k);
    return 1;
}

cmsHPROFILE MakeCMYK() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, kProfileVersion);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    Describe(profile, "Vorlano default CMYK");
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    cmsPipeline* toLab = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* forward = cmsStageAllocCLut16bit(nullptr, kCMYKGrid, 4, 3, nullptr);
    cmsStageSampleCLut16bit(forward, CMYKToLab, nullptr, 0);
    // The table stands between identity curves, as the table forms have them.
    cmsPipelineInsertStage(toLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(toLab, cmsAT_END, forward);
    cmsPipelineInsertStage(toLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipeline* toCMYK = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage* backward = cmsStageAllocCLut16bit(nullptr, kLabGrid, 3, 4, nullptr);
    cmsStageSampleCLut16bit(backward, LabToCMYK, nullptr, 0);
    cmsPipelineInsertStage(toCMYK, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(toCMYK, cmsAT_END, backward);
    cmsPipelineInsertStage(toCMYK, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // One table each way: the other intents fall back to them.
    cmsWriteTag(profile, cmsSigAToB0Tag, toLab);
    cmsWriteTag(profile, cmsSigBToA0Tag, toCMYK);
    cmsPipelineFree(toLab);
    cmsPipelineFree(toCMYK);
    return profile;
}

cmsHPROFILE MakeAdobeRGB() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    Describe(profile, "Vorlano RGB (Adobe RGB 1998 primaries)");
    return profile;
}

cmsHPROFILE MakeGrey() {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    Describe(profile, "Vorlano grey (gamma 2.2)");
    return profile;
}

cmsHPROFILE Named(cmsHPROFILE profile, const char* description) {
    Describe(profile, description);
    return profile;
}

std::vector<unsigned char> Bytes(cmsHPROFILE profile) {
    cmsSetProfileVersion(profile, kProfileVersion);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    std::string output, iccFolder;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "-o")
            output = argv[i + 1];
        else if (option == "--icc")
            iccFolder = argv[i + 1];
    }
    if (output.empty()) {
        std::fprintf(stderr, "usage: vorlano_iccgen -o <file.vrs> [--icc <folder>]\n");
        return 2;
    }
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    gRGBToLab = cmsCreateTransform(sRGB, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                   INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    gLabToRGB = cmsCreateTransform(lab, TYPE_Lab_DBL, sRGB, TYPE_RGB_DBL,
                                   INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    struct TBuiltIn {
        int id;
        std::vector<unsigned char> bytes;
    };
    std::vector<TBuiltIn> profiles;
    profiles.push_back({701, Bytes(Named(cmsCreate_sRGBProfile(), "sRGB"))});
    profiles.push_back({702, Bytes(MakeAdobeRGB())});
    profiles.push_back({703, Bytes(Named(cmsCreate_sRGBProfile(), "Vorlano default RGB (sRGB)"))});
    profiles.push_back({704, Bytes(Named(cmsCreateLab2Profile(nullptr), "Lab (D50)"))});
    profiles.push_back({705, Bytes(MakeGrey())});
    profiles.push_back({706, Bytes(MakeCMYK())});
    cmsDeleteTransform(gRGBToLab);
    cmsDeleteTransform(gLabToRGB);
    cmsCloseProfile(sRGB);
    cmsCloseProfile(lab);

    std::ofstream out(output);
    out << "# Made by vorlano_iccgen: the built-in ICC profiles. Do not edit.\n";
    for (const TBuiltIn& p : profiles) {
        out << "resource 'prof' " << p.id << '\n';
        for (size_t i = 0; i < p.bytes.size(); i += 32) {
            out << "  u8";
            for (size_t j = i; j < std::min(p.bytes.size(), i + 32); ++j)
                out << ' ' << unsigned(p.bytes[j]);
            out << '\n';
        }
        out << "end\n";
        if (!iccFolder.empty()) {
            std::ofstream icc(iccFolder + "/" + std::to_string(p.id) + ".icc", std::ios::binary);
            icc.write(reinterpret_cast<const char*>(p.bytes.data()),
                      std::streamsize(p.bytes.size()));
        }
    }
    return out ? 0 : 1;
}
