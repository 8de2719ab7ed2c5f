// The floating objects of an exported text: a spreadsheet becomes an RTF table built from its
// cells (widths, borders, shading, texts), a picture whose own data RTF can hold (PICT, WMF, EMF,
// PNG, JPEG) a "\pict" group of that data in hexadecimal, streamed from the picture's reader.
#include "extensions/rtfio/rtf_export_writer.h"

#include "components/kernel/contents_token.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/rtfio/rtf_export.h"
#include "extensions/rtfio/rtf_tables.h"
#include "graphics/values/colour.h"
#include "graphics/values/fill_style.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Properties of a floating object: its frame (left, top, right, bottom in 16.16 points), the
// address of its component's container, its horizontal and vertical scale (16.16).
constexpr uint32_t kPropFloaterBounds = 0x7D0BA;
constexpr uint32_t kTypeFloaterBounds = 0x74840;
constexpr uint32_t kPropFloaterContainer = 0x14518AA;
constexpr uint32_t kPropFloaterScaleX = 0x7D20A;
constexpr uint32_t kPropFloaterScaleY = 0x7D21A;
// A line style's width in points.
constexpr uint32_t kPropLineWidth = 0x7D04A;
// A line without a width of its own is drawn 1/16 point wide.
constexpr Fixed kThinnestLine = 0x1000;
// Lines this many twips wide or wider are written as thick lines of half the width.
constexpr int32_t kThickLineTwips = 76;
// The colour index of white, which is never written as cell shading.
constexpr int32_t kWhiteIndex = 8;
// Hexadecimal picture data: bytes a line, and bytes read at a time.
constexpr int32_t kHexBytesPerLine = 100;
constexpr int32_t kHexBlockBytes = 40 * kHexBytesPerLine;
// The alignment of a cell style: its low 3 bits.
constexpr uint32_t kCellAlignMask = 0x7;
constexpr int32_t kPointsPerInch = 72;

// 16.16 points in twips, rounded.
int32_t TwipsOf(Fixed points) {
    return static_cast<int32_t>((static_cast<int64_t>(points) * 20 + 0x8000) >> 16);
}
double PointsOf(Fixed value) {
    return value / 65536.0;
}

// The frame of a floating object, when it gives one.
bool FrameOf(IVLTextAccessFloatingObjectAccess* object, TRect* frame) {
    TValue value;
    if (!object || object->GetProperty(kPropFloaterBounds, &value, nullptr, false) < 0 ||
        value.Type() != kTypeFloaterBounds || !value.payload ||
        value.size < static_cast<int16_t>(sizeof(TRect)))
        return false;
    std::memcpy(static_cast<void*>(frame), reinterpret_cast<const void*>(value.payload),
                sizeof *frame);
    return true;
}

// The component of a floating object: its container's address asked for the token of what it
// shows. `token` keeps the answer alive while the object is written.
CObject* ComponentOf(IVLTextAccessFloatingObjectAccess* object, TValue* token) {
    TValue addressValue;
    if (object->GetProperty(kPropFloaterContainer, &addressValue, nullptr, false) < 0)
        return nullptr;
    const TAddress* address = TAddress::FromValue(addressValue);
    if (!address) return nullptr;
    if (!ContentsTokenOf(*address, token) || !TToken::IsToken(token)) {
        // A component that answers no token for its contents (a spreadsheet) is written whole.
        CObject* component = address->Object();
        if (!component) return nullptr;
        TToken whole(component, nullptr);
        token->Set(&whole, true);
        if (!TToken::IsToken(token)) return nullptr;
    }
    return static_cast<const TToken*>(token)->Object();
}

// The RTF word of a picture format whose data a "\pict" group holds; null for other formats.
const char* PictureWordOf(uint32_t format) {
    switch (format) {
    case kPictTypePICT:
        return "\\macpict";
    case kPictTypeWMF:
        return "\\wmetafile";
    case kPictTypeEMF:
        return "\\emfblip";
    case kPictTypePNG:
        return "\\pngblip";
    case kPictTypeJPEG:
        return "\\jpegblip";
    default:
        return nullptr;
    }
}

// Frees the payload of the last record a cell walk filled.
struct TCellDataHolder {
    TExtendedDataParams data;
    ~TCellDataHolder() { SpExportFreeData(&data); }
};

} // namespace

// ---- hexadecimal data ----

