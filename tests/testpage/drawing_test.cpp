// The test page's drawing, recorded in an enhanced metafile and read back
// record by record: every text with its position, alignment and font, both
// pictures with their source and target rectangles, the marks and the bar,
// at several printer resolutions; and that the drawing leaves nothing behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "wizard/TestPage.h"

namespace {

// One text of the page, used on both sides of the comparison: kPages lists the expected ones and
// Collect builds the recorded ones. In a recorded item x and y are the reference point that align
// interprets, so a centred text has its middle at x. The height is the font's lfHeight, not a
// measured size.
struct TextItem {
    std::wstring text;
    int x, y;
    UINT align;
    std::wstring face;
    int height;
};

// The bitmap size stays 0 x 0 when a record carries no usable bitmap header, which matches no
// expected picture.
struct PictureItem {
    int x, y, width, height;        // on the page
    int sourceWidth, sourceHeight;  // the part of the picture that is stretched
    int bitmapWidth, bitmapHeight;  // the whole picture
};

struct BoxItem {
    int left, top, right, bottom;
};

// Receives what Collect reads. Metafile records name fonts and brushes only by index and never
// repeat the selected ones, so the lower fields replay the context's state and let each text and
// box be stored with what was in force when it was drawn.
struct Recording {
    std::vector<TextItem> texts;
    std::vector<PictureItem> pictures;
    std::vector<BoxItem> boxes;
    // Keeps a copy of each font created, even after its deletion, while the map of fonts holds
    // just the ones that still exist.
    std::vector<LOGFONTW> fontsMade;
    std::vector<LOGBRUSH> boxBrushes;  // the brush each box was filled with
    DWORD pictureRops = 0;             // raster operations of the pictures, or-ed
    // Objects the drawing made and did not delete, by handle-table index.
    std::set<DWORD> live;
    // State while reading.
    std::map<DWORD, LOGFONTW> fonts;
    std::map<DWORD, LOGBRUSH> brushes;
    // Index 0 stands for "no object the drawing made": the metafile's handle table reserves that
    // entry for the metafile itself, so a created font or brush cannot have it.
    DWORD font = 0, brush = 0;
    UINT align = TA_LEFT | TA_TOP;
};

// Called by EnumEnhMetaFile once for each record, in drawing order, with the Recording passed
// through data. It only reads records and plays none, so it needs no device context.
int CALLBACK Collect(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    Recording& r = *reinterpret_cast<Recording*>(data);
    const BYTE* base = reinterpret_cast<const BYTE*>(record);
    switch (record->iType) {
    case EMR_EXTCREATEFONTINDIRECTW: {
        auto* f = reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record);
        r.fonts[f->ihFont] = f->elfw.elfLogFont;
        r.fontsMade.push_back(f->elfw.elfLogFont);
        r.live.insert(f->ihFont);
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        auto* b = reinterpret_cast<const EMRCREATEBRUSHINDIRECT*>(record);
        // Copied field by field because the record holds a LOGBRUSH32, whose hatch member differs
        // in size from LOGBRUSH's on 64-bit builds. The hatch is dropped as 0.
        r.brushes[b->ihBrush] = {b->lb.lbStyle, b->lb.lbColor, 0};
        r.live.insert(b->ihBrush);
        break;
    }
    case EMR_SELECTOBJECT: {
        DWORD index = reinterpret_cast<const EMRSELECTOBJECT*>(record)->ihObject;
        // Stock objects are not in the handle table: the record carries the stock number with the
        // high bit set, so SYSTEM_FONT (13) arrives as 0x8000000D.
        if (index & ENHMETA_STOCK_OBJECT) {
            int stock = static_cast<int>(index & ~ENHMETA_STOCK_OBJECT);
            // DEFAULT_PALETTE (15) lies inside the range of stock fonts, 10 to 17, and must not
            // count as a font selection.
            if (stock >= OEM_FIXED_FONT && stock <= DEFAULT_GUI_FONT && stock != DEFAULT_PALETTE) r.font = 0;
            // Which stock brush it was is not kept, so a box filled with one, even BLACK_BRUSH, is
            // recorded as BS_NULL and fails the solid brush check.
            if (stock >= WHITE_BRUSH && stock <= NULL_BRUSH) r.brush = 0;
        } else if (r.fonts.count(index)) {
            r.font = index;
        } else if (r.brushes.count(index)) {
            r.brush = index;
        }
        break;
    }
    // The index must leave the maps too, since a later object may be given the same index and
    // could otherwise be taken for the old kind.
    case EMR_DELETEOBJECT: {
        DWORD index = reinterpret_cast<const EMRDELETEOBJECT*>(record)->ihObject;
        r.live.erase(index);
        r.fonts.erase(index);
        r.brushes.erase(index);
        break;
    }
    case EMR_SETTEXTALIGN: r.align = reinterpret_cast<const EMRSETTEXTALIGN*>(record)->iMode; break;
    case EMR_EXTTEXTOUTW: {
        auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
        // offString counts bytes from the start of the record, hence base, and the length comes
        // from nChars because the string need not end in a null.
        TextItem item{std::wstring(reinterpret_cast<const wchar_t*>(base + t->emrtext.offString), t->emrtext.nChars),
                      t->emrtext.ptlReference.x,
                      t->emrtext.ptlReference.y,
                      r.align,
                      L"",
                      0};
        if (r.fonts.count(r.font)) {
            item.face = r.fonts[r.font].lfFaceName;
            item.height = r.fonts[r.font].lfHeight;
        }
        r.texts.push_back(item);
        break;
    }
    case EMR_STRETCHBLT: {
        auto* b = reinterpret_cast<const EMRSTRETCHBLT*>(record);
        PictureItem item{b->xDest, b->yDest, b->cxDest, b->cyDest, b->cxSrc, b->cySrc, 0, 0};
        // An offset of 0 means the record has no source bitmap. The size is checked before the
        // header is read.
        if (b->offBmiSrc && b->cbBmiSrc >= sizeof(BITMAPINFOHEADER)) {
            auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(base + b->offBmiSrc);
            item.bitmapWidth = header->biWidth;
            // A negative biHeight marks a top-down bitmap; only its size matters here.
            item.bitmapHeight = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        }
        r.pictures.push_back(item);
        // One or-ed value is enough: a picture drawn with a bit outside SRCCOPY makes the final
        // comparison fail.
        r.pictureRops |= b->dwRop;
        break;
    }
    case EMR_RECTANGLE: {
        // The record keeps the box with its right and bottom edges inside.
        const RECTL& box = reinterpret_cast<const EMRRECTANGLE*>(record)->rclBox;
        // Adding 1 gives back the exclusive edges used in kPages: a recorded right edge of 3899
        // becomes 3900.
        r.boxes.push_back({box.left, box.top, box.right + 1, box.bottom + 1});
        r.boxBrushes.push_back(r.brushes.count(r.brush) ? r.brushes[r.brush] : LOGBRUSH{BS_NULL, 0, 0});
        break;
    }
    default: break;
    }
    // A nonzero result keeps the enumeration going; 0 would end it at this record.
    return 1;
}

