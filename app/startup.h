// The process entry's two stages: the first copies the uninstaller to a fresh temporary folder
// and starts the copy; the second (the copy, /READYUNINSTALL) does the work.
#pragma once

#include <windows.h>

#include <string>

// The whole of wWinMain; always 0.
int RunUninstaller(HINSTANCE instance, const wchar_t* commandLine, int show);

// 1 when the run may go on, 0 for an illegal silent call.
int CheckCaller();
// 1 when the temporary copy was started.
int RelaunchFromTempCopy(const std::wstring& commandLine);
void ReportDamagedAndOfferDownload();
std::wstring PreInitErrorText(int code);

// The image path of the process that started this one ("" when unknown), long form, at most
// 260 characters.
std::wstring GetParentProcessPath();
// The file name of a path without its last extension; "" when there is no backslash or no dot.
std::wstring ParentFileStem(const std::wstring& path);

// Whether a folder name is "{GUID}.tmp" as the program makes temporary names.
bool IsGuidTempName(const std::wstring& name);
// Whether `dir` is a temporary copy made by the first stage: a "{GUID}.tmp" folder directly in
// the temporary folder, not a link, holding only the files the first stage copies. When not,
// `why` says what is wrong, for the log.
bool IsOwnTempCopy(const std::wstring& dir, std::wstring& why);
