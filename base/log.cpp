#include "base/log.h"

#include <windows.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "base/handle.h"
#include "base/path.h"
#include "base/strings.h"

namespace {

constexpr size_t kMaxMessage = 512;           // characters, terminator included
constexpr LONGLONG kMaxLogSize = 0x40000000;  // 1 GiB
constexpr size_t kFlushThreshold = 100;
constexpr DWORD kIdleCloseMs = 500;

std::wstring TimestampText() {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    wchar_t text[32] = {};
    _snwprintf(text, 31, L"%04d-%02d-%02d %02d:%02d:%02d ", now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond);
    return text;
}

}  // namespace

CSmartLogger::CSmartLogger() = default;

CSmartLogger::~CSmartLogger() {
    HANDLE timer;
    {
        // Lines still pending are dropped, not written: a destructor at exit must not block on
        // I/O.
        _BaseModule::CAutoLocker guard(lock_);
        pending_.clear();
        timer = std::exchange(idleTimer_, nullptr);
    }
    // Waits for a check that is running (it takes the lock, so not while holding it).
    if (timer)
        DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
    _BaseModule::CAutoLocker guard(lock_);
    CloseFile();
}

void CSmartLogger::SetPath(const std::wstring& path) {
    {
        _BaseModule::CAutoLocker guard(lock_);
        CloseFile();
        path_ = path;
    }
    base::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    LARGE_INTEGER size = {};
    bool tooLarge = GetFileSizeEx(file.Get(), &size) && size.QuadPart > kMaxLogSize;
    file.Reset();
    if (tooLarge)
        DeleteFileW(path.c_str());
}

void CSmartLogger::LogV(const wchar_t* format, va_list args) {
    wchar_t buffer[kMaxMessage] = {};
    _vsnwprintf(buffer, kMaxMessage - 1, format, args);
    buffer[kMaxMessage - 1] = L'\0';
    Append(buffer);
    Flush();
}

void CSmartLogger::Log(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

void CSmartLogger::LogA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogAV(format, args);
    va_end(args);
}

void CSmartLogger::LogAV(const char* format, va_list args) {
    char buffer[kMaxMessage] = {};
    _vsnprintf(buffer, kMaxMessage - 1, format, args);
    buffer[kMaxMessage - 1] = '\0';
    std::wstring wide = base::FromCodePage(CP_THREAD_ACP, buffer);
    if (wide.size() >= kMaxMessage)
        wide.resize(kMaxMessage - 1);
    Append(wide);
    Flush();
}

size_t CSmartLogger::Append(const std::wstring& text) {
    std::wstring line = TimestampText() + text;
    if (line.empty() || line.back() != L'\n')
        line += L'\n';
    size_t count;
    {
        _BaseModule::CAutoLocker guard(lock_);
        pending_.push_back(std::move(line));
        count = pending_.size();
    }
    if (count > kFlushThreshold)
        Flush();
    return count;
}

int CSmartLogger::Flush() {
    _BaseModule::CAutoLocker guard(lock_);
    if (path_.empty())
        return 0;
    int result = 0;
    if (FILE* file = OpenFile()) {
        if (bannerPending_) {
            std::wstring banner =
                L"\r\n================== Start Log:" + TimestampText() + L"==================\n";
            fputws(banner.c_str(), file);
            bannerPending_ = false;
        }
        for (const std::wstring& line : pending_)
            fputws(line.c_str(), file);
        // Handed to the system before Log returns: what the process wrote survives its crash.
        // A file that can no longer be written is opened afresh next time.
        if (fflush(file) != 0)
            CloseFile();
        lastWrite_ = GetTickCount();
        result = 1;
    }
    pending_.clear();
    return result;
}

FILE* CSmartLogger::OpenFile() {
    if (file_)
        return file_;
    std::wstring dir = path::DirName(path_);
    if (!dir.empty() && !path::DirExists(dir))
        SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
    if (!dir.empty() && !path::DirExists(dir))
        return nullptr;
    // Kept open while lines keep coming: opening and closing the file for every line cost more
    // than the work most lines report (a file sweep logs each file). Append-only access makes
    // the system put every write at the end of the file, also when the other stage appends at
    // the same time; others may read, write, rename or delete the file meanwhile.
    HANDLE handle = CreateFileW(path_.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    // Text mode through the C library, as the file has always been written: each wide line is
    // turned into the current locale's code page, "\n" into "\r\n".
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_TEXT);
    if (fd == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    file_ = _wfdopen(fd, L"a");
    if (!file_) {
        _close(fd);
        return nullptr;
    }
    // A reader that does not share writing (a copy, an editor) can open the file again once the
    // lines stop for a moment.
    if (!idleTimer_ && !CreateTimerQueueTimer(&idleTimer_, nullptr, &CSmartLogger::OnIdleCheck,
                                              this, kIdleCloseMs, kIdleCloseMs, WT_EXECUTEDEFAULT))
        idleTimer_ = nullptr;
    return file_;
}

void CALLBACK CSmartLogger::OnIdleCheck(void* self, BOOLEAN) {
    CSmartLogger& logger = *static_cast<CSmartLogger*>(self);
    _BaseModule::CAutoLocker guard(logger.lock_);
    if (!logger.idleTimer_)
        return;  // being destroyed
    if (logger.file_ && GetTickCount() - logger.lastWrite_ < kIdleCloseMs)
        return;
    logger.CloseFile();
    // From inside its own callback the timer can only be deleted without waiting.
    DeleteTimerQueueTimer(nullptr, std::exchange(logger.idleTimer_, nullptr), nullptr);
}

void CSmartLogger::CloseFile() {
    if (file_)
        fclose(file_);
    file_ = nullptr;
}

CSmartLogger& Logger() {
    static CSmartLogger* logger = new CSmartLogger();
    return *logger;
}

void Log(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    Logger().LogV(format, args);
    va_end(args);
}

void LogA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Logger().LogAV(format, args);
    va_end(args);
}
