/*
 * Draws a one-page printer test on a device context and sends it through the spooler.
 * PrintTestPage opens a context on the named printer, brackets the drawing with the document and
 * page calls, and turns a failure to open, start or end the job into one pair of error texts. The
 * drawing works from a fixed layout that is converted to device units where it is used, so it
 * follows the resolution of the device. Scoped guards hold the GDI objects, and their order
 * matters: a selection is declared after its object, so it is undone before the object goes.
 */
#include "TestPage.h"

#include "base/Resources.h"
#include "base/Scoped.h"
#include "base/Text.h"
#include "lang/resource.h"

namespace {

// The contexts held here come from CreateDCW and CreateCompatibleDC, which pair with DeleteDC;
// ReleaseDC is for contexts from GetDC.
struct DcTraits {
    using Type = HDC;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { DeleteDC(h); }
};
using CScopedDC = base::CScoped<DcTraits>;

// Selects an object into a context for the life of the guard and puts the
// context's previous object back afterwards.
class CSelection {
public:
    // A null object, such as a font that could not be made, selects nothing; m_old is then null
    // and the destructor leaves the context alone.
    CSelection(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(object ? SelectObject(dc, object) : nullptr) {}
    ~CSelection() {
        if (m_old) SelectObject(m_dc, m_old);
    }
    // A copy would put the old object back a second time, perhaps while a later selection is in
    // force.
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// Page layout in 1/600 inch.
constexpr int kLogoX = 800, kLogoY = 600, kLogoWidth = 1022, kLogoHeight = 371;
// The logo grows by the same whole factor on both axes: 146 x 7 = 1022 and 53 x 7 = 371. Change
// source and page sizes together, or the logo is distorted or cut.
constexpr int kLogoSourceWidth = 146, kLogoSourceHeight = 53;
constexpr int kHeaderX = 2100, kProductY = 600, kHeaderY = 850, kHeaderFont = 180;
constexpr int kPictureX = 1150, kPictureY = 1550, kPictureWidth = 2330, kPictureHeight = 1235;
// The factor is 5 here: 466 x 5 = 2330 and 247 x 5 = 1235.
constexpr int kPictureSourceWidth = 466, kPictureSourceHeight = 247;
constexpr int kInfoX = 1000, kInfoY = 3200, kInfoFont = 140;
constexpr int kLineFont = 100, kFirstLineGap = 240, kLineStep = 165;
constexpr int kMarkLeft = 1010, kMarkTop = 10, kMarkRight = 1070, kMarkBottom = 80, kLineTextX = 1100;
constexpr int kBarGap = 300, kBarLeft = 800, kBarRight = 3900, kBarTop = 200, kBarBottom = 230;
constexpr int kThanksX = 2300, kThanksGap = 165;

// A positive height asks GDI for the height of the character cell, not of the characters alone.
HFONT MakeFont(UINT faceId, int height) {
    std::wstring face = base::LoadText(faceId);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, HANGEUL_CHARSET, OUT_STROKE_PRECIS,
                       CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_ROMAN, face.c_str());
}

void Write(HDC dc, int x, int y, const std::wstring& text) {
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// Stretches the top-left source part of a picture of the language module
// onto the page through the memory context.
void DrawPicture(HDC dc, HDC memory, UINT id, int sourceWidth, int sourceHeight, int left, int top, int width,
                 int height) {
    base::CScopedGdiObject picture(
        LoadImageW(base::ResourceModule(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    // A picture that cannot be loaded leaves its place blank; the rest of the page is still drawn.
    if (!picture) return;
    CSelection selected(memory, picture.Get());
    StretchBlt(dc, left, top, width, height, memory, 0, 0, sourceWidth, sourceHeight, SRCCOPY);
}

// Pads with zeros on the left and never shortens: 7 with two digits becomes 07, while a longer
// number is kept whole.
void AppendNumber(std::wstring& out, int value, int digits) {
    std::wstring text = std::to_wstring(value);
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), L'0');
    out += text;
}

// The page goes to the printer by its name, not to whatever the default
// printer is at that moment. A job that cannot be finished is aborted, and a
// page or document the spooler refuses to end counts as not printed.
bool SendTestPage(const CPrinterInfo& printer) {
    if (printer.m_strPrinterName.empty()) return false;
    CScopedDC dc(CreateDCW(nullptr, printer.m_strPrinterName.c_str(), nullptr, nullptr));
    if (!dc) return false;
    // doc only points into this string, so it has to live until StartDocW has returned.
    std::wstring docName = base::LoadText(IDS_TESTPAGE_DOC_NAME);
    DOCINFOW doc = {};
    doc.cbSize = sizeof(doc);
    doc.lpszDocName = docName.c_str();
    // If this fails there is no job to abort, unlike a failed StartPage or EndPage below.
    if (StartDocW(dc.Get(), &doc) < 1) return false;
    if (StartPage(dc.Get()) <= 0) {
        AbortDoc(dc.Get());
        return false;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    DrawTestPage(dc.Get(), GetDeviceCaps(dc.Get(), LOGPIXELSX), GetDeviceCaps(dc.Get(), LOGPIXELSY), printer, now);
    if (EndPage(dc.Get()) <= 0) {
        AbortDoc(dc.Get());
        return false;
    }
    return EndDoc(dc.Get()) > 0;
}

}  // namespace

// Multiplies before dividing, since 165 / 600 alone would be 0, and in 64 bits so that the product
// cannot overflow an int. 165 at 300 dpi is 49500 / 600 = 82.
int TestPageUnits(int value, int dpi) {
    // The same as value x (dpi x 1/600) truncated, without the rounding of a
    // decimal factor.
    return static_cast<int>(static_cast<long long>(value) * dpi / 600);
}

std::wstring FormatPrintTime(const std::wstring& pattern, const SYSTEMTIME& time) {
    std::wstring out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign in last place has no code after it and is copied; the length test also
        // keeps the step to the code inside the string.
        if (pattern[i] != L'%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        // Takes the code along with its percent sign, so %%d yields the text %d and not a percent
        // sign followed by the day.
        wchar_t code = pattern[++i];
        switch (code) {
        case L'Y': AppendNumber(out, time.wYear, 4); break;
        case L'y': AppendNumber(out, time.wYear % 100, 2); break;
        case L'm': AppendNumber(out, time.wMonth, 2); break;
        case L'd': AppendNumber(out, time.wDay, 2); break;
        case L'H': AppendNumber(out, time.wHour, 2); break;
        case L'M': AppendNumber(out, time.wMinute, 2); break;
        case L'S': AppendNumber(out, time.wSecond, 2); break;
        case L'X':
            AppendNumber(out, time.wHour, 2);
            out += L':';
            AppendNumber(out, time.wMinute, 2);
            out += L':';
            AppendNumber(out, time.wSecond, 2);
            break;
        case L'x':
            AppendNumber(out, time.wMonth, 2);
            out += L'/';
            AppendNumber(out, time.wDay, 2);
            out += L'/';
            AppendNumber(out, time.wYear % 100, 2);
            break;
        case L'%': out += L'%'; break;
        default:
            out += L'%';
            out += code;
            break;
        }
    }
    return out;
}

void DrawTestPage(HDC dc, int dpiX, int dpiY, const CPrinterInfo& printer, const SYSTEMTIME& printTime) {
    auto x = [dpiX](int value) { return TestPageUnits(value, dpiX); };
    auto y = [dpiY](int value) { return TestPageUnits(value, dpiY); };
    UINT oldAlign = GetTextAlign(dc);

    base::CScopedGdiObject blackBrush(CreateSolidBrush(RGB(0, 0, 0)));
    // Without a memory context the two pictures are left out, but all texts are still drawn.
    CScopedDC memory(CreateCompatibleDC(dc));
    if (memory) SetBkColor(memory.Get(), RGB(255, 255, 255));

    // Header: the maker's logo, the product name and the page's title.
    if (memory)
        DrawPicture(dc, memory.Get(), IDB_TESTPAGE_LOGO, kLogoSourceWidth, kLogoSourceHeight, x(kLogoX), y(kLogoY),
                    x(kLogoWidth), y(kLogoHeight));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    {
        base::CScopedGdiObject titleFont(MakeFont(IDS_TESTPAGE_FONT_TITLE, x(kHeaderFont)));
        CSelection selected(dc, titleFont.Get());
        Write(dc, x(kHeaderX), y(kProductY), base::LoadText(IDS_PRODUCT_NAME));
        Write(dc, x(kHeaderX), y(kHeaderY), base::LoadText(IDS_TESTPAGE_HEADER));
    }

    if (memory)
        DrawPicture(dc, memory.Get(), IDB_TESTPAGE_PICTURE, kPictureSourceWidth, kPictureSourceHeight, x(kPictureX),
                    y(kPictureY), x(kPictureWidth), y(kPictureHeight));

    // The information block.
    {
        base::CScopedGdiObject infoFont(MakeFont(IDS_TESTPAGE_FONT_TITLE, x(kInfoFont)));
        CSelection selected(dc, infoFont.Get());
        Write(dc, x(kInfoX), y(kInfoY), base::LoadText(IDS_TESTPAGE_INFO));
    }
    base::CScopedGdiObject lineFont(MakeFont(IDS_TESTPAGE_FONT_TEXT, x(kLineFont)));
    CSelection fontSelected(dc, lineFont.Get());
    CSelection brushSelected(dc, blackBrush.Get());
    const std::wstring lines[] = {
        base::Format(base::LoadText(IDS_TESTPAGE_TIME_FMT).c_str(),
                     FormatPrintTime(base::LoadText(IDS_DATE_FORMAT), printTime).c_str()),
        base::Format(base::LoadText(IDS_TESTPAGE_PRINTER_FMT).c_str(), printer.m_strPrinterName.c_str()),
        base::Format(base::LoadText(IDS_TESTPAGE_DRIVER_FMT).c_str(), printer.m_strDriverName.c_str()),
    };
    // The step from one line to the next is a horizontal value, as the font
    // heights are.
    int lineY = y(kInfoY + kFirstLineGap);
    // At 600 dpi the three lines stand at 3440, 3605 and 3770.
    int lastLineY = lineY;
    for (const std::wstring& line : lines) {
        Rectangle(dc, x(kMarkLeft), lineY + y(kMarkTop), x(kMarkRight), lineY + y(kMarkBottom));
        Write(dc, x(kLineTextX), lineY, line);
        lastLineY = lineY;
        lineY += x(kLineStep);
    }
    // Measured from the last line drawn, because lineY is already one step further. At 600 dpi
    // barY is 3770 + 300 = 4070, so the bar runs from 4270 to 4300 and the closing text starts at
    // 4435.
    int barY = lastLineY + y(kBarGap);
    Rectangle(dc, x(kBarLeft), barY + y(kBarTop), x(kBarRight), barY + y(kBarBottom));

    // From here the x given to TextOutW is the middle of the text, not its left edge.
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    Write(dc, x(kThanksX), barY + y(kBarTop) + y(kThanksGap), base::LoadText(IDS_TESTPAGE_THANKS));
    SetTextAlign(dc, oldAlign);
}

// The two strings are written only on failure, with the same texts for every cause; after a
// success they are as the caller left them.
bool PrintTestPage(const CPrinterInfo& printer, std::wstring& strFailTitle, std::wstring& strFailStatus) {
    if (SendTestPage(printer)) return true;
    strFailTitle = base::LoadText(IDS_TESTPAGE_ERROR_TITLE);
    strFailStatus = base::LoadText(IDS_TESTPAGE_ERROR_STATUS);
    return false;
}
