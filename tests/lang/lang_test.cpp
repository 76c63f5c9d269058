// The Korean language module as the program sees it: texts, menus, dialogs,
// pictures and the promise that it is resources only.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lang/resource.h"

namespace {

// Loads the language DLL that lies beside the test executable and checks its resources against
// tables written into the tests. The fixture loads the module once for the suite and keeps its
// handle in a static member, which the tests use directly or through two readers, one for raw
// resource bytes and one for strings. Dialogs take a longer way: their raw bytes go through a
// small template parser, and the tests compare the record it fills. Menus, bitmaps, icons and the
// cursor are also loaded through the Windows calls, and the last test reads the mapped image
// headers.
std::wstring Folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // The +1 keeps the trailing backslash, so a file name can be appended directly. Without any
    // backslash, npos + 1 wraps to 0 and the folder is the empty string.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// A failed ASSERT in SetUp makes googletest skip the test body, so the helpers and tests can use
// s_module without checking it again.
class LangModule : public testing::Test {
protected:
    // The full path ties the load to the copy beside the executable instead of the DLL search
    // order. The result is not checked here but before each test, in SetUp.
    static void SetUpTestSuite() { s_module = LoadLibraryW((Folder() + L"Lang_KOR.dll").c_str()); }
    static void TearDownTestSuite() { FreeLibrary(s_module); }
    void SetUp() override { ASSERT_NE(nullptr, s_module) << "Lang_KOR.dll did not load"; }

    // The pointer leads into the mapped module: nothing has to be freed, and it is valid until the
    // suite frees the library. A missing resource gives a null pointer and size 0.
    static std::pair<const BYTE*, DWORD> Resource(LPCWSTR type, UINT id) {
        HRSRC info = FindResourceW(s_module, MAKEINTRESOURCEW(id), type);
        if (!info) return {nullptr, 0};
        return {static_cast<const BYTE*>(LockResource(LoadResource(s_module, info))), SizeofResource(s_module, info)};
    }
    static std::wstring Text(UINT id) {
        const wchar_t* p = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself in p
        // and returns its length. That text need not end in a null, so the string is built from
        // pointer and length. A missing string and an empty one both come back as an empty string.
        int n = LoadStringW(s_module, id, reinterpret_cast<LPWSTR>(&p), 0);
        return n > 0 ? std::wstring(p, n) : std::wstring();
    }
    static HMODULE s_module;
};
HMODULE LangModule::s_module = nullptr;

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
    // Resources may be named by number or by text. A number arrives disguised as a pointer, which
    // IS_INTRESOURCE recognises; text names are passed over. param carries the address of the
    // caller's vector.
    if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<UINT>*>(param)->push_back(LOWORD(name));
    // TRUE keeps the enumeration going; FALSE would end it after the first name.
    return TRUE;
}

std::string ReadAll(const std::wstring& path) {
    std::string data;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened looks like an empty one, so a caller that needs the file must
    // check for empty data.
    if (h == INVALID_HANDLE_VALUE) return data;
    char buffer[65536];
    DWORD got;
    while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got) data.append(buffer, got);
    CloseHandle(h);
    return data;
}

