/*
 * Builds the in-memory fixtures that the layer tests share, so no image files are needed.
 * EncodePng writes a minimal RGBA PNG by hand: each chunk carries a CRC-32, and the pixel data
 * goes into stored deflate blocks with an Adler-32 trailer. MakeImage and MakeStrip pass that PNG
 * to CImage::LoadFromMemory. Canvas owns a cleared top-down DIB for drawing and reading back,
 * while DibPixel reads a window's bottom-up DIB section. A global gtest environment starts GDI+
 * before the first test and shuts it down after the last.
 */
#include "tests/ui_layer/layer_test_support.h"

#include <gtest/gtest.h>

#include <gdiplus.h>

#include <cstdio>

namespace layer_test {
namespace {

// GDI+ runs for the whole test program, as it does for the whole uninstaller.
class GdiplusEnvironment : public ::testing::Environment {
  public:
    // An assertion failure here fails the whole run's environment setup, not a single test.
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

  private:
    // Returned by GdiplusStartup and needed by GdiplusShutdown.
    ULONG_PTR token_ = 0;
};
::testing::Environment* const g_gdiplus =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, as PNG chunks need. The crc argument
// lets a running value continue, and the value is inverted on entry and exit. The expression 0u -
// (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is XORed in
// without a branch.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Writes the most significant byte first, the order PNG uses for lengths, sizes and CRCs. For
// example, 300 becomes 00 00 01 2C.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts only the data, while the CRC covers type plus data but not the length. That is
// why `typed` is built before the CRC. `type` must point to 4 characters.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBigEndian(out, Crc32(typed.data(), typed.size()));
}

// zlib data of `raw` in stored (uncompressed) deflate blocks.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
    // The zlib header 0x78 0x01 means deflate with a 32 KiB window. Its 16-bit value 30721 = 31 ×
    // 991 meets zlib's rule that the header is a multiple of 31.
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t offset = 0;
    // A do-while, so that empty input still gets one final stored block of length 0.
    do {
        // A stored block holds at most 65535 bytes. For example, 70000 bytes become a block of
        // 65535 followed by one of 4465.
        size_t length = std::min<size_t>(raw.size() - offset, 65535);
        bool last = offset + length == raw.size();
        // A single byte carries BFINAL in bit 0 and BTYPE 00 (stored). LEN and then its complement
        // NLEN follow, each little-endian.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + offset, raw.begin() + offset + length);
        offset += length;
    } while (offset < raw.size());
    // Adler-32 of the uncompressed bytes, modulo 65521, with a starting at 1. It is the only
    // trailer zlib data carries, and it is written big-endian.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

}  // namespace

// Each row starts with filter byte 0, and each 0xAARRGGBB pixel is written as R, G, B, A. `argb`
// must hold width × height values.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = argb[y * width + x];
            raw.insert(raw.end(),
                       {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                        static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 24)});
        }
    }
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    // Also compression 0, filter 0 and no interlace.
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
    // The fixed 8-byte PNG signature.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoredZlib(raw));
    // IEND carries no data; only its length, type and CRC are written.
    PutChunk(png, "IEND", {});
    return png;
}

// The result of LoadFromMemory is not checked here; tests that care call IsValid.
std::unique_ptr<CImage> MakeImage(int width, int height, const std::vector<uint32_t>& argb) {
    auto image = std::make_unique<CImage>();
    std::vector<uint8_t> png = EncodePng(width, height, argb);
    image->LoadFromMemory(png.data(), png.size());
    return image;
}

// Pixel column x takes colors[x / frameWidth]; with frameWidth 4, x = 9 gives colors[2].
// SetFrameCount comes after loading, so GetFrameWidth is width / count.
std::unique_ptr<CImage> MakeStrip(const std::vector<COLORREF>& colors, int frameWidth, int height) {
    int width = frameWidth * static_cast<int>(colors.size());
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            argb[y * width + x] = ui::ToArgb(colors[x / frameWidth], 255);
    }
    auto image = MakeImage(width, height, argb);
    image->SetFrameCount(static_cast<int>(colors.size()));
    return image;
}

Canvas::Canvas(int width, int height) : width_(width) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top, so At(x, y) indexes bits_[y * width + x] without
    // flipping.
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The pixels are cleared only when CreateDIBSection returned memory. The old object is kept so
    // the destructor can select it back before deleting the bitmap.
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
    if (bits_)
        memset(bits_, 0, static_cast<size_t>(width) * height * 4);
}

Canvas::~Canvas() {
    // Deselects the bitmap before DeleteObject, since GDI does not delete a bitmap still selected
    // into a DC.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
}

uint32_t DibPixel(HBITMAP dib, int x, int y) {
    DIBSECTION section = {};
    // GetObjectW fills all of DIBSECTION only for a DIB section. A plain bitmap, or one with no
    // bits, therefore yields 0, just like a point outside.
    if (GetObjectW(dib, sizeof(section), &section) != sizeof(section) || !section.dsBm.bmBits)
        return 0;
    const BITMAP& bm = section.dsBm;
    if (x < 0 || y < 0 || x >= bm.bmWidth || y >= bm.bmHeight)
        return 0;
    // Flushes batched GDI drawing so the memory holds it before it is read.
    GdiFlush();
    // A positive-height DIB stores its rows bottom first. With height 120, y = 100 reads row 19.
    int row = bm.bmHeight - 1 - y;  // bottom-up
    return static_cast<const uint32_t*>(bm.bmBits)[row * bm.bmWidth + x];
}

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP bm = {};
    GetObjectW(bitmap, sizeof(bm), &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// Compares red, green and blue only; alpha is ignored. The stored pixel is 0xAARRGGBB, while the
// COLORREF is taken apart with GetRValue and its siblings. The tolerance is inclusive: a
// difference of 3 passes at the default.
bool Shows(uint32_t pixel, COLORREF color, int tolerance) {
    int channels[3][2] = {{static_cast<int>((pixel >> 16) & 0xFF), GetRValue(color)},
                          {static_cast<int>((pixel >> 8) & 0xFF), GetGValue(color)},
                          {static_cast<int>(pixel & 0xFF), GetBValue(color)}};
    for (auto& channel : channels) {
        if (abs(channel[0] - channel[1]) > tolerance)
            return false;
    }
    return true;
}

std::string Describe(uint32_t pixel) {
    char text[16];
    // "0x" plus 8 hex digits plus the terminator needs 11 of the 16 bytes.
    snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(pixel));
    return text;
}

void Mouse(HWND hwnd, UINT msg, int x, int y, WPARAM keys) {
    // Posts rather than sends, so the message passes through the queue like real input; Pump then
    // dispatches it. x goes in the low word and y in the high word.
    PostMessageW(hwnd, msg, keys, MAKELPARAM(x, y));
    Pump();
}

}  // namespace layer_test
