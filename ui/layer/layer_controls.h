// The five concrete controls the screens are built from. A click reaches the window as
// WM_COMMAND with the control id in wParam's low word and lParam 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/layer/layer_control.h"

class CImage;

// Visual state of buttons and checkboxes: the frame of their strip image.
enum LayerButtonState : int {
    kStateNormal = 0,
    kStateHover = 1,
    kStatePressed = 2,
    kStateDisabled = 3,
};

// A push button: a strip of 3 or 4 frames in state order, and a caption.
class CLayerButtonCtrl : public CLayerControlBase {
  public:
    CLayerButtonCtrl();
    ~CLayerButtonCtrl() override = default;

    void SetImage(CImage* image) { image_ = image; }
    CImage* GetImage() const { return image_; }
    // disabled, pressed, hover, normal: the first that holds.
    int GetStateIndex();

    void Paint(HDC hdc) override;
    void OnMouseMove(UINT flags, int x, int y) override;
    void OnMouseEnter(UINT flags, int x, int y) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, int x, int y, int* handled) override;
    void OnLButtonUp(UINT flags, int x, int y, int* handled) override;

  protected:
    explicit CLayerButtonCtrl(int type);

    CImage* image_ = nullptr;
};

// A checkbox or option card: an 8-frame strip (the four states unchecked, then checked) drawn
// unscaled at the left edge, the caption 5 pixels right of it. A click inverts the check.
class CLayerCheckboxCtrl : public CLayerButtonCtrl {
  public:
    CLayerCheckboxCtrl();

    void SetCheck(int checked, int redraw);
    int GetCheck() const { return checked_; }

    void Paint(HDC hdc) override;
    void OnLButtonUp(UINT flags, int x, int y, int* handled) override;

  private:
    int checked_ = 0;
};

// A caption; reports clicks when clickable.
class CLayerLabelCtrl : public CLayerControlBase {
  public:
    CLayerLabelCtrl();
    ~CLayerLabelCtrl() override = default;

    void Paint(HDC hdc) override;
    void OnLButtonUp(UINT flags, int x, int y, int* handled) override;
};

// A picture, unscaled and centred or as a nine-grid, with an optional caption; reports clicks
// when clickable.
class CLayerImageCtrl : public CLayerControlBase {
  public:
    CLayerImageCtrl();
    ~CLayerImageCtrl() override = default;

    // With create flag bit 0 the control takes the image's size, keeping its top-left corner.
    void SetImage(CImage* image, int redraw);
    CImage* GetImage() const { return image_; }
    // Nine-grid mode with `center` in image pixels (null: an empty centre).
    void SetDrawNineGrid(const RECT* center);

    void Paint(HDC hdc) override;
    void OnLButtonUp(UINT flags, int x, int y, int* handled) override;

  private:
    int drawMode_ = 0;  // 0 unscaled and centred, 1 nine-grid
    RECT nineGridRect_ = {};
    CImage* image_ = nullptr;
};

// A bar growing from the left over a background strip. SetPos may come from another thread: it
// only stores and posts a redraw.
class CLayerProgress : public CLayerControlBase {
  public:
    CLayerProgress();
    ~CLayerProgress() override = default;

    virtual void SetPos(uint64_t pos, int redraw);
    uint64_t GetPos() const { return pos_.load(); }
    void SetRange(uint64_t range, int redraw);
    uint64_t GetRange() const { return range_; }
    void SetBkImage(CImage* image) { bkImage_ = image; }
    void SetBarImage(CImage* image) { barImage_ = image; }
    // The bar's width in pixels for the current position (0: no bar).
    int BarWidth() const;

    void Paint(HDC hdc) override;

  private:
    CImage* bkImage_ = nullptr;
    CImage* barImage_ = nullptr;
    uint64_t range_ = 100;
    std::atomic<uint64_t> pos_ = 0;
};