std::wstring Utf8ToWide(const std::string& s) {
    // The first call measures, the second converts. Because the length is passed explicitly, no
    // terminator is counted in n; empty input gives n = 0 and an empty result.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::wstring Unescape(const std::wstring& s) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash in last position has nothing to escape and is copied as it stands.
        if (s[i] == L'\\' && i + 1 < s.size()) {
            // The increment consumes the escaped character too. So two backslashes followed by n
            // give one backslash and the letter n, not a line break.
            wchar_t c = s[++i];
            out += c == L'n' ? L'\n' : c == L't' ? L'\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

TEST_F(LangModule, HoldsExactlyTheStringSet) {
    // Windows stores strings in blocks of 16, and the enumeration yields block numbers, not string
    // ids. Each block is taken apart by hand to find out which ids really hold text.
    std::vector<UINT> blocks;
    EnumResourceNamesW(s_module, RT_STRING, &CollectName, reinterpret_cast<LONG_PTR>(&blocks));
    std::set<UINT> found;
    for (UINT block : blocks) {
        auto [data, size] = Resource(RT_STRING, block);
        ASSERT_NE(nullptr, data);
        const WORD* p = reinterpret_cast<const WORD*>(data);
        const WORD* end = reinterpret_cast<const WORD*>(data + size);
        for (UINT i = 0; i < 16 && p < end; ++i) {
            // Each slot is a length word followed by that many UTF-16 units without a terminator.
            // An unused slot has length 0, so an empty string cannot be told from an absent one.
            WORD length = *p++;
            // Block numbers start at 1. Slot 1 of block 3585 is (3585 - 1) * 16 + 1 = 57345, the
            // first id expected below.
            if (length) found.insert((block - 1) * 16 + i);
            p += length;
        }
    }
    std::set<UINT> expected = {57345, 57346};
    for (UINT id = 61204; id <= 61547; ++id)
        if (id != 61472 && id != 61473) expected.insert(id);
    // Checks the list itself before more ranges join it: 61204 to 61547 are 344 ids, less the two
    // left out, plus the two at the start, is 344 again.
    EXPECT_EQ(344u, expected.size());
    // The refusal of a downloaded setup program whose signature does not check out.
    expected.insert(61560);
    // Network printers: the print-port check and finding a printer again.
    for (UINT id = 61700; id <= 61709; ++id) expected.insert(id);
    // Working without the web service (61800-61839).
    for (UINT id = 61800; id <= 61805; ++id) expected.insert(id);
    // Comparing whole sets fails on a surplus string as well as on a missing one, so a string
    // added to the module needs its id added here.
    EXPECT_EQ(expected, found);
}

TEST_F(LangModule, QuotedTextsAreWordForWord) {
    std::istringstream in(ReadAll(Folder() + L"quoted_strings.tsv"));
    // Without this a missing file would pass as a file with no lines.
    ASSERT_FALSE(in.str().empty());
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        // The file is read as raw bytes, so Windows line ends leave a carriage return that would
        // otherwise become part of the expected text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // The first tab separates id and text; later tabs stay in the text.
        size_t tab = line.find('\t');
        ASSERT_NE(std::string::npos, tab) << line;
        UINT id = static_cast<UINT>(std::stoul(line.substr(0, tab)));
        std::wstring expected = Unescape(Utf8ToWide(line.substr(tab + 1)));
        EXPECT_EQ(expected, Text(id)) << "string " << id;
        ++checked;
    }
    // A file holding just comments and blank lines would otherwise pass without comparing
    // anything.
    EXPECT_GT(checked, 0);
}

TEST_F(LangModule, IdentityStrings) {
    EXPECT_EQ(L"1", Text(IDS_LANG_ONE));
    EXPECT_EQ(L"KOR", Text(IDS_LANG_CODE));
    EXPECT_EQ(L"퀸다프린터204", Text(IDS_PRODUCT_NAME));
    // This id is one of the two gaps in the string set, and 61548 lies just past the end of its
    // main range. Both must read as empty.
    EXPECT_EQ(L"", Text(61472));
    EXPECT_EQ(L"", Text(61548));
}

TEST_F(LangModule, TrayMenu) {
    HMENU menu = LoadMenuW(s_module, MAKEINTRESOURCEW(IDR_TRAY_MENU));
    ASSERT_NE(nullptr, menu);
    // The resource has a single top-level entry, and the commands hang in its submenu.
    ASSERT_EQ(1, GetMenuItemCount(menu));
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(nullptr, popup);
    struct Item {
        UINT id;
        const wchar_t* text;  // nullptr: separator
    } items[] = {
        {32778, L"퀸다프린터204"},
        {0, nullptr},
        {32771, L"프린터 진단 하기"},
        {32772, L"드라이버 업데이트"},
        {32773, L"프로그램 업데이트"},
        {0, nullptr},
        {32774, L"설정"},
        {32775, L"사용자 로그"},
        {32776, L"프로그램 정보"},
        {0, nullptr},
        {32777, L"종료"},
    };
    // Must hold before the loop, which pairs table rows and menu items by position.
    ASSERT_EQ(static_cast<int>(std::size(items)), GetMenuItemCount(popup));
    for (int i = 0; i < static_cast<int>(std::size(items)); ++i) {
        wchar_t text[64] = {};
        // Built afresh on each turn because the call overwrites cch with the length of the text it
        // found; a reused value would shrink the buffer for the next item.
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        mii.dwTypeData = text;
        mii.cch = 64;
        // TRUE selects by position. Separators have no id of their own to be looked up by.
        ASSERT_TRUE(GetMenuItemInfoW(popup, i, TRUE, &mii));
        if (!items[i].text) {
            EXPECT_TRUE(mii.fType & MFT_SEPARATOR) << "position " << i;
        } else {
            EXPECT_FALSE(mii.fType & MFT_SEPARATOR) << "position " << i;
            EXPECT_EQ(items[i].id, mii.wID) << "position " << i;
            EXPECT_STREQ(items[i].text, text) << "position " << i;
        }
    }
    // Destroys the submenu as well, so popup needs no call of its own.
    DestroyMenu(menu);
}

TEST_F(LangModule, FrameMenuHasTheStandardCommands) {
    HMENU menu = LoadMenuW(s_module, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(4, GetMenuItemCount(menu));
    std::set<UINT> ids;
    for (int top = 0; top < GetMenuItemCount(menu); ++top) {
        HMENU sub = GetSubMenu(menu, top);
        ASSERT_NE(nullptr, sub);
        // An entry that opens a further submenu yields (UINT)-1 here. It lands in the set without
        // harm, since just the presence of certain ids is tested.
        for (int i = 0; i < GetMenuItemCount(sub); ++i) ids.insert(GetMenuItemID(sub, i));
    }
    for (UINT id : {57665u, 57643u, 57635u, 57634u, 57637u, 59392u, 59393u, 57664u}) EXPECT_TRUE(ids.count(id)) << id;
    DestroyMenu(menu);
}

namespace {

// ids, classes and titles run in parallel: index i means the same control in all three. A
// predefined window class is kept as its number in decimal digits. ok turns true once the last
// control has been read.
struct DialogInfo {
    bool ok = false;
    DWORD style = 0;
    short cx = 0, cy = 0;
    WORD pointSize = 0;
    std::wstring font;
    std::vector<int> ids;
    std::vector<std::wstring> classes;
    std::vector<std::wstring> titles;
};

// Skips a sz_Or_Ord field; returns the text when it was a string.
const WORD* SkipField(const WORD* p, std::wstring* text = nullptr) {
    // Three forms exist: a zero word for an absent field, 0xFFFF followed by an ordinal, or a
    // null-terminated string. They take one word, two words, and length + 1 words, so "OK" takes
    // three. In the first two forms text is left untouched.
    if (*p == 0) return p + 1;
    if (*p == 0xFFFF) return p + 2;
    const wchar_t* s = reinterpret_cast<const wchar_t*>(p);
    if (text) *text = s;
    return p + wcslen(s) + 1;
}

const WORD* Align4(const WORD* p, const BYTE* base) {
    // Rounds the offset within the template, not the address, up to a multiple of 4: 70 becomes 73
    // & ~3 = 72, while 72 stays 72.
    size_t offset = reinterpret_cast<const BYTE*>(p) - base;
    return reinterpret_cast<const WORD*>(base + ((offset + 3) & ~size_t(3)));
}

DialogInfo ParseDialog(const BYTE* data) {
    DialogInfo info;
    const WORD* p = reinterpret_cast<const WORD*>(data);
    if (p[0] != 1 || p[1] != 0xFFFF) return info;  // DIALOGEX only
    // The fixed offsets follow the DIALOGEX header: version and signature words, then help id and
    // extended style, put the style at 12. The control count is at 16, x and y at 18 and 20, the
    // size at 22 and 24, and the variable fields begin at 26.
    info.style = *reinterpret_cast<const DWORD*>(data + 12);
    WORD count = *reinterpret_cast<const WORD*>(data + 16);
    info.cx = *reinterpret_cast<const short*>(data + 22);
    info.cy = *reinterpret_cast<const short*>(data + 24);
    p = reinterpret_cast<const WORD*>(data + 26);
    p = SkipField(p);  // menu
    p = SkipField(p);  // class
    p = SkipField(p);  // title
    // A template carries the font fields just when its style announces them. Reading them unasked
    // would shift everything that follows.
    if (info.style & (DS_SETFONT | DS_SHELLFONT)) {
        info.pointSize = *p;
        p += 3;  // point size, weight, italic + charset
        info.font = reinterpret_cast<const wchar_t*>(p);
        p += info.font.size() + 1;
    }
    for (WORD i = 0; i < count; ++i) {
        // Each control record starts on a 4-byte boundary, while the strings before it can end on
        // any word.
        p = Align4(p, data);
        // helpID, exStyle, style, x, y, cx, cy, id (DWORD)
        int id = static_cast<int>(*reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(p) + 20));
        info.ids.push_back(id);
        // The fixed part is three DWORDs, four shorts and the DWORD id: 12 + 8 + 4 = 24 bytes.
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + 24);
        std::wstring cls;
        // Handled here and not by SkipField, which drops ordinals: the number is wanted, so
        // ordinal 0x0080 is recorded as "128".
        if (*p == 0xFFFF) {
            cls = std::to_wstring(p[1]);
            p += 2;
        } else {
            p = SkipField(p, &cls);
        }
        info.classes.push_back(cls);
        std::wstring title;
        // A title given as an ordinal, such as an icon's, leaves title empty. It is still pushed,
        // to keep the three vectors in step.
        p = SkipField(p, &title);
        info.titles.push_back(title);
        // The count of creation data is in bytes, not words, hence the byte arithmetic in the next
        // step.
        WORD extra = *p++;
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
    }
    info.ok = true;
    return info;
}

}  // namespace

