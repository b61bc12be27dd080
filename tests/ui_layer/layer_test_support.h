// Fixtures of the layered-window tests: GDI+ for the whole run, pictures made in memory, a DIB
// to draw into and read back, a message pump, and a window that records what it was sent.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/message_pump.h"
#include "ui/layer/draw.h"
#include "ui/layer/image.h"
#include "ui/layer/layer_window.h"

namespace layer_test {

// Encodes a width x height picture (0xAARRGGBB per pixel, rows top first) as a PNG file.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t>& argb);
// A horizontal strip of `colors.size()` frames of frameWidth x height, frame i all colors[i]
// (COLORREF, opaque).
std::unique_ptr<CImage> MakeStrip(const std::vector<COLORREF>& colors, int frameWidth, int height);
// A picture from its pixels (0xAARRGGBB, rows top first).
std::unique_ptr<CImage> MakeImage(int width, int height, const std::vector<uint32_t>& argb);

// A top-down 32-bit DIB selected into a memory DC, cleared to transparent black.
class Canvas {
  public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return dc_; }
    // 0xAARRGGBB as stored.
    uint32_t At(int x, int y) const { return bits_[y * width_ + x]; }

  private:
    int width_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    uint32_t* bits_ = nullptr;
};

// The pixel (x, y) of a bottom-up 32-bit DIB section; 0 outside it.
uint32_t DibPixel(HBITMAP dib, int x, int y);
SIZE BitmapSize(HBITMAP bitmap);

// Whether a stored pixel shows `color` (COLORREF), allowing a small difference per channel
// (fills are drawn at alpha 254).
bool Shows(uint32_t pixel, COLORREF color, int tolerance = 3);
std::string Describe(uint32_t pixel);

// Dispatches what is queued for this thread; with `ms`, keeps doing so for that long.
inline void Pump(DWORD ms = 0) {
    test_support::PumpFor(ms);
}

// A screen for the tests: draws a flat background, records every redraw request and every
// WM_COMMAND it gets, and runs `build` from OnLayerCreate.
template <class Traits>
class TestWindowT : public CLayerWindowBase<TestWindowT<Traits>, Traits> {
  public:
    using Base = CLayerWindowBase<TestWindowT<Traits>, Traits>;
    static constexpr RECT kWholeWindow = {-1, -1, -1, -1};

    COLORREF background = RGB(0, 128, 0);
    std::function<void(TestWindowT&)> build;
    std::vector<RECT> redraws;                     // kWholeWindow for a request without a rectangle
    std::vector<WPARAM> commands;                  // wParam of each WM_COMMAND
    std::vector<UINT> timerTicks;                  // ids of OnLayerTimer
    std::vector<std::pair<WPARAM, LPARAM>> other;  // messages none of the above
    UINT recordOther = 0;                          // the message `other` records
    int backgroundDraws = 0;
    bool placeholderBackground = false;  // the base's own background

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override {
        if (msg == WM_LAYER_REDRAW)
            redraws.push_back(lParam ? *reinterpret_cast<RECT*>(lParam) : kWholeWindow);
        if (Base::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId))
            return TRUE;
        if (msg == WM_COMMAND) {
            commands.push_back(wParam);
            result = 0;
            return TRUE;
        }
        if (recordOther && msg == recordOther) {
            other.emplace_back(wParam, lParam);
            result = 0;
            return TRUE;
        }
        return FALSE;
    }
    void OnLayerCreate() override {
        if (build)
            build(*this);
    }
    void OnLayerTimer(UINT id) override { timerTicks.push_back(id); }
    void DrawBackground(HDC hdc, const RECT& client) override {
        ++backgroundDraws;
        if (placeholderBackground)
            Base::DrawBackground(hdc, client);
        else
            ui::FillAlphaRect(hdc, client, background, 255);
    }
    // Creates the window at (100, 100) with the given client size and shows it without
    // activating it; then lets the first render happen.
    HWND Open(int width, int height) {
        RECT rect = {100, 100, 100 + width, 100 + height};
        HWND hwnd = Base::Create(nullptr, &rect);
        if (hwnd) {
            ShowWindow(hwnd, SW_SHOWNOACTIVATE);
            Pump();
        }
        return hwnd;
    }
};
using LayeredTestWindow = TestWindowT<ui::LayeredWinTraits>;
using PlainTestWindow = TestWindowT<ui::PlainWinTraits>;

// Posts a mouse message with client coordinates and pumps.
void Mouse(HWND hwnd, UINT msg, int x, int y, WPARAM keys = 0);

}  // namespace layer_test
