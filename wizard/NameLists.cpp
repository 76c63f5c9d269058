/*
 * Cuts separator-joined text into names or prefixes, keeping their order and any duplicates.
 * Driver names keep their case and blanks, while prefixes are trimmed and upper-cased.
 */
#include "NameLists.h"

#include "printers/PortIdentLogic.h"  // UpperText

namespace {

std::wstring TrimBlanks(const std::wstring& text) {
    const wchar_t* blanks = L" \t";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos) return std::wstring();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::wstring> SplitPrefixes(const std::wstring& text) {
    std::vector<std::wstring> prefixes;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L',', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring prefix = UpperText(TrimBlanks(text.substr(start, end - start)));
        if (!prefix.empty()) prefixes.push_back(prefix);
        // Steps over the comma. After the last piece end is the text's length, so start becomes
        // length + 1 and the loop stops; "lp, ,Lc" gives LP and LC.
        start = end + 1;
    }
    return prefixes;
}

}  // namespace

std::vector<std::wstring> SplitDriverNames(const std::wstring& list) {
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(L'&', start);
        if (end == std::wstring::npos) end = list.size();
        if (end > start) names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::vector<std::wstring> ParseModelSeriesPrefixes(const std::wstring& text) {
    std::vector<std::wstring> prefixes = SplitPrefixes(text);
    // A setting of blanks and commas alone also falls back, and the built-in text goes through the
    // same splitting.
    return prefixes.empty() ? SplitPrefixes(kDefaultModelSeriesPrefixes) : prefixes;
}