void TRTFOut::HexData(TStream* data) {
    const int32_t length = data ? data->EoF() : 0;
    if (length <= 0) return;
    NewLine();
    data->SetPos(0);
    static const char kDigits[] = "0123456789abcdef";
    uint8_t block[kHexBlockBytes];
    // Two digits a byte and a line end after every line's bytes.
    char text[kHexBlockBytes * 2 + (kHexBlockBytes / kHexBytesPerLine) * 2];
    int32_t left = length;
    int32_t inLine = 0;
    while (left > 0) {
        const int32_t count = std::min(left, kHexBlockBytes);
        data->Read(count, block);
        size_t used = 0;
        for (int32_t i = 0; i < count; ++i) {
            text[used++] = kDigits[block[i] >> 4];
            text[used++] = kDigits[block[i] & 0xF];
            left -= 1;
            if (++inLine == kHexBytesPerLine) {
                inLine = 0;
                text[used++] = 13;
                text[used++] = 10;
            }
        }
        stream->Write(static_cast<int32_t>(used), text);
    }
}

// ---- dispatch ----

void CRTFExportNew::WriteFloatingObject(ISorvexTextRange* range) {
    TempRef<IVLTextAccessFloatingObjectAccess> frame;
    frame.Attach(static_cast<IVLTextAccessFloatingObjectAccess*>(
        range->AcquireInterface(IID_IVLTextAccessFloatingObjectAccess)));
    if (!frame) return;
    TValue token;
    CObject* object = ComponentOf(frame.Get(), &token);
    if (!object) return;
    // Only a paragraph end straight after a table is the table's own: anything written between
    // them keeps the paragraph end that follows it.
    tableEndsParagraph = false;
    if (object->IsA(kCSpContentsClassTag)) {
        // The table stands between the paragraph before it and the one after it, which goes on
        // with the run's properties.
        out.String("}");
        currentUC = 0;
        if (!afterParagraph) out.String("\\par");
        out.CloseGroupLine();
        WriteTable(object, frame.Get());
        out.String("{");
        BeginParagraph();
        out.String("{");
        BeginRun();
        tableEndsParagraph = true;
    } else if (object->IsA(kCPictContentsClassTag)) {
        auto* picture = static_cast<CPictContents*>(object);
        const uint32_t format = picture->PictType();
        if (PictureWordOf(format)) WritePicture(picture, format, frame.Get());
    }
    afterParagraph = false;
}

// ---- tables ----

void CRTFExportNew::WriteTable(CObject* component, IVLTextAccessFloatingObjectAccess* frame) {
    int64_t maxWidth = INT64_MAX, maxHeight = INT64_MAX;
    TRect bounds;
    if (FrameOf(frame, &bounds)) {
        maxWidth = TwipsOf(bounds.right - bounds.left);
        maxHeight = TwipsOf(bounds.bottom - bounds.top);
    }
    out.String("{\\pard\\plain");
    if (textStyles)
        if (CStyle* defaults = textStyles->DefaultSheet(kCParaStyleClassTag)) {
            WriteStyleFormats(defaults);
            out.NewLine();
        }
    out.String("\\intbl");
    WriteTableRows(component, maxWidth, maxHeight, 1);
    out.CloseGroupLine();
    afterParagraph = true;
}

