// Lists of names held in one text: the web service's driver-name list answer
// ("A&B") and the setting of the maker's model-series prefixes ("LP,LC").
// No Windows header: this file also builds natively (and is fuzzed).
#pragma once
#include <string>
#include <vector>

// The names of a driver-name list answer ("A&B"); empty pieces are dropped.
std::vector<std::wstring> SplitDriverNames(const std::wstring& list);

// The maker's model-series prefixes: the setting "ModelSeriesPrefixes" under
// the product key (upper-case texts separated by commas), else these.
constexpr wchar_t kModelSeriesPrefixesValue[] = L"ModelSeriesPrefixes";
constexpr wchar_t kDefaultModelSeriesPrefixes[] = L"LP,LC,IJ,SP,KT";

// The prefixes of a setting's text: trimmed (spaces and tabs), upper-cased,
// empty ones left out; the built-in ones when none is left.
std::vector<std::wstring> ParseModelSeriesPrefixes(const std::wstring& text);
