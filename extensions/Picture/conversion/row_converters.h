// The row converters: the stages of a conversion process that change the pixel format of rows
// without changing their number (unpacking and packing samples, the TIFF predictor, cropping,
// extra samples, channel order, CMYK to RGB, colour maps to RGB, grey and colourisation of
// one-channel images, colour matching). They are exported by name so that other modules chain
// them; each answers its record (or 0 to refuse) at attach and 0 otherwise unless noted.
//
// Records: CropHorizontal takes a TCropConvInfo, ExtractColorComponent a TComponentConvInfo,
// the Blowup and Crunch converters a TChannelConvInfo (a base record counts as one sample),
// Color8ToGray8 and ApplyGrayColorForSingle8 a TGrayTableConvInfo, ApplyRGBColorForSingle8 a
// TRGBTableConvInfo, ApplyCMYKColorForSingle8 a TCMYKTableConvInfo, ColorMatchBitmap a
// TColorMatchBitmapInfo; a converter given a record of the wrong kind refuses.
#pragma once

#include "extensions/Picture/conversion/conv_process.h"

#include <cstdint>

VL_PICT_EXPORT int32_t PadRows(int message, TBitmapConvProcInfo* info, TConvProcess* process);
// The PostScript chains use this to switch between grey values and ink amounts: 8-bit 0x30 becomes
// 0xCF, and a second pass restores it. Their colourising stages take ink amounts, so it runs
// before them unless the samples arrive inverted, and runs again after a grey result. The depth
// passed with it must be that of the rows at that point, 2, 4 or 8 there.
VL_PICT_EXPORT int32_t InvertBits(int message, TBitmapConvProcInfo* info, TConvProcess* process);
VL_PICT_EXPORT int32_t ClearUnused(int message, TBitmapConvProcInfo* info, TConvProcess* process);
VL_PICT_EXPORT int32_t RemoveExtraSamples(int message, TBitmapConvProcInfo* info,
                                          TConvProcess* process);
VL_PICT_EXPORT int32_t CropHorizontal(int message, TBitmapConvProcInfo* info,
                                      TConvProcess* process);
// For a process plate of CMYK rows the PostScript chain asks for component kSeparationPlateCyan -
// plate, so cyan (-1) gives 0 and black (-4) gives 3. The extracted channel holds ink amounts, so
// InvertBits has to follow before the rows count as grey.
VL_PICT_EXPORT int32_t ExtractColorComponent(int message, TBitmapConvProcInfo* info,
                                             TConvProcess* process);
// Belongs before ColorMatchBitmap: the matching record for PostScript names only the plain L*a*b*
// spaces, so rows still in an ICC encoding would be matched as something they are not.
VL_PICT_EXPORT int32_t FixLabBitmap(int message, TBitmapConvProcInfo* info, TConvProcess* process);
// The record brings the colour world, and with holdsWorld set the stage keeps that reference. Its
// destination is 32 bits for CMYK and 24 for RGB, so later stages must be chosen by the record's
// destinationSpace and not by the channel count of the source.
VL_PICT_EXPORT int32_t ColorMatchBitmap(int message, TBitmapConvProcInfo* info,
                                        TConvProcess* process);
// GDI keeps 24-bit pixels as blue, green, red, so the bytes 10, 20, 30 become 30, 20, 10.
VL_PICT_EXPORT int32_t DirectRGB8ToGDIDirectRGB8(int message, TBitmapConvProcInfo* info,
                                                 TConvProcess* process);
VL_PICT_EXPORT int32_t GDIDirectRGB8ToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                                 TConvProcess* process);
VL_PICT_EXPORT int32_t DirectRGB8ToDirectRGB32(int message, TBitmapConvProcInfo* info,
                                               TConvProcess* process);
VL_PICT_EXPORT int32_t DirectCMYK8ToDeviceDirectRGB8(int message, TBitmapConvProcInfo* info,
                                                     TConvProcess* process);
VL_PICT_EXPORT int32_t DirectCMYK4ToDeviceDirectRGB8(int message, TBitmapConvProcInfo* info,
                                                     TConvProcess* process);
VL_PICT_EXPORT int32_t DirectCMYK8ToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                               TConvProcess* process);
VL_PICT_EXPORT int32_t DirectCMYK4ToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                               TConvProcess* process);
// The PostScript chain inverts this stage's result before it declares the rows grey; without that
// step the print would come out as a negative.
VL_PICT_EXPORT int32_t DirectCMYK8ToGray8(int message, TBitmapConvProcInfo* info,
                                          TConvProcess* process);
VL_PICT_EXPORT int32_t DirectRGB8ToGray8(int message, TBitmapConvProcInfo* info,
                                         TConvProcess* process);
VL_PICT_EXPORT int32_t DirectRGBA8ToGrayA8(int message, TBitmapConvProcInfo* info,
                                           TConvProcess* process);
VL_PICT_EXPORT int32_t DeviceDirectRGB5ToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                                    TConvProcess* process);
VL_PICT_EXPORT int32_t DeviceDirectRGB8ToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                                    TConvProcess* process);
VL_PICT_EXPORT int32_t DirectRGB4ToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                              TConvProcess* process);
VL_PICT_EXPORT int32_t DirectRGB4ToDeviceDirectRGB5(int message, TBitmapConvProcInfo* info,
                                                    TConvProcess* process);