void CRTFExportNew::WriteTableRows(CObject* component, int64_t maxWidth, int64_t maxHeight,
                                   int32_t depth) {
    // The used cells of the sheet's first plane, at least two columns and rows.
    TSpExportSource source;
    const TToken whole(component, nullptr);
    source.TakeToken(&whole, kStatusRTFExportNotHandled);
    CSpContents* sheet = source.sheet;
    T3DRange range = source.range;
    range.colEnd = std::max<int16_t>(range.colEnd, 2);
    range.rowEnd = std::max<int16_t>(range.rowEnd, 2);
    // Columns and rows as far as the frame shows them.
    std::vector<int32_t> boundaries;
    int64_t sum = 0;
    for (int16_t c = range.colStart; c < range.colEnd; ++c) {
        if (!boundaries.empty() && sum >= maxWidth) break;
        sum += TwipsOf(SpExportLineSize(sheet, c, false));
        boundaries.push_back(static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX)));
    }
    range.colEnd = static_cast<int16_t>(range.colStart + static_cast<int16_t>(boundaries.size()));
    int16_t rows = 0;
    sum = 0;
    for (int16_t r = range.rowStart; r < range.rowEnd; ++r) {
        if (rows > 0 && sum >= maxHeight) break;
        sum += TwipsOf(SpExportLineSize(sheet, r, true));
        ++rows;
    }
    range.rowEnd = static_cast<int16_t>(range.rowStart + rows);

    // A table nested in a cell has its rows' definitions after their cells, in a group that
    // readers without nested tables skip, and its cells end with their own word.
    const bool nested = depth > 1;
    const char* const cellEnd = nested ? "\\nestcell" : "\\cell";
    // Each cell of the row with its borders and shading, and its right edge.
    std::vector<std::pair<TSpAllBorders, TBackgroundData>> edges;
    const auto writeRowDefinition = [&] {
        out.String("\\trowd\\trgaph0\\trql");
        for (size_t l = 0; l < boundaries.size(); ++l) {
            WriteCellBorders(edges[l].first, edges[l].second);
            out.String("\\cellx");
            out.Number(boundaries[l]);
        }
    };
    const auto endRow = [&] {
        if (nested) {
            out.String("{\\*\\nesttableprops");
            writeRowDefinition();
            out.String("\\nestrow}{\\nonesttables\\par}");
        } else {
            out.String("\\row}");
        }
        out.NewLine();
    };

    const uint16_t encoding = kEncodingWinLatin1;
    TSpAllIterator walk(sheet, range);
    TCellStyle style;
    TBackgroundData background;
    TSpAllBorders borders;
    TCellDataHolder cell;
    int32_t valueIndex = 0;
    int row = 0, first = 0, end = 0;
    int currentRow = 0;
    int currentColumn = range.colStart;
    while (
        walk.PlusPlus(&style, &background, &borders, &cell.data, &valueIndex, &row, &first, &end)) {
        if (row < range.rowStart || row >= range.rowEnd) continue;
        first = std::max<int>(first, range.colStart);
        end = std::min<int>(end, range.colEnd);
        if (row != currentRow) {
            if (currentRow != 0) endRow();
            currentRow = row;
            currentColumn = range.colStart;
            T3DRange line = range;
            line.rowStart = static_cast<int16_t>(row);
            line.rowEnd = static_cast<int16_t>(row + 1);
            edges.assign(boundaries.size(), {});
            TSpAllIterator edgeWalk(sheet, line);
            TCellDataHolder ignored;
            TSpAllBorders lineBorders;
            TBackgroundData lineBackground;
            int32_t ignoredIndex = 0;
            int edgeRow = 0, edgeFirst = 0, edgeEnd = 0;
            while (edgeWalk.PlusPlus(nullptr, &lineBackground, &lineBorders, &ignored.data,
                                     &ignoredIndex, &edgeRow, &edgeFirst, &edgeEnd)) {
                if (edgeRow != row) continue;
                for (int c = std::max<int>(edgeFirst, range.colStart);
                     c < std::min<int>(edgeEnd, range.colEnd); ++c)
                    edges[static_cast<size_t>(c - range.colStart)] = {lineBorders, lineBackground};
            }
            if (nested) {
                out.String("\\pard\\intbl\\itap");
                out.Number(depth);
                out.String(" ");
            } else {
                out.String("{");
                writeRowDefinition();
            }
        }
        for (; currentColumn < first; ++currentColumn)
            out.String(cellEnd);
        for (; currentColumn < end; ++currentColumn) {
            // A nested table's cells lie inside the outer cell's group and start from the
            // plain format rather than that cell's.
            out.String(nested ? "{\\plain" : "{");
            if (valueIndex != 0) {
                bool formatted = nested;
                TRTFCharFormat cellFormat;
                if (style.charStyle != 0)
                    if (CStyle* chars = StyleOf(style.charStyle, kCCharStyleClassTag)) {
                        cellFormat.Collect(chars, StyleNumberOf(chars), fontList, colorList,
                                           &languages, textStyles);
                        formatted = cellFormat.Write(out, nullptr);
                    }
                const uint16_t kind = cell.data.Kind();
                const bool number = kind >= kCellKindError && kind <= kCellKindTime;
                switch (style.flags & kCellAlignMask) {
                case 0:
                    out.String(number ? "\\qr " : formatted ? " " : "");
                    break;
                case 2:
                    out.String("\\qc ");
                    break;
                case 3:
                case 4:
                    out.String("\\qr ");
                    break;
                case 5:
                case 6:
                    out.String("\\qj ");
                    break;
                default:
                    if (formatted) out.String(" ");
                    break;
                }
                std::vector<IRichTextServer::TRun> runs;
                std::u16string text;
                if (number) {
                    const T3DCoords at(static_cast<int16_t>(currentColumn),
                                       static_cast<int16_t>(row), range.planeStart);
                    text = SpExportText(sheet, cell.data, &at);
                } else if (kind >= kCellKindText && kind <= kCellKindSmallText2) {
                    runs = SpExportTextRuns(sheet, cell.data);
                    // The part's own end is no character of the cell.
                    while (!runs.empty()) {
                        std::u16string& last = runs.back().text;
                        while (!last.empty() && last.back() == kSpecialReturn)
                            last.pop_back();
                        if (!last.empty()) break;
                        runs.pop_back();
                    }
                    if (runs.size() < 2) text = SpExportText(sheet, cell.data, nullptr);
                } else if (kind == kCellKindTenant) {
                    WriteCellComponent(SpExportCellComponent(sheet, valueIndex), depth);
                }
                // A rich text of several formats: each run in a group of its own format, as
                // it differs from the cell's.
                if (runs.size() > 1) {
                    for (const IRichTextServer::TRun& run : runs) {
                        out.String("{");
                        TRTFCharFormat format;
                        if (CStyle* chars = StyleOf(run.style, kCCharStyleClassTag))
                            format.Collect(chars, StyleNumberOf(chars), fontList, colorList,
                                           &languages, textStyles);
                        if (format.Write(out, &cellFormat)) out.String(" ");
                        for (const char16_t unit : run.text)
                            WriteCharacter(unit, encoding);
                        out.String("}");
                        currentUC = 0;
                    }
                }
                for (const char16_t unit : text)
                    WriteCharacter(unit, encoding);
            }
            out.String(cellEnd);
            out.String("}");
            currentUC = 0;
        }
    }
    if (currentRow != 0) endRow();
}

