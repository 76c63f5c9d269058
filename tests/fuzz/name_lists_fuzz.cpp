// The service's driver-name list answer ("A&B", ANSI bytes) and the same text
// as the model-series prefixes setting ("LP,LC"): no empty or joined name
// comes out, and nothing of the text is lost.
#include "FuzzSupport.h"
#include "printers/PortIdentLogic.h"
#include "wizard/NameLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring text = fuzz::WideFromAnsi(fuzz::Bytes(data, size));

    std::vector<std::wstring> names = SplitDriverNames(text);
    std::wstring joined, squeezed;
    for (const std::wstring& name : names) {
        FUZZ_CHECK(!name.empty() && !fuzz::Contains(name, L'&'));
        joined += joined.empty() ? name : L"&" + name;
    }
    // The text without its empty pieces.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && (squeezed.empty() || squeezed.back() == L'&')) continue;
        squeezed += text[i];
    }
    if (!squeezed.empty() && squeezed.back() == L'&') squeezed.pop_back();
    FUZZ_CHECK(joined == squeezed);

    std::vector<std::wstring> prefixes = ParseModelSeriesPrefixes(text);
    FUZZ_CHECK(!prefixes.empty());
    for (const std::wstring& prefix : prefixes) {
        FUZZ_CHECK(!prefix.empty() && !fuzz::Contains(prefix, L','));
        FUZZ_CHECK(prefix.front() != L' ' && prefix.front() != L'\t' && prefix.back() != L' ' && prefix.back() != L'\t');
        FUZZ_CHECK(UpperText(prefix) == prefix);
    }
    return 0;
}
