// The layered window framework on show, for people and for screenshots (not shipped):
//   layer_sample.exe [controls | sheet] [--seconds N]
// "controls": a plain-mode window with every kind of control in each of its states (buttons
// normal, hover, pressed, disabled; checkboxes and option cards unchecked and checked; labels, a
// nine-grid picture, a progress bar, hint edit boxes). "sheet": a layered window with every skin
// image, scaled down to fit, under its id, size and frame count. Without a choice both windows
// open. The program ends when its windows are closed or after N seconds.
#include <windows.h>
#include <shellapi.h>

#include <gdiplus.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/layer/draw.h"
#include "ui/layer/edit_ex.h"
#include "ui/layer/image.h"
#include "ui/layer/layer_controls.h"
#include "ui/layer/layer_window.h"
#include "ui/layer/skin.h"

namespace {

// Every image id of the skin, in the order the sheet shows them.
constexpr int kSkinImageIds[] = {237, 238, 239, 240, 241, 242, 244, 245, 246, 247, 248, 252,
                                 254, 255, 300, 301, 302, 304, 305, 306, 307, 308, 309, 310,
                                 311, 312, 313, 314, 315, 316, 319, 320, 321, 322, 323};

constexpr COLORREF kInk = 0x333333;
constexpr COLORREF kGrey = 0x888888;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kAccent = 0xF57B2F;  // the skin's accent blue, #2F7BF5

int g_openWindows = 0;

// Creates `control` in `window` at (x, y, width, height) under the root view, which owns it.
template <class Control>
Control* Place(ui::LayerWindowCore& window, Control* control, int x, int y, int width, int height,
               int id = 0) {
    control->Create(window.Hwnd(), &window, id, x, y, width, height);
    window.GetRootView()->AddChild(control);
    return control;
}

CLayerLabelCtrl* PlaceLabel(ui::LayerWindowCore& window, const std::wstring& text, int x, int y,
                            int width, int height, int fontId = 1003, COLORREF color = kInk,
                            int format = ui::kTextFormatLeft) {
    auto* label = Place(window, new CLayerLabelCtrl, x, y, width, height);
    label->SetText(text, 0);
    label->SetFont(ui::GetFont(fontId));
    label->SetTextColor(color, 0);
    label->SetTextFormat(format);
    return label;
}

// Puts a button (or checkbox) into one visual state the way the mouse would.
void ForceState(CLayerButtonCtrl* button, int state) {
    int handled = 0;
    switch (state) {
        case kStateHover:
            button->OnMouseEnter(0, 0, 0);
            break;
        case kStatePressed:
            button->OnMouseEnter(0, 0, 0);
            button->OnLButtonDown(MK_LBUTTON, 0, 0, &handled);
            break;
        case kStateDisabled:
            button->SetEnabled(0, 0);
            break;
        default:
            break;
    }
}

const wchar_t* const kStateNames[] = {L"normal", L"hover", L"pressed", L"disabled"};

class ControlsWindow : public CLayerWindowBase<ControlsWindow, ui::PlainWinTraits> {
  public:
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 620;

    void DrawBackground(HDC hdc, const RECT& client) override {
        ui::FillAlphaRect(hdc, client, kWhite, ui::kDrawAlpha);
    }

    void OnLayerCreate() override {
        ++g_openWindows;
        PlaceLabel(*this, L"控件一览", 24, 14, 400, 32, 1013);
        AddButtonRows();
        AddCheckboxes();
        AddOptionCards();
        AddPicturesAndProgress();
        AddEdits();
    }

    void OnLayerDestroy() override {
        hintEdit_.DestroyWindow();
        textEdit_.DestroyWindow();
        if (--g_openWindows == 0)
            PostQuitMessage(0);
    }

  private:
    // One row per button image, one button per state, the state's name above the first row.
    void AddButtonRows() {
        struct Row {
            int image;
            const wchar_t* caption;
            COLORREF color;
            int width;
            int height;
        };
        const Row rows[] = {
            {323, L"解决问题", kWhite, 96, 32}, {255, L"", kWhite, 96, 32},
            {307, L"不愿意", kWhite, 96, 32},   {237, L"确定", kWhite, 106, 40},
            {241, L"取消", kGrey, 106, 40},     {304, L"再见", kWhite, 170, 44},
        };
        for (int state = 0; state < 4; ++state)
            PlaceLabel(*this, kStateNames[state], 110 + state * 175, 50, 170, 20, 1003, kGrey);
        int y = 74;
        for (const Row& row : rows) {
            PlaceLabel(*this, L"图 " + std::to_wstring(row.image), 24, y, 90, row.height, 1003,
                       kGrey);
            for (int state = 0; state < 4; ++state) {
                auto* button =
                    Place(*this, new CLayerButtonCtrl, 110 + state * 175, y, row.width, row.height);
                button->SetImage(ui::GetImage(row.image));
                button->SetText(row.caption, 0);
                button->SetFont(ui::GetFont(1006));
                button->SetTextColor(row.color, 0);
                ForceState(button, state);
            }
            y += row.height + 8;
        }
        // The close and minimise buttons are white: they sit on an accent strip.
        auto* strip = Place(*this, new CLayerControlGroup, 110, y, 695, 30);
        strip->SetBkColor(kAccent, 0);
        for (int state = 0; state < 4; ++state) {
            auto* close = new CLayerButtonCtrl;
            close->Create(Hwnd(), this, 0, state * 175 + 10, 6, 18, 18);
            close->SetImage(ui::GetImage(301));
            strip->AddChild(close);
            ForceState(close, state);
            auto* minimise = new CLayerButtonCtrl;
            minimise->Create(Hwnd(), this, 0, state * 175 + 40, 12, 20, 6);
            minimise->SetImage(ui::GetImage(302));
            strip->AddChild(minimise);
            ForceState(minimise, state);
        }
        PlaceLabel(*this, L"图 301/302", 24, y, 90, 30, 1003, kGrey);
    }