void CRTFExportNew::WriteCellComponent(CObject* component, int32_t depth) {
    if (!component) return;
    if (component->IsA(kCPictContentsClassTag)) {
        auto* picture = static_cast<CPictContents*>(component);
        const uint32_t format = picture->PictType();
        if (PictureWordOf(format)) WritePicture(picture, format, nullptr);
    } else if (component->IsA(kCSpContentsClassTag) && depth < kRtfMostTableDepth) {
        // The sheet is a table nested in the cell (as deep as the import reads them); the
        // cell's own end follows at its depth.
        WriteTableRows(component, INT64_MAX, INT64_MAX, depth + 1);
        out.String("\\pard\\intbl\\itap");
        out.Number(depth);
        out.String(" ");
    }
}

void CRTFExportNew::WriteCellBorders(const TSpAllBorders& borders,
                                     const TBackgroundRecord& background) {
    const std::pair<const char*, int16_t> sides[] = {{"\\clbrdrt", borders.top.style},
                                                     {"\\clbrdrb", borders.bottom.style},
                                                     {"\\clbrdrl", borders.left.style},
                                                     {"\\clbrdrr", borders.right.style}};
    for (const auto& [word, index] : sides) {
        if (index == 0) continue;
        out.String(word);
        WriteBorderLine(index);
    }
    CDrawStyleList* drawStyles = document ? document->DrawStyleList() : nullptr;
    if (background.fill <= 0 || !drawStyles) return;
    try {
        const int32_t color = ColorIndexOf(drawStyles->FillStyleAt(background.fill));
        if (color != 0 && color != kWhiteIndex) {
            out.String("\\clcbpat");
            out.Number(color);
            out.String(" ");
        }
    } catch (CException* e) {
        e->Release(); // a shading whose colour cannot be read is left out
    }
}

