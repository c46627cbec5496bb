// The window is designed in pixels at 96 dpi (form_layout.h,
// progress_layout.h); a screen of more dots per inch draws it larger by
// dpi / 96. Edges are scaled rather than sizes, so that controls that meet or
// keep apart in the design still do at any scale (rounding each size on its
// own can make neighbours overlap by a pixel).
#pragma once

namespace box_update {

inline constexpr int kDesignDpi = 96;

struct DesignRect {
  int left, top, width, height;
};

// Rounded to the nearest pixel, halves away from zero, as MulDiv does.
constexpr int ScaleToDpi(int px, int dpi) {
  const long long scaled = static_cast<long long>(px) * dpi;
  const long long half = kDesignDpi / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDpi : -((-scaled + half) / kDesignDpi));
}

constexpr DesignRect ScaleToDpi(const DesignRect& rect, int dpi) {
  const int left = ScaleToDpi(rect.left, dpi);
  const int top = ScaleToDpi(rect.top, dpi);
  return {left, top, ScaleToDpi(rect.left + rect.width, dpi) - left,
          ScaleToDpi(rect.top + rect.height, dpi) - top};
}

}  // namespace box_update