    void AddCheckboxes() {
        const int y = 390;
        PlaceLabel(*this, L"图 245", 24, y, 90, 20, 1003, kGrey);
        const wchar_t* captions[] = {L"推送过多", L"广告过多", L"内容欠丰富", L"就是不喜欢"};
        for (int i = 0; i < 8; ++i) {
            auto* box = Place(*this, new CLayerCheckboxCtrl, 110 + (i % 4) * 175, y + (i / 4) * 26,
                              150, 20, 1000 + i);
            box->SetImage(ui::GetImage(245));
            box->SetText(captions[i % 4], 0);
            box->SetFont(ui::GetFont(1006));
            box->SetTextColor(0, 0);
            box->SetCheck(i >= 4, 0);
            ForceState(box, i % 4);
        }
    }

    void AddOptionCards() {
        const int y = 450;
        PlaceLabel(*this, L"图 308/311", 24, y, 90, 20, 1003, kGrey);
        auto* first = Place(*this, new CLayerCheckboxCtrl, 110, y, 216, 106, 1008);
        first->SetImage(ui::GetImage(308));
        first->SetCheck(1, 0);
        auto* second = Place(*this, new CLayerCheckboxCtrl, 339, y, 216, 106, 1011);
        second->SetImage(ui::GetImage(311));
    }

    void AddPicturesAndProgress() {
        // The edit frame as a nine-grid, stretched far beyond its 10 x 30 pixels.
        auto* frame = Place(*this, new CLayerImageCtrl, 590, 450, 210, 40);
        const RECT center = {3, 10, 7, 20};
        frame->SetImage(ui::GetImage(246), 0);
        frame->SetDrawNineGrid(&center);
        auto* picture = Place(*this, new CLayerImageCtrl, 590, 500, 60, 60);
        picture->SetImage(ui::GetImage(252), 0);
        PlaceLabel(*this, L"图 246 九宫格\n图 252", 660, 500, 150, 60, 1003, kGrey,
                   ui::kTextVCenter);
        auto* progress = Place(*this, new CLayerProgress, 110, 580, 420, 10);
        progress->SetBkImage(ui::GetImage(247));
        progress->SetBarImage(ui::GetImage(248));
        progress->SetRange(100, 0);
        progress->SetPos(60, 0);
        PlaceLabel(*this, L"进度 60%", 24, 570, 90, 30, 1003, kGrey);
    }

    // Real child windows over nine-grid frames: one empty with its hint, one with text.
    void AddEdits() {
        const RECT center = {3, 10, 7, 20};
        auto* hintFrame = Place(*this, new CLayerImageCtrl, 560, 570, 120, 30);
        hintFrame->SetImage(ui::GetImage(246), 0);
        hintFrame->SetDrawNineGrid(&center);
        auto* textFrame = Place(*this, new CLayerImageCtrl, 690, 570, 120, 30);
        textFrame->SetImage(ui::GetImage(246), 0);
        textFrame->SetDrawNineGrid(&center);
        hintEdit_.Create(Hwnd(), RECT{563, 575, 677, 595}, 2000);
        hintEdit_.SetHint(L"请输入建议", 0);
        textEdit_.Create(Hwnd(), RECT{693, 575, 807, 595}, 2001);
        for (HWND edit : {hintEdit_.Hwnd(), textEdit_.Hwnd()})
            SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(ui::GetUiFont()), FALSE);
        SetWindowTextW(textEdit_.Hwnd(), L"中文 ABC 123");
    }

    CEditEx hintEdit_;
    CEditEx textEdit_;
};

// One skin image, scaled down to fit its box, with its id, size and frame count under it.
class SwatchCtrl : public CLayerControlBase {
  public:
    static constexpr int kCaptionHeight = 18;

    SwatchCtrl(int imageId) : CLayerControlBase(kLayerImage), imageId_(imageId) {}