void CRTFExportNew::WriteBorderLine(int16_t lineStyleIndex) {
    CDrawStyleList* drawStyles = document ? document->DrawStyleList() : nullptr;
    CLineStyle* line =
        drawStyles && lineStyleIndex > 0 ? drawStyles->LineStyleAt(lineStyleIndex) : nullptr;
    if (!line) return;
    TValue width;
    if (line->GetStyleProp(kPropLineWidth, &width, false) < 0) return;
    Fixed points = width.Type() == kTypeEnumeration ? 0 : width.GetFixed();
    if (points <= 0) points = kThinnestLine;
    const int32_t twips = TwipsOf(points);
    if (twips < 1) {
        out.String("\\brdrhair");
    } else if (twips < kThickLineTwips) {
        out.String("\\brdrs\\brdrw");
        out.Number(twips);
    } else {
        out.String("\\brdrth\\brdrw");
        out.Number(twips / 2);
    }
    int32_t color = 0;
    try {
        // A line paints with its fill style, which holds its colour.
        CStyle* paint = line;
        if (const int16_t fill = line->FillIndex(); fill > 0)
            if (CStyle* style = drawStyles->FillStyleAt(fill)) paint = style;
        color = ColorIndexOf(paint);
    } catch (CException* e) {
        e->Release(); // the line keeps the automatic colour
    }
    if (color != 0) {
        out.String("\\brdrcf");
        out.Number(color);
    }
}

int32_t CRTFExportNew::ColorIndexOf(CStyle* drawStyle) {
    TRTFColorEntry entry;
    if (!drawStyle || !RTFDrawStyleColorOf(drawStyle, &entry)) return 0;
    const auto found = std::find(colorList.begin(), colorList.end(), entry);
    return found == colorList.end() ? 0 : static_cast<int32_t>(found - colorList.begin()) + 1;
}

// ---- pictures ----

void CRTFExportNew::WritePicture(CPictContents* picture, uint32_t formatTag,
                                 IVLTextAccessFloatingObjectAccess* frame) {
    bool open = false;
    try {
        TTempPictReader reader(picture->AcquireOrgReader(1));
        if (!reader.Get()) return;
        out.NewLine();
        out.String("{\\pict");
        open = true;
        out.String(PictureWordOf(formatTag));
        // The picture's size in points and its resolution (dots per inch), 16.16 each.
        double w = 0, h = 0, rx = 0, ry = 0;
        if (formatTag == kPictTypePICT || formatTag == kPictTypePNG || formatTag == kPictTypeJPEG) {
            TPoint size, resolution;
            picture->GetPictureSize(false, &size);
            picture->GetPictureResolution(&resolution);
            w = PointsOf(size.x);
            h = PointsOf(size.y);
            rx = PointsOf(resolution.x);
            ry = PointsOf(resolution.y);
            if (w > 0 && h > 0 && rx > 0 && ry > 0) {
                out.String("\\picw");
                out.Number(static_cast<int32_t>(std::lround(w * rx / kPointsPerInch)));
                out.String("\\pich");
                out.Number(static_cast<int32_t>(std::lround(h * ry / kPointsPerInch)));
            }
        }
        TRect bounds;
        const bool framed = FrameOf(frame, &bounds);
        if (framed) {
            out.String("\\picwgoal");
            out.Number(TwipsOf(bounds.right - bounds.left));
            out.String("\\pichgoal");
            out.Number(TwipsOf(bounds.bottom - bounds.top));
        }
        // The goal size is the frame, which readers scale by the percentages: a framed picture
        // is shown at 100 percent of it, whatever its resolution. Without a frame the object's
        // own scales stand, relative to its size at 72 dots per inch.
        if (!framed && frame) {
            double x = 0, y = 0;
            TValue scale;
            if (frame->GetProperty(kPropFloaterScaleX, &scale, nullptr, false) >= 0)
                x = PointsOf(scale.GetFixed());
            if (frame->GetProperty(kPropFloaterScaleY, &scale, nullptr, false) >= 0)
                y = PointsOf(scale.GetFixed());
            if (rx > 0 && ry > 0) {
                x = x * kPointsPerInch / rx;
                y = y * kPointsPerInch / ry;
            }
            if (x >= 1.0 && y >= 1.0) {
                out.String("\\picscalex");
                out.Number(static_cast<int32_t>(std::lround(x)));
                out.String("\\picscaley");
                out.Number(static_cast<int32_t>(std::lround(y)));
            }
        }
        TTempPRStream data(reader.Get());
        out.HexData(data.Stream());
        out.CloseGroupLine();
    } catch (CException* e) {
        e->Release(); // the picture is left out; the text goes on
        // A group already begun is closed, so that the file stays whole.
        if (open) out.CloseGroupLine();
    }
}
