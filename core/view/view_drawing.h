// Internal to core/view: the drawing habits every part of the board screen
// shares. Not included from outside this folder.
#pragma once

#include "core/view/board_view.h"
#include "screen/graphics.h"
#include "screen/input.h"

namespace mox::view_detail {

// The pointer stays hidden while something is drawn.
struct pointer_hidden {
  pointer_hidden() { mouse_hide(); }
  ~pointer_hidden() { mouse_show(); }
  pointer_hidden(const pointer_hidden&) = delete;
  pointer_hidden& operator=(const pointer_hidden&) = delete;
};

// Draws on the page in use, then on the other one, and comes back, so that
// both pages always hold the same picture.
template <class F>
void on_both_pages(F draw) {
  const int page = view_page();
  gr_access_page(page);
  draw();
  gr_access_page(1 - page);
  draw();
  gr_access_page(page);
}

}  // namespace mox::view_detail