// SYSTEMTIME puts the weekday third, before the day: the 2 is Tuesday and the 5 is the day of the
// month.
const SYSTEMTIME kPrintTime = {2024, 3, 2, 5, 9, 7, 2, 0};  // 5 March 2024, 09:07:02

CPrinterInfo Printer() {
    CPrinterInfo printer;
    printer.m_strPrinterName = L"KT204 시험 프린터";
    printer.m_strDriverName = L"Varnelo LP-1200 Series";
    printer.m_strPortName = L"LPT1:";
    return printer;
}

// What one drawing leaves in a metafile, and whether the context was left as
// it was found (its font, brush and text alignment).
struct Drawn {
    Recording recording;
    bool contextRestored = false;
};

// Draws into a metafile in memory, then reads it back. If the metafile cannot be made or closed,
// the recording stays empty and contextRestored may stay false, so the callers' count checks fail.
Drawn DrawAt(int dpiX, int dpiY) {
    Drawn drawn;
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    if (!dc) return drawn;
    HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT), brush = GetCurrentObject(dc, OBJ_BRUSH);
    // Deliberately not the default alignment, so a drawing that merely sets TA_LEFT | TA_TOP at
    // its end is not mistaken for one that restores what it found.
    SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
    DrawTestPage(dc, dpiX, dpiY, Printer(), kPrintTime);
    // Must be read before CloseEnhMetaFile, after which the context no longer exists.
    drawn.contextRestored = GetCurrentObject(dc, OBJ_FONT) == font && GetCurrentObject(dc, OBJ_BRUSH) == brush &&
                            GetTextAlign(dc) == (TA_BASELINE | TA_RIGHT);
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    if (!metafile) return drawn;
    EnumEnhMetaFile(nullptr, metafile, Collect, &drawn.recording, nullptr);
    DeleteEnhMetaFile(metafile);
    return drawn;
}