VL_PICT_EXPORT int32_t Color8ToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                          TConvProcess* process);
VL_PICT_EXPORT int32_t Color4ToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                          TConvProcess* process);
VL_PICT_EXPORT int32_t Color2ToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                          TConvProcess* process);
VL_PICT_EXPORT int32_t Color1ToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                          TConvProcess* process);
VL_PICT_EXPORT int32_t ColorA8ToDirectRGBA8(int message, TBitmapConvProcInfo* info,
                                            TConvProcess* process);
VL_PICT_EXPORT int32_t ClutIndexToDirectRGB8(int message, TBitmapConvProcInfo* info,
                                             TConvProcess* process);
VL_PICT_EXPORT int32_t Color8ToGray8(int message, TBitmapConvProcInfo* info, TConvProcess* process);
VL_PICT_EXPORT int32_t Single8ToBlackAlpha8(int message, TBitmapConvProcInfo* info,
                                            TConvProcess* process);
VL_PICT_EXPORT int32_t Single8ToGrayAlpha8(int message, TBitmapConvProcInfo* info,
                                           TConvProcess* process);
VL_PICT_EXPORT int32_t UnpremultiplyDirectRGBA8(int message, TBitmapConvProcInfo* info,
                                                TConvProcess* process);
// PostScript output widens 1-bit grey rows with this because GeneratePostScript writes one bit per
// pixel as a mask, which paints in a single colour. Ten pixels grow from 2 bytes to 3.
VL_PICT_EXPORT int32_t BlowupSingle1ToSingle2(int message, TBitmapConvProcInfo* info,
                                              TConvProcess* process);
VL_PICT_EXPORT int32_t BlowupSingle4ToSingle8(int message, TBitmapConvProcInfo* info,
                                              TConvProcess* process);
// The depth passed at attach tells it how the samples are packed. The PostScript grey chain sends
// it whatever is below 8 bits when a colour has to be applied, and 3-bit rows in any case.
VL_PICT_EXPORT int32_t BlowupSingleSmallToSingle8(int message, TBitmapConvProcInfo* info,
                                                  TConvProcess* process);
// Second half of the route for 3-bit grey, which the PostScript image operator does not accept:
// the rows go up to 8 bits and then down to 4. The destination pixel type must then say 4 bits,
// since SendToFocus throws when the packed row length differs from the announced one.
VL_PICT_EXPORT int32_t CrunchSingle8ToSingle4(int message, TBitmapConvProcInfo* info,
                                              TConvProcess* process);
VL_PICT_EXPORT int32_t CrunchSingle16ToSingle8(int message, TBitmapConvProcInfo* info,
                                               TConvProcess* process);
// Takes the real sample depth, such as 12, where the PostScript chain has more than 8 bits.
VL_PICT_EXPORT int32_t CrunchSingle8_16ToSingle8(int message, TBitmapConvProcInfo* info,
                                                 TConvProcess* process);
// The colourisation is set on the process before this stage is added, as a grey colour. It works
// on ink amounts, and the PostScript chain inverts its result back to grey.
VL_PICT_EXPORT int32_t ApplyGrayColorForSingle8(int message, TBitmapConvProcInfo* info,
                                                TConvProcess* process);
// Turns one ink amount per pixel into three bytes, so the PostScript chain sets the destination to
// 24-bit RGB afterwards and adds no further inversion.
VL_PICT_EXPORT int32_t ApplyRGBColorForSingle8(int message, TBitmapConvProcInfo* info,
                                               TConvProcess* process);
// Chosen for a CMYK colour even when that colour is black; the destination becomes 32 bits per
// pixel.
VL_PICT_EXPORT int32_t ApplyCMYKColorForSingle8(int message, TBitmapConvProcInfo* info,
                                                TConvProcess* process);
// The TIFF predictor stores each sample as its difference from the one to its left, so a running
// sum restores the row and wraps at the sample size: 250 followed by 10 gives 250, 4. It must come
// before stages that change sample values or drop pixels.
VL_PICT_EXPORT int32_t UndoHorDifferencingForSingle8(int message, TBitmapConvProcInfo* info,
                                                     TConvProcess* process);
// Sums run per channel: RGB 10, 20, 30 followed by 1, 2, 3 gives 11, 22, 33.
VL_PICT_EXPORT int32_t UndoHorDifferencingFor8BitsPerChannel(int message, TBitmapConvProcInfo* info,
                                                             TConvProcess* process);
// The sums carry between the two bytes of a sample, so they cannot be done byte by byte: 0x00FF
// plus 0x0001 is 0x0100.
VL_PICT_EXPORT int32_t UndoHorDifferencingFor16BitsPerChannel(int message,
                                                              TBitmapConvProcInfo* info,
                                                              TConvProcess* process);
VL_PICT_EXPORT int32_t UndoHorDifferencingFor4BitsPerChannel(int message, TBitmapConvProcInfo* info,
                                                             TConvProcess* process);
// Three 4-bit samples make 12 bits, so every second pixel starts in the middle of a byte; sums
// wrap at 16, as in 15 plus 2 giving 1.
VL_PICT_EXPORT int32_t UndoHorDifferencingForDirectRGB4(int message, TBitmapConvProcInfo* info,
                                                        TConvProcess* process);
VL_PICT_EXPORT int32_t UndoHorDifferencingForDirectCMYK4(int message, TBitmapConvProcInfo* info,
                                                         TConvProcess* process);
