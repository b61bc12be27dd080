// The streams and callbacks that the 7z engine calls. COM-style objects: reference counted
// through the 7-Zip sources' own macros (Common/MyCom.h), created with new and freed by their last
// Release. Their count starts at zero, as 7-Zip's does: whoever keeps one takes a reference
// (NewComObject).
#pragma once

#include <windows.h>
#include <ole2.h>

// Counted with interlocked operations: the engine may release a stream on a thread of its own.
#ifndef Z7_COM_USE_ATOMIC
#define Z7_COM_USE_ATOMIC
#endif
#include <7zip/Archive/IArchive.h>
#include <Common/MyCom.h>

#include <string>
#include <utility>
#include <vector>

#include "base/com_ptr.h"
#include "base/handle.h"
#include "config/seven_zip.h"

namespace config {

// A read-only stream over a file handle, closed on the last release.
class CInFileStream final : public IInStream, public IStreamGetSize, public CMyUnknownImp {
    Z7_COM_UNKNOWN_IMP_3(IInStream, ISequentialInStream, IStreamGetSize)

  public:
    explicit CInFileStream(HANDLE file) : file_(file) {}
    // Opens `path` for reading (others may read too); null when it cannot.
    static base::ComPtr<IInStream> Open(const std::wstring& path);

    Z7_IFACE_COM7_IMP(ISequentialInStream)
    Z7_IFACE_COM7_IMP(IInStream)
    Z7_IFACE_COM7_IMP(IStreamGetSize)

  private:
    ~CInFileStream() = default;
    base::UniqueHandle file_;
};

// A write stream over a created file, closed on the last release or by Close.
class COutFileStream final : public IOutStream, public CMyUnknownImp {
    Z7_COM_UNKNOWN_IMP_2(IOutStream, ISequentialOutStream)

  public:
    explicit COutFileStream(HANDLE file) : file_(file) {}

    HANDLE Handle() const { return file_.Get(); }
    void Close() { file_.Reset(); }

    Z7_IFACE_COM7_IMP(ISequentialOutStream)
    Z7_IFACE_COM7_IMP(IOutStream)

  private:
    ~COutFileStream() = default;
    base::UniqueHandle file_;
};

// A read-only stream over memory the caller keeps alive, for extracting from a buffer.
class CInBufferStream final : public IInStream, public IStreamGetSize, public CMyUnknownImp {
    Z7_COM_UNKNOWN_IMP_3(IInStream, ISequentialInStream, IStreamGetSize)

  public:
    CInBufferStream(const void* data, size_t size)
        : data_(static_cast<const BYTE*>(data)), size_(size) {}

    Z7_IFACE_COM7_IMP(ISequentialInStream)
    Z7_IFACE_COM7_IMP(IInStream)
    Z7_IFACE_COM7_IMP(IStreamGetSize)

  private:
    ~CInBufferStream() = default;
    const BYTE* data_;
    size_t size_;
    UInt64 position_ = 0;
};

// Accepts the engine's progress while an archive opens; offers no password.
class CArchiveOpenCallback final : public IArchiveOpenCallback, public CMyUnknownImp {
    // Only the progress interface: asked for a password interface, the engine gets none, so an
    // encrypted archive fails to open instead of waiting for input nobody can give.
    Z7_COM_UNKNOWN_IMP_1(IArchiveOpenCallback)

  public:
    Z7_IFACE_COM7_IMP(IArchiveOpenCallback)

  private:
    ~CArchiveOpenCallback() = default;
};

// Writes each item of `archive` below `outDirectory`.
class CArchiveExtractCallback final : public IArchiveExtractCallback, public CMyUnknownImp {
    Z7_COM_UNKNOWN_IMP_2(IArchiveExtractCallback, IProgress)

  public:
    CArchiveExtractCallback(IInArchive* archive, const std::wstring& outDirectory,
                            IExtractObserver* observer);

    // True when some item failed (could not be written, or the engine reported it damaged).
    bool Failed() const { return failed_; }
    // Items left out because their names would leave the output directory.
    int SkippedCount() const { return skipped_; }

    Z7_IFACE_COM7_IMP(IProgress)
    Z7_IFACE_COM7_IMP(IArchiveExtractCallback)

  private:
    ~CArchiveExtractCallback();
    void FinishItem(bool good);

    IInArchive* archive_;  // kept alive by Extract7z for the whole extraction
    std::wstring outDirectory_;
    IExtractObserver* observer_;
    // The item in progress.
    std::wstring itemPath_;
    bool itemIsDir_ = false;
    bool itemHasTime_ = false;
    FILETIME itemTime_ = {};
    bool itemHasAttrib_ = false;
    UInt32 itemAttrib_ = 0;
    COutFileStream* outFile_ = nullptr;  // owns one reference
    bool failed_ = false;
    int skipped_ = 0;
};

// A new `Object` held by a pointer to its `Interface`, which owns the one reference.
template <typename Interface, typename Object, typename... Args>
base::ComPtr<Interface> NewComObject(Args&&... args) {
    Interface* object = new Object(std::forward<Args>(args)...);
    // Through the interface: the macros keep AddRef and Release private to the class.
    object->AddRef();
    base::ComPtr<Interface> owner;
    *owner.Put() = object;
    return owner;
}

}  // namespace config