TEST_F(LangModule, DialogsWithTheirSizesAndControls) {
    struct {
        UINT id;
        short cx, cy;  // 0: not fixed
        std::vector<int> controls;
    } dialogs[] = {
        {102, 163, 61, {1003, 1017, 1015}},
        {103, 187, 35, {1017}},
        {131, 383, 309, {1000, 1001, 1002, 1003, 1004, 1005, 1008, 1010, 1013, 1014, 1017, 1029, 1030, 1033,
                         1074, 1011, 1012, 1016, 1025, 1026, 1027, 1028, 1034, 1072, 1031, 1073, 1075}},
        {171, 179, 125, {1017, 1021, 1, 2}},
        {188, 275, 167, {1018, 1025, 1035, 1036, 1107, 1108, 8000, 1093, 1094}},
        {189, 275, 159, {1019, 1017, 1034, 1045, 1073, 1077, 1033, 1076}},
        {190, 275, 159, {8004, 1071, 1070, 1068, 1065, 1039, 1040, 1041, 1017, 1034, 1045, 1033, 8006}},
        {191,
         275,
         159,
         {1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058, 1059, 1060, 1061, 1017, 1034, 1045, 1063, 1033, 8007}},
        {192, 275, 159, {1071, 1070, 1068, 1065, 1039, 1040, 1041, 1017, 1034, 1045, 1033}},
        {193, 0, 0, {1078, 1079, 1080, 1017, 2}},
        {195, 275, 159, {1045, 1110, 1017, 1034, 1033}},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(testing::Message() << "dialog " << d.id);
        auto [data, size] = Resource(RT_DIALOG, d.id);
        ASSERT_NE(nullptr, data);
        DialogInfo info = ParseDialog(data);
        ASSERT_TRUE(info.ok);
        if (d.cx) {
            EXPECT_EQ(d.cx, info.cx);
            EXPECT_EQ(d.cy, info.cy);
        }
        EXPECT_EQ(9, info.pointSize);
        EXPECT_EQ(L"MS Sans Serif", info.font);
        std::multiset<int> have(info.ids.begin(), info.ids.end());
        // The listed controls must exist, but a dialog may have more, and an id may occur more
        // than once.
        for (int control : d.controls) EXPECT_TRUE(have.count(control)) << "control " << control;
    }
    // The wizard pages are child windows without a caption.
    for (UINT page : {188u, 189u, 190u, 191u, 192u, 195u}) {
        DialogInfo info = ParseDialog(Resource(RT_DIALOG, page).first);
        EXPECT_TRUE(info.style & WS_CHILD) << page;
        // WS_CAPTION is made of two bits, one of which is WS_BORDER. Comparing with the full mask
        // lets a page have a border without counting as captioned.
        EXPECT_FALSE((info.style & WS_CAPTION) == WS_CAPTION) << page;
    }
    // The cable guide hosts two Flash controls.
    DialogInfo guide = ParseDialog(Resource(RT_DIALOG, 188).first);
    int flash = 0;
    // A control given by class id has the braced text as its class name; the comparison is exact,
    // including letter case.
    for (const auto& cls : guide.classes)
        if (cls == L"{D27CDB6E-AE6D-11CF-96B8-444553540000}") ++flash;
    EXPECT_EQ(2, flash);
}

