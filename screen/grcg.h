// The graphic charger (GRCG) and the scan fill of polygons that writes its
// spans through it: the sloped edges of raised and sunken boxes and the
// shadows of windows.
//
// GRCG registers: mode port 7Ch (80h tile write, C0h read-modify-write, 00h
// off), tile port 7Eh written four times in a row for planes 0..3. Every
// write is mirrored into the BIOS work area: the mode into 0000:0495, the
// tiles into 0000:0496..0499.
//
// The fill cuts the polygon into horizontal bands between the distinct y
// values of its vertices and fills each band as trapezoids between pairs of
// edges sorted left to right. With the GRCG in read-modify-write mode one
// 16-bit write to plane 0 sets the chosen pixels of all four planes to the
// tile colour.
#pragma once

#include <cstdint>

namespace mox {

// A polygon vertex: two signed 16-bit words, pixels.
struct gr_vertex {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// An edge of one fill: its upper end (smaller y) and its lower end. The
// upper end moves down band by band; it stays between the two vertices, so
// 16 bits hold it (the differences are taken wide).
struct gr_edge {
  std::int16_t ux = 0, uy = 0;
  std::int16_t lx = 0, ly = 0;
};
static_assert(sizeof(gr_edge) == 8);

// Up to this many vertices the fill uses static work areas; beyond, one
// memory block of 12 bytes a vertex for the time of the fill.
inline constexpr int kPolygonStaticVertices = 341;
// 12 bytes a vertex must fit one 64 KB block.
inline constexpr int kPolygonMaxVertices = 5461;

inline constexpr int kFillDone = 0;
inline constexpr int kFillBadCount = 1;
inline constexpr int kFillNoMemory = -1;

// GRCG modes (interrupts are disabled around the writes).
void grcg_rmw();
void grcg_tdw();
void grcg_off();
// For plane k = 0..3 the tile is FFh when bit k of the colour is set, else 00h.
void grcg_set_tiles(int colour);

// Fills the polygon (closed implicitly) in the fill colour and outlines it
// in the border colour when that differs or when nothing could be filled (all
// vertices on one row); 0 vertices draw nothing, 1 a pixel and 2 a line in the
// border colour. Returns 0, 1 for a negative count, -1 when the work block
// cannot be had or the count is above kPolygonMaxVertices (nothing drawn).
// Rows outside the view are skipped and spans cut to the view and the screen.
[[nodiscard]] int gr_fill_polygon(int count, const gr_vertex* vertices, int border, int fill);

// Sets pixels x1..x2 of row y in plane 0 by 16-bit writes (with the GRCG in
// read-modify-write mode: in every plane, to the tile colour). Expects
// x1 <= x2, both on the screen, and y on the screen; anything else is not
// drawn.
void gr_span(int x1, int x2, int y);

// Fills between edges a and b, which start on the same row, from that row to
// `target` inclusive in `colour`, clipped to the view; then moves the upper
// end of each edge that goes on below `target` to its point on that row.
// Where the two edges cross, each row's span still runs left to right.
void gr_fill_trapezoid(gr_edge& a, gr_edge& b, int target, int colour);

// 1 vertex: a pixel; 2: one line; more: lines from each vertex to the next
// and from the last back to the first.
void gr_outline_polygon(int count, const gr_vertex* vertices, int colour);

// a * b / c rounded to the nearest integer, halves away from zero; 0 when
// any of a, b, c is 0. Taken wide, so that no product wraps.
[[nodiscard]] std::int64_t gr_mul_div(std::int64_t a, std::int64_t b, std::int64_t c);

}  // namespace mox