    void Paint(HDC hdc) override {
        CImage* image = ui::GetImage(imageId_);
        std::wstring caption = std::to_wstring(imageId_);
        if (image && image->IsValid()) {
            SIZE size = image->GetSize();
            int width = rect_.right - rect_.left;
            int height = rect_.bottom - rect_.top - kCaptionHeight;
            // White art (the close and minimise buttons of the headers) on the accent it sits on.
            if (imageId_ == 238 || imageId_ == 301 || imageId_ == 302)
                ui::FillAlphaRect(
                    hdc, RECT{rect_.left, rect_.top, rect_.left + width, rect_.top + height},
                    kAccent, ui::kDrawAlpha);
            image->DrawPart(hdc, rect_.left, rect_.top, width, height, 0, 0, size.cx, size.cy);
            caption += L"  " + std::to_wstring(size.cx) + L"x" + std::to_wstring(size.cy);
            if (image->GetFrameCount() > 1)
                caption += L" /" + std::to_wstring(image->GetFrameCount());
        } else {
            caption += L" missing";
        }
        RECT text = {rect_.left, rect_.bottom - kCaptionHeight, rect_.left + 600, rect_.bottom};
        ui::DrawLayerText(hdc, caption, text, ui::GetFont(1003), kInk,
                          ui::kTextNoWrap | ui::kTextVCenter, ui::kDrawAlpha);
    }

  private:
    int imageId_;
};

class SheetWindow : public CLayerWindowBase<SheetWindow, ui::LayeredWinTraits> {
  public:
    static constexpr int kWidth = 1260;
    static constexpr int kHeight = 780;

    void DrawBackground(HDC hdc, const RECT& client) override {
        ui::FillAlphaRect(hdc, client, 0xF2EFEC, ui::kDrawAlpha);
    }

    void OnLayerCreate() override {
        ++g_openWindows;
        PlaceLabel(*this, L"皮肤图片", 16, 8, 300, 30, 1013);
        // Each image at most 560 x 110 pixels, never enlarged; the tallest first, in rows from
        // left to right, so that the whole skin fits on one screen.
        struct Swatch {
            int id;
            int width;
            int height;
        };
        std::vector<Swatch> swatches;
        for (int id : kSkinImageIds) {
            CImage* image = ui::GetImage(id);
            SIZE size = image && image->IsValid() ? image->GetSize() : SIZE{60, 20};
            double scale = std::min({1.0, 560.0 / size.cx, 110.0 / size.cy});
            swatches.push_back({id, std::max(1, static_cast<int>(size.cx * scale)),
                                std::max(1, static_cast<int>(size.cy * scale))});
        }
        std::stable_sort(swatches.begin(), swatches.end(),
                         [](const Swatch& a, const Swatch& b) { return a.height > b.height; });
        const int gap = 10;
        int x = 16, y = 46, rowHeight = 0;
        for (const Swatch& swatch : swatches) {
            int boxWidth = std::max(swatch.width, 90);
            if (x + boxWidth > kWidth - 16) {
                x = 16;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            Place(*this, new SwatchCtrl(swatch.id), x, y, swatch.width,
                  swatch.height + SwatchCtrl::kCaptionHeight);
            x += boxWidth + gap;
            rowHeight = std::max(rowHeight, swatch.height + SwatchCtrl::kCaptionHeight);
        }
    }

    void OnLayerDestroy() override {
        if (--g_openWindows == 0)
            PostQuitMessage(0);
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    bool showControls = true, showSheet = true;
    UINT seconds = 0;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"controls")
            showSheet = false;
        else if (arg == L"sheet")
            showControls = false;
        else if (arg == L"--seconds" && i + 1 < argc)
            seconds = static_cast<UINT>(wcstoul(argv[++i], nullptr, 10));
    }
    LocalFree(argv);

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return 1;
    ui::RegisterSkin(instance);
    {
        ControlsWindow controls;
        SheetWindow sheet;
        if (showControls) {
            RECT rect = {20, 20, 20 + ControlsWindow::kWidth, 20 + ControlsWindow::kHeight};
            if (controls.Create(nullptr, &rect, L"Layer sample: controls"))
                ShowWindow(controls.Hwnd(), SW_SHOWNORMAL);
        }
        if (showSheet) {
            RECT rect = {10, 10, 10 + SheetWindow::kWidth, 10 + SheetWindow::kHeight};
            if (sheet.Create(nullptr, &rect, L"Layer sample: skin sheet"))
                ShowWindow(sheet.Hwnd(), SW_SHOWNORMAL);
        }
        if (seconds)
            SetTimer(nullptr, 0, seconds * 1000, nullptr);
        MSG msg;
        while (g_openWindows > 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && msg.hwnd == nullptr)
                break;  // the lifetime given on the command line is over
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        for (ui::LayerWindowCore* window : {static_cast<ui::LayerWindowCore*>(&controls),
                                            static_cast<ui::LayerWindowCore*>(&sheet)}) {
            if (window->IsWindow())
                DestroyWindow(window->Hwnd());
        }
    }
    ui::ReleaseSkin();
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