// The web pages the program opens or prints lie on the product's own hosts
// on the reserved .example domain, never on the user's own machine.
TEST_F(LangModule, WebAddressesAreTheProductsSites) {
    std::vector<std::pair<std::string, std::wstring>> addresses;
    for (UINT id : {IDS_URL_MAKER_SITE, IDS_URL_ERROR_REPORT, IDS_URL_MAKER_HOME, IDS_URL_SUPPORT_HOME,
                    IDS_URL_DRIVER_DOWNLOAD, IDS_URL_FAQ, IDS_URL_HELP})
        addresses.push_back({"string " + std::to_string(id), Text(id)});
    DialogInfo search = ParseDialog(Resource(RT_DIALOG, IDD_PAGE_SEARCH).first);
    // The link's address is the title of its control, so a failed parse must stop the test before
    // titles are searched.
    ASSERT_TRUE(search.ok);
    for (size_t i = 0; i < search.ids.size(); ++i)
        if (search.ids[i] == IDC_SEARCH_LINK) addresses.push_back({"link of the search page", search.titles[i]});
    // Seven strings and one link. A link missing from the page, or present twice, changes the
    // count.
    ASSERT_EQ(8u, addresses.size());

    const std::wstring scheme = L"http://", domain = L".varnelo.example";
    for (const auto& [what, url] : addresses) {
        SCOPED_TRACE(what);
        ASSERT_EQ(0u, url.find(scheme)) << testing::PrintToString(url);
        // The host runs from the end of the scheme to the next slash. With no slash, npos less the
        // scheme length is still a huge count, which substr cuts at the end of the text.
        std::wstring host = url.substr(scheme.size(), url.find(L'/', scheme.size()) - scheme.size());
        EXPECT_EQ(std::wstring::npos, host.find(L':')) << "no port of a test service: " << testing::PrintToString(url);
        // Fatal because the subtraction below would wrap for a shorter host. It also demands a
        // name in front of the domain's leading dot.
        ASSERT_GT(host.size(), domain.size()) << testing::PrintToString(url);
        EXPECT_EQ(domain, host.substr(host.size() - domain.size())) << testing::PrintToString(url);
    }
}

