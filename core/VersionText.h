// The shape of a version text that comes from the web service before it goes
// on a command line. No Windows header: this file also builds natively (and
// is fuzzed).
#pragma once
#include <string>

// Not empty, and only ASCII letters and digits, '.', '-' and '_': a text that
// stays one argument on a command line and names no path.
bool IsPlainVersionText(const std::wstring& version);
