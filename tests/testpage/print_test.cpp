// The test page printed for real through Wine's spooler and PostScript
// driver: a test printer whose port is a file gets the page, Ghostscript
// renders that file to a picture (screenshots\testpage.png beside the tests)
// and the picture is read back to see ink where the layout puts it and
// nothing elsewhere. And the ways printing fails.
#include <gtest/gtest.h>
#include <wincodec.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/Resources.h"
#include "base/Text.h"
#include "lang/resource.h"
#include "tests/common/TestProcess.h"
#include "tests/common/WineSpooler.h"
#include "wizard/TestPage.h"

namespace {

const wchar_t kDriver[] = L"KT204 Test Page Driver";
const wchar_t kPrinter[] = L"KT204 Test Page Printer";
const wchar_t kFailTitle[] = L"시험출력중 에러가 발생했습니다.";
const wchar_t kFailStatus[] = L"시험출력 실패";

std::wstring ScreenshotFolder() {
    std::wstring folder = TestFolder() + L"screenshots";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\";
}

std::string ReadAll(const std::wstring& path) {
    std::string content;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return content;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got) content.append(buffer, got);
    CloseHandle(h);
    return content;
}

long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Polls until the condition holds, at most about two minutes.
bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 1200; ++i) {
        if (condition()) return true;
        Sleep(100);
    }
    return condition();
}

// Waits until a file has all its bytes: it ends with its format's closing
// mark and its size held still between two looks.
bool WaitForCompleteFile(
    const std::wstring& path, const std::string& closingMark,
    const std::function<bool()>& alsoDone = [] { return true; }) {
    long long last = -1;
    return WaitFor([&] {
        long long size = FileSize(path);
        bool still = size > 0 && size == last;
        last = size;
        if (!still || !alsoDone()) return false;
        std::string content = ReadAll(path);
        size_t end = content.find_last_not_of(" \r\n");
        return end != std::string::npos && end + 1 >= closingMark.size() &&
               content.compare(end + 1 - closingMark.size(), closingMark.size(), closingMark) == 0;
    });
}

// Jobs in the printer's queue; -1 when the printer cannot be read.
int QueuedJobs(const wchar_t* name) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(name), &printer, nullptr)) return -1;
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    int jobs = -1;
    if (GetPrinterW(printer, 2, buffer.data(), needed, &needed))
        jobs = static_cast<int>(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->cJobs);
    ClosePrinter(printer);
    return jobs;
}

void DeleteTestPrinter() {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(kPrinter), &printer, nullptr)) return;
    DeletePrinter(printer);
    ClosePrinter(printer);
}

// Starts Ghostscript on the Unix side to render a PostScript file to PNG at
// 100 dpi; Wine cannot wait for a Unix program, so the caller waits for the
// picture's file.
bool StartGhostscript(const std::wstring& postScript, const std::wstring& png) {
    std::wstring in = UnixPath(postScript), out = UnixPath(png);
    if (in.empty() || out.empty()) return false;
    std::wstring command = L"/usr/bin/gs -q -dSAFER -sDEVICE=png16m -r100 -o \"" + out + L"\" \"" + in + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// A rendered page in grey levels (0 black, 255 white).
struct GreyPage {
    UINT width = 0, height = 0;
    std::vector<BYTE> pixels;
    BYTE At(UINT x, UINT y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool ReadPng(const std::wstring& path, GreyPage& page) {
    IWICImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory))))
        return false;
    bool ok = false;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapSource* bgr = nullptr;
    if (SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat24bppBGR, frame, &bgr)) &&
        SUCCEEDED(bgr->GetSize(&page.width, &page.height)) && page.width && page.height) {
        UINT stride = (page.width * 3 + 3) & ~3u;
        std::vector<BYTE> raw(static_cast<size_t>(stride) * page.height);
        if (SUCCEEDED(bgr->CopyPixels(nullptr, stride, static_cast<UINT>(raw.size()), raw.data()))) {
            page.pixels.resize(static_cast<size_t>(page.width) * page.height);
            for (UINT y = 0; y < page.height; ++y)
                for (UINT x = 0; x < page.width; ++x) {
                    const BYTE* p = &raw[static_cast<size_t>(y) * stride + x * 3];
                    page.pixels[static_cast<size_t>(y) * page.width + x] = static_cast<BYTE>((p[0] + p[1] + p[2]) / 3);
                }
            ok = true;
        }
    }
    if (bgr) bgr->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    factory->Release();
    return ok;
}