const wchar_t kTitleFace[] = L"HY견고딕";
const wchar_t kTextFace[] = L"굴림";
const wchar_t kTimeLine[] = L"출력한 시간 : 2024년 03월 05일 09:07:02";
const wchar_t kPrinterLine[] = L"프린터 이름 : KT204 시험 프린터";
const wchar_t kDriverLine[] = L"프린터 드라이버 이름 : Varnelo LP-1200 Series";
const wchar_t kThanks[] = L"퀸다 프린터를 이용해 주셔서 감사합니다.";
constexpr UINT kLeft = TA_LEFT | TA_TOP, kCentre = TA_CENTER | TA_TOP;

// Expected items are compared by index, so each list stands in drawing order.
struct PageCase {
    const char* name;
    int dpiX, dpiY;
    // The line step is scaled once and then added: at 300 dpi 165 becomes 82, so the third
    // information line is at 1720 + 2 x 82 = 1884, not 3770 / 2 = 1885. The thanks text stands 665
    // units below that line, scaled vertically: 1884 + 332 = 2216.
    std::vector<TextItem> texts;
    // The stretched source is one dot smaller than the bitmap each way, 146 x 53 of 147 x 54. Only
    // the target scales: 371 at 300 dpi is 185.5, truncated to 185.
    std::vector<PictureItem> pictures;  // logo, then the product's picture
    // Marks and bar move with the information lines. At 300 x 600 dpi the last line is at 3604, so
    // the bar begins 500 below it, at 4104.
    std::vector<BoxItem> boxes;         // three line marks, then the bar
};

// Positions in 1/600 inch become value x dpi / 600, truncated; the step
// between the information lines and the font heights follow the horizontal
// resolution.
const PageCase kPages[] = {
    {"600 dpi: positions as laid out",
     600,
     600,
     {{L"퀸다프린터204", 2100, 600, kLeft, kTitleFace, 180},
      {L"프린터 테스트 페이지", 2100, 850, kLeft, kTitleFace, 180},
      {L"프린터 정보", 1000, 3200, kLeft, kTitleFace, 140},
      {kTimeLine, 1100, 3440, kLeft, kTextFace, 100},
      {kPrinterLine, 1100, 3605, kLeft, kTextFace, 100},
      {kDriverLine, 1100, 3770, kLeft, kTextFace, 100},
      {kThanks, 2300, 4435, kCentre, kTextFace, 100}},
     {{800, 600, 1022, 371, 146, 53, 147, 54}, {1150, 1550, 2330, 1235, 466, 247, 467, 248}},
     {{1010, 3450, 1070, 3520}, {1010, 3615, 1070, 3685}, {1010, 3780, 1070, 3850}, {800, 4270, 3900, 4300}}},
    {"300 dpi: every position and size halves, truncated",
     300,
     300,
     {{L"퀸다프린터204", 1050, 300, kLeft, kTitleFace, 90},
      {L"프린터 테스트 페이지", 1050, 425, kLeft, kTitleFace, 90},
      {L"프린터 정보", 500, 1600, kLeft, kTitleFace, 70},
      {kTimeLine, 550, 1720, kLeft, kTextFace, 50},
      {kPrinterLine, 550, 1802, kLeft, kTextFace, 50},
      {kDriverLine, 550, 1884, kLeft, kTextFace, 50},
      {kThanks, 1150, 2216, kCentre, kTextFace, 50}},
     {{400, 300, 511, 185, 146, 53, 147, 54}, {575, 775, 1165, 617, 466, 247, 467, 248}},
     {{505, 1725, 535, 1760}, {505, 1807, 535, 1842}, {505, 1889, 535, 1924}, {400, 2134, 1950, 2149}}},
    {"300 x 600 dpi: horizontal values, font heights and the line step at 300",
     300,
     600,
     {{L"퀸다프린터204", 1050, 600, kLeft, kTitleFace, 90},
      {L"프린터 테스트 페이지", 1050, 850, kLeft, kTitleFace, 90},
      {L"프린터 정보", 500, 3200, kLeft, kTitleFace, 70},
      {kTimeLine, 550, 3440, kLeft, kTextFace, 50},
      {kPrinterLine, 550, 3522, kLeft, kTextFace, 50},
      {kDriverLine, 550, 3604, kLeft, kTextFace, 50},
      {kThanks, 1150, 4269, kCentre, kTextFace, 50}},
     {{400, 600, 511, 371, 146, 53, 147, 54}, {575, 1550, 1165, 1235, 466, 247, 467, 248}},
     {{505, 3450, 535, 3520}, {505, 3532, 535, 3602}, {505, 3614, 535, 3684}, {400, 4104, 1950, 4134}}},
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the
// bytes of the struct.
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class TestPageDrawing : public testing::TestWithParam<PageCase> {};

}  // namespace

