/*
 * Rectangles taken from the form and progress layout tables, plus a few hand-made ones, are scaled
 * to seven screen densities and compared pairwise. Rectangles that do not overlap in the design
 * must not overlap after scaling, and one nested in another must stay nested. A second test pins
 * the rounding of single coordinates, which the rectangle scaling has to agree with at its edges.
 */
#include "box_update/ports/design_scale.h"

#include <gtest/gtest.h>

#include <vector>

#include "box_update/ports/form_layout.h"
#include "box_update/ports/progress_layout.h"

namespace box_update {
namespace {

bool Overlap(const DesignRect& a, const DesignRect& b) {
  // The comparisons are strict, so rectangles that merely share an edge do not count as
  // overlapping.
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

bool Inside(const DesignRect& inner, const DesignRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top &&
         inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

std::vector<DesignRect> DesignedRects() {
  std::vector<DesignRect> rects;
  for (const ControlLayout& layout : kFormLayout) {
    if (layout.control == Control::Form1) continue;
    const ControlLayout& parent = LayoutOf(layout.parent);
    // Children of Form1 already use form coordinates. Others are shifted by their parent's left
    // and top, so parent and child can be compared directly.
    const int dx = layout.parent == Control::Form1 ? 0 : parent.left;
    const int dy = layout.parent == Control::Form1 ? 0 : parent.top;
    rects.push_back({layout.left + dx, layout.top + dy, layout.width, layout.height});
  }
  for (const ProgressControlLayout& layout :
       {kProgressBarLayout, kProgressLabelLayout, kStopButtonLayout, kStallNoticeLayout}) {
    rects.push_back({layout.left, layout.top, layout.width, layout.height});
  }
  // Neighbours that meet edge to edge, where rounding sizes alone would
  // overlap them at 150 %.
  rects.push_back({1, 0, 1, 3});
  // At 144 dpi the rectangle {1, 0, 1, 3} gets left 2; a separately rounded width of 2 would end
  // it at 4, past this one's left edge of 3.
  rects.push_back({2, 0, 1, 3});
  rects.push_back({1, 3, 1, 1});
  return rects;
}

TEST(DesignScale, KeepsTheDesignsNeighboursApartAndNestingAtEveryScale) {
  const std::vector<DesignRect> design = DesignedRects();
  for (const int dpi : {96, 120, 144, 168, 192, 240, 288}) {
    SCOPED_TRACE(dpi);
    for (std::size_t i = 0; i < design.size(); ++i) {
      const DesignRect scaled = ScaleToDpi(design[i], dpi);
      // Each size stays within a pixel of the exact one.
      EXPECT_NEAR(scaled.width, design[i].width * dpi / 96.0, 1.0);
      EXPECT_NEAR(scaled.height, design[i].height * dpi / 96.0, 1.0);
      for (std::size_t j = 0; j < design.size(); ++j) {
        if (i == j) continue;
        const DesignRect other = ScaleToDpi(design[j], dpi);
        if (!Overlap(design[i], design[j])) {
          EXPECT_FALSE(Overlap(scaled, other)) << i << " and " << j;
        }
        if (Inside(design[i], design[j])) {
          EXPECT_TRUE(Inside(scaled, other)) << i << " in " << j;
        }
      }
    }
  }
}

TEST(DesignScale, RoundsToTheNearestPixelAsTheSystemDoes) {
  struct Case {
    int px, dpi, scaled;
  };
  // Halves round away from zero: 19 at 144 dpi is 28.5 and gives 29, and -1 gives -2 from -1.5.
  for (const Case& c : {Case{16, 96, 16}, Case{16, 120, 20}, Case{19, 120, 24}, Case{19, 144, 29},
                        Case{1, 144, 2}, Case{-1, 144, -2}, Case{-7, 120, -9}, Case{639, 192, 1278}}) {
    EXPECT_EQ(ScaleToDpi(c.px, c.dpi), c.scaled) << c.px << " at " << c.dpi;
  }
}

}  // namespace
}  // namespace box_update
