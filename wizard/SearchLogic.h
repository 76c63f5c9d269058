// The printer search's decisions that need neither the sheet nor the web
// service: brand words, the maker's model-series prefixes, the names of the
// records put aside, the list view's texts and the route of a single record.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "NameLists.h"
#include "printers/PortIdentLogic.h"  // UpperText
#include "printers/PrinterInfo.h"

class CRegistryStore;

// The no-printer summary looks at this many of the model-series prefixes
// (NameLists.h), the search page's Next handler at all.
constexpr size_t kSummaryPrefixCount = 3;

// ParseModelSeriesPrefixes of the setting.
std::vector<std::wstring> ModelSeriesPrefixes(const CRegistryStore& store);

// True when the upper-cased name holds another vendor's brand word.
bool HasOtherBrandWord(const std::wstring& upperName);
// True when the upper-cased name holds "VARNELO", "퀸다" or one of the first
// `count` prefixes.
bool IsOwnBrandName(const std::wstring& upperName, const std::vector<std::wstring>& prefixes, size_t count);
// The name the search goes by: the model for a port device, else
// GetDriverOrModel.
std::wstring SearchName(const CPrinterInfo& record);

// The names of the records put aside when nothing was offered, upper-cased
// and joined by " / ": the maker's own, and the others (fax and document
// writers left out).
struct PutAsideNames {
    std::wstring own, other;
};
PutAsideNames CollectPutAsideNames(const PrinterList& records, const std::vector<std::wstring>& prefixes);

// The list view's four column texts of a record in the mode.
std::vector<std::wstring> SearchRowTexts(const CPrinterInfo& record, int mode);

// Where the search goes with its single record: the page index (diagnosis or
// driver update), or -1 to show the summary. deviceFound: the record's
// device answers on a port.
int SingleRecordPage(const CPrinterInfo& record, int mode, bool deviceFound);
// The summary's guide text for a single record; failureGuide is set when the
// record is not supported (Next then opens the failure guide).
std::wstring SingleRecordGuide(const CPrinterInfo& record, int mode, bool& failureGuide);
// The message for a chosen record of undecided support (string id).
UINT UndecidedRecordMessage(const std::wstring& upperName, const std::vector<std::wstring>& prefixes);