TEST_P(TestPageDrawing, DrawsEveryItemWhereTheLayoutPutsIt) {
    const PageCase& c = GetParam();
    Drawn drawn = DrawAt(c.dpiX, c.dpiY);
    const Recording& r = drawn.recording;

    // The counts are asserted, not just expected, because the loop indexes both lists.
    ASSERT_EQ(c.texts.size(), r.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "text " << i);
        EXPECT_EQ(c.texts[i].text, r.texts[i].text);
        EXPECT_EQ(c.texts[i].x, r.texts[i].x);
        EXPECT_EQ(c.texts[i].y, r.texts[i].y);
        EXPECT_EQ(c.texts[i].align, r.texts[i].align);
        EXPECT_EQ(c.texts[i].face, r.texts[i].face);
        EXPECT_EQ(c.texts[i].height, r.texts[i].height);
    }

    ASSERT_EQ(c.pictures.size(), r.pictures.size());
    for (size_t i = 0; i < c.pictures.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "picture " << i);
        const PictureItem &want = c.pictures[i], &got = r.pictures[i];
        EXPECT_EQ(want.x, got.x);
        EXPECT_EQ(want.y, got.y);
        EXPECT_EQ(want.width, got.width);
        EXPECT_EQ(want.height, got.height);
        EXPECT_EQ(want.sourceWidth, got.sourceWidth);
        EXPECT_EQ(want.sourceHeight, got.sourceHeight);
        EXPECT_EQ(want.bitmapWidth, got.bitmapWidth);
        EXPECT_EQ(want.bitmapHeight, got.bitmapHeight);
    }
    EXPECT_EQ(static_cast<DWORD>(SRCCOPY), r.pictureRops);

    // Covers boxBrushes as well, since Collect adds to both lists together.
    ASSERT_EQ(c.boxes.size(), r.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "box " << i);
        EXPECT_EQ(c.boxes[i].left, r.boxes[i].left);
        EXPECT_EQ(c.boxes[i].top, r.boxes[i].top);
        EXPECT_EQ(c.boxes[i].right, r.boxes[i].right);
        EXPECT_EQ(c.boxes[i].bottom, r.boxes[i].bottom);
        EXPECT_EQ(static_cast<UINT>(BS_SOLID), r.boxBrushes[i].lbStyle);
        EXPECT_EQ(RGB(0, 0, 0), r.boxBrushes[i].lbColor);
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, TestPageDrawing, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<PageCase>& info) {
                             // Test names allow only letters, digits and underscores, so the
                             // descriptive name of the case cannot serve. This gives, for example,
                             // dpi300x600.
                             return "dpi" + std::to_string(info.param.dpiX) + "x" + std::to_string(info.param.dpiY);
                         });

