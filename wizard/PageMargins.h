// Internet Explorer's page margins, which the diagnosis brings back to their
// defaults before it prints: the string values "margin_left", "margin_top",
// "margin_right" and "margin_bottom" under
// HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\PageSetup, in inches
// written "%.6f". The default is 19.05 mm (0.75 inch) on every side.
#pragma once
#include <windows.h>

class IWizardView;

// The margins in the values' order: left, top, right, bottom.
enum { PAGE_MARGIN_COUNT = 4 };
extern const wchar_t kPageSetupKey[];
extern const wchar_t* const kPageMarginValues[PAGE_MARGIN_COUNT];

// Rounds to six decimals the way the values are written: formatted "%.6f"
// and read back.
double RoundMargin(double value);

// Reads the four margins in millimetres (each text as a number, times 25.4,
// rounded). A value that is missing or no number reads as 0. The key is
// opened with full access and made when it is missing; 0 when that fails
// (nothing is read then), else 1.
int ReadPageMargins(double millimetres[PAGE_MARGIN_COUNT]);
// True when all four are 19.05 exactly.
bool PageMarginsAreDefaults(const double millimetres[PAGE_MARGIN_COUNT]);
// Writes the default to all four values (the text 0.750000); 0 when the key
// cannot be opened or a value not written.
int ResetPageMargins();

// The diagnosis's check: when the margins can be read and are not the
// defaults, asks 61540 (Yes/No) and resets them on Yes. 1 when the margins
// are the defaults afterwards, 0 otherwise (also when the key cannot be
// opened: no question then).
int CheckPageMargins(IWizardView& view);