// The %%Title of a PostScript file as bytes: its string with the escapes of
// the PostScript language undone.
std::string PostScriptTitle(const std::string& ps) {
    size_t at = ps.find("\n%%Title: (");
    if (at == std::string::npos) return std::string();
    std::string title;
    for (size_t i = at + 11; i < ps.size() && ps[i] != ')' && ps[i] != '\n'; ++i) {
        if (ps[i] != '\\' || i + 1 == ps.size()) {
            title += ps[i];
            continue;
        }
        char c = ps[++i];
        if (c >= '0' && c <= '7') {
            int value = 0;
            for (int n = 0; n < 3 && i < ps.size() && ps[i] >= '0' && ps[i] <= '7'; ++n, ++i)
                value = value * 8 + (ps[i] - '0');
            --i;
            title += static_cast<char>(value);
        } else {
            title += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
    }
    return title;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The box around the dark dots (darker than mid-grey) of the top-left part
// of a picture of the language module, in the picture's own dots.
bool DarkBox(UINT id, int width, int height, RECT& box) {
    HBITMAP picture = static_cast<HBITMAP>(
        LoadImageW(base::ResourceModule(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!picture) return false;
    BITMAP info = {};
    GetObjectW(picture, sizeof(info), &info);
    BITMAPINFO format = {};
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> dots(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, picture, 0, info.bmHeight, dots.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(picture);
    if (rows != info.bmHeight) return false;
    box = {width, height, -1, -1};
    for (int y = 0; y < height && y < info.bmHeight; ++y)
        for (int x = 0; x < width && x < info.bmWidth; ++x) {
            DWORD dot = dots[static_cast<size_t>(y) * info.bmWidth + x];
            if ((GetRValue(dot) * 299 + GetGValue(dot) * 587 + GetBValue(dot) * 114) / 1000 >= 128) continue;
            box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                   std::max<LONG>(box.bottom, y + 1)};
        }
    return box.right > 0;
}

class TestPagePrint : public testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }
    void SetUp() override {
        ASSERT_TRUE(WriteBytes(DriverDirectory() + L"\\KTTPAGE.PPD", kTestPpd));
        ASSERT_TRUE(AddTestDriver(kDriver, L"KTTPAGE.PPD")) << GetLastError();
        DeleteTestPrinter();
        m_printer.m_strPrinterName = kPrinter;
        m_printer.m_strDriverName = kDriver;
    }
    void TearDown() override { DeleteTestPrinter(); }

    CPrinterInfo m_printer;
};

}  // namespace

TEST_F(TestPagePrint, OnePageReachesThePrinterAndShowsEveryPartWhereTheLayoutPutsIt) {
    std::wstring ps = ScreenshotFolder() + L"testpage.ps", png = ScreenshotFolder() + L"testpage.png";
    DeleteFileW(ps.c_str());
    DeleteFileW(png.c_str());
    // The printer's port is a file: the spooler writes the job there.
    ASSERT_TRUE(AddTestPrinter(kPrinter, ps.c_str(), kDriver)) << GetLastError();

    std::wstring title, status;
    ASSERT_TRUE(PrintTestPage(m_printer, title, status));
    EXPECT_EQ(L"", title);
    EXPECT_EQ(L"", status);
    ASSERT_TRUE(WaitForCompleteFile(ps, "%%EOF", [] { return QueuedJobs(kPrinter) == 0; }))
        << "no complete PostScript file in " << base::ToCodePage(ps, CP_UTF8) << " (jobs queued "
        << QueuedJobs(kPrinter) << ")";

    std::string postScript = ReadAll(ps);
    EXPECT_EQ(1u, Count(postScript, "\n%%Page: ")) << "pages begun";
    EXPECT_EQ(1u, Count(postScript, "\n%%Pages: 1\n")) << "pages counted in the trailer";
    EXPECT_EQ(base::LoadText(IDS_TESTPAGE_DOC_NAME), base::FromCodePage(PostScriptTitle(postScript), CP_ACP))
        << "the document's name";

    ASSERT_TRUE(StartGhostscript(ps, png)) << "Ghostscript could not be started";
    const std::string pngEnd("IEND\xAE\x42\x60\x82", 8);
    ASSERT_TRUE(WaitForCompleteFile(png, pngEnd)) << "Ghostscript made no picture " << base::ToCodePage(png, CP_UTF8);
    std::printf("[ test page rendered: %ls ]\n", png.c_str());

    GreyPage page;
    ASSERT_TRUE(ReadPng(png, page)) << "the picture cannot be read";
    // The printer's page begins at its printable area; positions on the page
    // are 1/600 inch from there, the picture has 100 dots per inch.
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
    ASSERT_NE(nullptr, dc);
    int dpi = GetDeviceCaps(dc, LOGPIXELSX), offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX),
        offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
    DeleteDC(dc);
    ASSERT_EQ(600, dpi);
    auto px = [&](int v) { return static_cast<UINT>((offsetX + v) * 100 / dpi); };
    auto py = [&](int v) { return static_cast<UINT>((offsetY + v) * 100 / dpi); };
    ASSERT_GE(page.width, px(3900));
    ASSERT_GE(page.height, py(4600));
    // Dots darker than mid-grey within a part of the page (1/600 inch).
    auto ink = [&](int left, int top, int right, int bottom) {
        int n = 0;
        for (UINT y = py(top); y < py(bottom) && y < page.height; ++y)
            for (UINT x = px(left); x < px(right) && x < page.width; ++x) n += page.At(x, y) < 128;
        return n;
    };
    struct Part {
        const char* name;
        int left, top, right, bottom;
    };
    const Part inked[] = {
        {"logo", 800, 600, 1822, 971},
        {"product name", 2100, 600, 3900, 780},
        {"page title", 2100, 850, 3900, 1030},
        {"product picture", 1150, 1550, 3480, 2785},
        {"information title", 1000, 3200, 2200, 3340},
        {"time line", 1100, 3440, 3900, 3540},
        {"printer line", 1100, 3605, 3900, 3705},
        {"driver line", 1100, 3770, 3900, 3870},
        {"thanks line", 1300, 4435, 3300, 4535},
    };
    for (const Part& part : inked) EXPECT_GT(ink(part.left, part.top, part.right, part.bottom), 20) << part.name;
    const Part blank[] = {
        {"above the header", 0, 0, 4400, 560},
        {"left of everything", 0, 0, 760, 6500},
        {"between header and picture", 760, 1060, 4400, 1530},
        {"between picture and information", 760, 2810, 4400, 3180},
        {"below the thanks line", 0, 4600, 4400, 6500},
    };
    for (const Part& part : blank) EXPECT_EQ(0, ink(part.left, part.top, part.right, part.bottom)) << part.name;

    // Both pictures: the dark part of the printed picture lies where the
    // dark part of the module's picture lands when stretched to its place,
    // within a few dots of the rendering.
    struct Picture {
        const char* name;
        UINT id;
        int sourceWidth, sourceHeight;
        int left, top, width, height;  // on the page
        Part around;                   // where to look for its ink
    } pictures[] = {
        {"logo", IDB_TESTPAGE_LOGO, 146, 53, 800, 600, 1022, 371, {"", 0, 0, 2050, 1500}},
        {"product picture", IDB_TESTPAGE_PICTURE, 466, 247, 1150, 1550, 2330, 1235, {"", 0, 1060, 4400, 3180}},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        RECT dark;
        ASSERT_TRUE(DarkBox(p.id, p.sourceWidth, p.sourceHeight, dark));
        RECT want = {static_cast<LONG>(px(p.left + dark.left * p.width / p.sourceWidth)),
                     static_cast<LONG>(py(p.top + dark.top * p.height / p.sourceHeight)),
                     static_cast<LONG>(px(p.left + dark.right * p.width / p.sourceWidth)),
                     static_cast<LONG>(py(p.top + dark.bottom * p.height / p.sourceHeight))};
        RECT got = {LONG_MAX, LONG_MAX, -1, -1};
        for (UINT y = py(p.around.top); y < py(p.around.bottom); ++y)
            for (UINT x = px(p.around.left); x < px(p.around.right); ++x)
                if (page.At(x, y) < 128)
                    got = {std::min<LONG>(got.left, x), std::min<LONG>(got.top, y), std::max<LONG>(got.right, x + 1),
                           std::max<LONG>(got.bottom, y + 1)};
        const LONG slack = 4;
        EXPECT_NEAR(want.left, got.left, slack);
        EXPECT_NEAR(want.top, got.top, slack);
        EXPECT_NEAR(want.right, got.right, slack);
        EXPECT_NEAR(want.bottom, got.bottom, slack);
    }
    // The line marks and the bar are solid black.
    for (int lineY : {3440, 3605, 3770}) {
        EXPECT_EQ((px(1060) - px(1020)) * (py(lineY + 70) - py(lineY + 20)),
                  static_cast<UINT>(ink(1020, lineY + 20, 1060, lineY + 70)))
            << "mark of the line at " << lineY;
    }
    EXPECT_EQ((px(3890) - px(810)) * (py(4295) - py(4275)), static_cast<UINT>(ink(810, 4275, 3890, 4295))) << "bar";
}

TEST_F(TestPagePrint, FailuresGiveTheTestPrintFailureTexts) {
    struct Case {
        const char* name;
        const wchar_t* printerName;
        const wchar_t* port;  // the test printer's port, or none
    } cases[] = {
        {"no such printer", L"KT204 No Such Printer", nullptr},
        {"no printer name", L"", nullptr},
        // Wine's spooler cannot deliver a job to a parallel port here: the
        // document cannot be ended.
        {"job not delivered", kPrinter, L"LPT1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.port) {
            ASSERT_TRUE(AddTestPrinter(kPrinter, c.port, kDriver)) << GetLastError();
        }
        m_printer.m_strPrinterName = c.printerName;
        std::wstring title = L"old title", status = L"old status";
        EXPECT_FALSE(PrintTestPage(m_printer, title, status));
        EXPECT_EQ(kFailTitle, title);
        EXPECT_EQ(kFailStatus, status);
        if (c.port) {
            EXPECT_TRUE(WaitFor([] { return QueuedJobs(kPrinter) == 0; }))
                << QueuedJobs(kPrinter) << " jobs left in the queue";
            DeleteTestPrinter();
        }
    }
}