TEST(TestPageFonts, EveryFontIsTheSameKindOfKoreanStrokeFont) {
    Recording r = DrawAt(600, 600).recording;
    // One font for each height in the layout: 180, 140 and 100 at 600 dpi.
    ASSERT_EQ(3u, r.fontsMade.size());
    for (const LOGFONTW& font : r.fontsMade) {
        SCOPED_TRACE(testing::Message() << "font height " << font.lfHeight);
        EXPECT_EQ(0, font.lfWidth);
        EXPECT_EQ(0, font.lfEscapement);
        EXPECT_EQ(FW_NORMAL, font.lfWeight);
        // The three are unsigned bytes, so their sum is 0 only when each one is 0.
        EXPECT_EQ(0, font.lfItalic + font.lfUnderline + font.lfStrikeOut);
        EXPECT_EQ(HANGEUL_CHARSET, font.lfCharSet);
        EXPECT_EQ(OUT_STROKE_PRECIS, font.lfOutPrecision);
        EXPECT_EQ(CLIP_STROKE_PRECIS, font.lfClipPrecision);
        EXPECT_EQ(DRAFT_QUALITY, font.lfQuality);
        EXPECT_EQ(VARIABLE_PITCH | FF_ROMAN, font.lfPitchAndFamily);
    }
}

// Printing happens on a device context the program keeps no further use
// for, but the drawing still gives back what it made: every font and the
// brush are deleted, and the context's own objects and alignment are back.
TEST(TestPageResources, TheDrawingDeletesWhatItMadeAndRestoresTheContext) {
    Drawn drawn = DrawAt(600, 600);
    // Without this count an empty recording would pass the next check, as nothing made also means
    // nothing left.
    ASSERT_EQ(3u, drawn.recording.fontsMade.size());
    EXPECT_TRUE(drawn.recording.live.empty()) << drawn.recording.live.size() << " objects left undeleted";
    EXPECT_TRUE(drawn.contextRestored);
}

// The decimal factor is slightly above 1/600, so exact multiples do not fall below their whole
// number. At the largest case, 5000 at 2400 dpi, the excess is about 0.0004, less than the 1/600
// needed to reach the next one, so truncation agrees with integer division.
TEST(TestPageScaling, IntegerScalingMatchesTheDecimalFactor) {
    // The layout's factor is dpi x 0.0016666667 (1/600 in eight decimals).
    for (int dpi : {72, 96, 150, 200, 203, 240, 300, 360, 400, 600, 720, 1200, 2400})
        for (int value = 0; value <= 5000; ++value)
            ASSERT_EQ(static_cast<int>(value * (dpi * 0.0016666667)), TestPageUnits(value, dpi))
                << value << " at " << dpi << " dpi";
}

// Besides the ordinary codes, the cases fix the edges: %x gives month/day/two-digit year, so %y/%x
// yields 09/12/31/09; %% becomes one percent sign; an unknown code such as %q and a lone % at the
// end stay as written; an empty pattern gives an empty text.
TEST(TestPageTime, FormatsThePatternsCodes) {
    struct Case {
        const wchar_t* pattern;
        SYSTEMTIME time;
        const wchar_t* expected;
    } cases[] = {
        {L"%Y년 %m월 %d일 %X", {2024, 3, 2, 5, 9, 7, 2, 0}, L"2024년 03월 05일 09:07:02"},
        {L"%Y년 %m월 %d일 %X", {2009, 12, 4, 31, 23, 59, 58, 0}, L"2009년 12월 31일 23:59:58"},
        {L"%y/%x %H-%M-%S", {2009, 12, 4, 31, 0, 0, 0, 0}, L"09/12/31/09 00-00-00"},
        {L"100%% %q %", {2024, 1, 1, 1, 0, 0, 0, 0}, L"100% %q %"},
        {L"", {2024, 1, 1, 1, 0, 0, 0, 0}, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, FormatPrintTime(c.pattern, c.time)) << c.pattern;
}