TEST_F(LangModule, BitmapsWithTheirSizesAndDepths) {
    struct {
        // Both ends are included: 155 to 164 stands for ten bitmaps of one size.
        UINT first, last;
        LONG width, height;
        WORD bits;
    } bitmaps[] = {
        {154, 154, 18, 18, 8},   {155, 164, 163, 42, 8},     {173, 173, 98, 22, 8},     {179, 181, 98, 22, 8},
        {256, 256, 98, 22, 4},   {178, 178, 111, 19, 8},     {254, 254, 129, 19, 8},    {253, 253, 106, 36, 8},
        {700, 704, 570, 300, 8}, {183, 183, 163, 110, 8},    {185, 185, 163, 110, 8},   {705, 705, 163, 110, 8},
        {706, 706, 98, 22, 8},   {200, 203, 103, 140, 8},    {205, 206, 103, 140, 8},   {8003, 8003, 103, 140, 8},
        {210, 210, 76, 48, 8},   {8001, 8001, 467, 248, 24}, {8002, 8002, 147, 54, 24}, {8005, 8005, 150, 120, 8},
    };
    for (const auto& b : bitmaps) {
        for (UINT id = b.first; id <= b.last; ++id) {
            auto [data, size] = Resource(RT_BITMAP, id);
            ASSERT_NE(nullptr, data) << "bitmap " << id;
            // A bitmap resource has no file header; it begins with the info header.
            const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(data);
            EXPECT_EQ(b.width, header->biWidth) << "bitmap " << id;
            // A negative height marks rows stored from the top down, so the sign is ignored.
            EXPECT_EQ(b.height, std::abs(header->biHeight)) << "bitmap " << id;
            EXPECT_EQ(b.bits, header->biBitCount) << "bitmap " << id;
            // The header alone does not show that the pixels are usable. Sizes of 0 without
            // LR_DEFAULTSIZE load the picture at its own size.
            HBITMAP loaded = static_cast<HBITMAP>(LoadImageW(s_module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
            EXPECT_NE(nullptr, loaded) << "bitmap " << id;
            DeleteObject(loaded);
        }
    }
}

TEST_F(LangModule, IconsAndCursor) {
    std::vector<UINT> icons = {128, 192, 553};
    for (UINT id = 554; id <= 567; ++id) icons.push_back(id);
    for (UINT id : icons) {
        EXPECT_NE(nullptr, Resource(RT_GROUP_ICON, id).first) << "icon " << id;
        // LoadImageW scales the nearest picture when the exact size is lacking, so this shows that
        // both sizes can be had, not that both are stored.
        for (int size : {16, 32}) {
            HICON icon = static_cast<HICON>(LoadImageW(s_module, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
            EXPECT_NE(nullptr, icon) << "icon " << id << " at " << size;
            DestroyIcon(icon);
        }
    }
    EXPECT_NE(nullptr, Resource(RT_GROUP_CURSOR, IDCUR_HAND).first);
    HCURSOR cursor =
        static_cast<HCURSOR>(LoadImageW(s_module, MAKEINTRESOURCEW(IDCUR_HAND), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    EXPECT_NE(nullptr, cursor);
}

TEST_F(LangModule, ResourcesOnlyNoExportsNoCode) {
    // The mapped image: RVAs are offsets from the module base.
    const BYTE* base = reinterpret_cast<const BYTE*>(s_module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // IMAGE_NT_HEADERS has the bitness of this test, which fits because a process cannot load a
    // DLL of the other bitness this way.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    ASSERT_EQ(IMAGE_NT_SIGNATURE, nt->Signature);
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
    EXPECT_EQ(0u, nt->OptionalHeader.AddressOfEntryPoint) << "no entry point, no code";
    const auto& exportDir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A size of 0 means there is no export directory at all. If there is one, it must be empty.
    if (exportDir.Size) {
        const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exportDir.VirtualAddress);
        EXPECT_EQ(0u, exports->NumberOfFunctions);
        EXPECT_EQ(0u, exports->NumberOfNames);
    }
    const auto& importDir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (importDir.Size) {
        const auto* first = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + importDir.VirtualAddress);
        // The import list ends with a zeroed descriptor, so a first entry without a name means an
        // empty list.
        EXPECT_EQ(0u, first->Name) << "imports nothing";
    }
}
