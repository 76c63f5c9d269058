// Small files of the program that are written whole or not at all: the new
// content goes into NAME.new first, which then replaces NAME. A reader that
// finds no NAME takes a NAME.new that a replacement left behind.
#pragma once
#include <string>

// False when neither file can be read, or the file is larger than maxBytes.
bool ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string& bytes);
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
// Deletes NAME and NAME.new.
void DeleteWholeFile(const std::wstring& path);
// NAME in the folder of another file's path ("" when that path is empty).
std::wstring FileBeside(const std::wstring& otherFile, const wchar_t* name);
