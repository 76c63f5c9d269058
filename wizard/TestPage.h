// The test page: one page of our own that shows that a printer prints. A
// header with the maker's logo and the product name, the product's picture,
// and a block with the printer's name, its driver and the time of printing.
// The page is drawn with plain GDI calls; drawing and printing are apart so
// that the drawing can be looked at on any device context.
#pragma once
#include <windows.h>

#include <string>

#include "printers/PrinterInfo.h"

// Positions on the page are in 1/600 inch: a value becomes value x dpi / 600
// device units, truncated.
int TestPageUnits(int value, int dpi);

// The print time as the information block shows it: the pattern (the
// language module's date format) with %Y, %y, %m, %d, %H, %M, %S, %X
// (hh:mm:ss), %x (mm/dd/yy) and %% replaced; anything else is kept as it is.
std::wstring FormatPrintTime(const std::wstring& pattern, const SYSTEMTIME& time);

// Draws the whole page on dc, a device of dpiX x dpiY dots per inch. Texts,
// fonts and pictures come from the language module; the information lines
// show the printer's name and driver name (m_strPrinterName,
// m_strDriverName) and printTime. Every object the drawing makes is released
// and the context's own objects and text alignment are put back.
void DrawTestPage(HDC dc, int dpiX, int dpiY, const CPrinterInfo& printer, const SYSTEMTIME& printTime);

// Prints the test page on the spooler printer named printer.m_strPrinterName,
// with the local time of the moment of printing. True when the whole page was
// handed to the spooler (document and page ended). Otherwise false, with the
// title and status texts for the caller to show; a document already started
// is aborted, so no half job stays in the queue.
bool PrintTestPage(const CPrinterInfo& printer, std::wstring& strFailTitle, std::wstring& strFailStatus);
