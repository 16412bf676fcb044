// The GRCG registers and the polygon scan fill (see screen/grcg.h).
#include "screen/grcg.h"

#include "engine/memory_block.h"
#include "platform/pc98.h"
#include "screen/graphics.h"

#include <algorithm>
#include <cstdlib>

namespace mox {

namespace {

constexpr std::uint16_t kGrcgModePort = 0x7C;
constexpr std::uint16_t kGrcgTilePort = 0x7E;
constexpr std::uint16_t kGrcgModeMirror = 0x0495;
constexpr std::uint16_t kGrcgTileMirror = 0x0496;
constexpr std::uint16_t kPlane0Segment = 0xA800;

void grcg_mode(std::uint8_t mode) {
  cpu_cli();
  port_out(kGrcgModePort, mode);
  bios_write8(kGrcgModeMirror, mode);
  cpu_sti();
}

// The bit of pixel p (0..15) of a word as stored: pixel 0 in bit 7 of the
// lower-addressed byte, pixel 8 in bit 7 of the upper one.
std::uint16_t pixel_bits(int from, int to) {
  std::uint16_t m = 0;
  for (int p = from; p <= to; ++p)
    m = static_cast<std::uint16_t>(m | (p < 8 ? 0x80 >> p : 0x8000 >> (p - 8)));
  return m;
}

// The work areas of one fill: the edge list, the distinct rows and the index
// list of the edges of one band.
struct work_areas {
  gr_edge* edges = nullptr;
  std::int16_t* rows = nullptr;
  std::int16_t* index = nullptr;
  void* block = nullptr;
};

gr_edge g_static_edges[kPolygonStaticVertices];
std::int16_t g_static_rows[kPolygonStaticVertices];
std::int16_t g_static_index[kPolygonStaticVertices];

bool take_work_areas(int count, work_areas& w) {
  if (count <= kPolygonStaticVertices) {
    w.edges = g_static_edges;
    w.rows = g_static_rows;
    w.index = g_static_index;
    return true;
  }
  if (count > kPolygonMaxVertices) return false;
  const std::size_t n = static_cast<std::size_t>(count);
  w.block = dos_alloc(12 * n);
  if (!w.block) return false;
  auto* bytes = static_cast<std::uint8_t*>(w.block);
  w.edges = reinterpret_cast<gr_edge*>(bytes);
  w.rows = reinterpret_cast<std::int16_t*>(bytes + 8 * n);
  w.index = reinterpret_cast<std::int16_t*>(bytes + 10 * n);
  return true;
}

// x of an edge at `depth` rows below its upper end, truncating (the sort key).
std::int64_t x_at_depth(const gr_edge& e, std::int64_t depth) {
  const std::int64_t dy = e.ly - e.uy;
  if (dy == 0) return 0;
  return (static_cast<std::int64_t>(e.lx) - e.ux) * depth / dy;
}

// Left-to-right order of two edges that start on the same row: by upper x,
// then by their x at the depth of the shorter one.
bool edge_before(const gr_edge& a, const gr_edge& b) {
  if (a.ux != b.ux) return a.ux < b.ux;
  const std::int64_t depth = std::min(a.ly - a.uy, b.ly - b.uy);
  if (a.ly == a.uy || b.ly == b.uy) return false;
  return x_at_depth(a, depth) < x_at_depth(b, depth);
}

}  // namespace

void grcg_rmw() { grcg_mode(0xC0); }
void grcg_tdw() { grcg_mode(0x80); }
void grcg_off() { grcg_mode(0x00); }

void grcg_set_tiles(int colour) {
  cpu_cli();
  for (int k = 0; k < 4; ++k) {
    const std::uint8_t tile = ((colour >> k) & 1) ? 0xFF : 0x00;
    port_out(kGrcgTilePort, tile);
    bios_write8(static_cast<std::uint16_t>(kGrcgTileMirror + k), tile);
  }
  cpu_sti();
}

std::int64_t gr_mul_div(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (a == 0 || b == 0 || c == 0) return 0;
  const std::int64_t q = a * b / c;
  return q + (20 * a * b / c - 20 * q) / 10;
}

void gr_span(int x1, int x2, int y) {
  if (x1 > x2 || x1 < 0 || x2 >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  const int first = x1 / 16, last = x2 / 16;
  const int line = y * 80;
  for (int w = first; w <= last; ++w) {
    const int from = w == first ? x1 % 16 : 0;
    const int to = w == last ? x2 % 16 : 15;
    vram_write16(kPlane0Segment, static_cast<std::uint16_t>(line + 2 * w), pixel_bits(from, to));
  }
}

void gr_fill_trapezoid(gr_edge& a, gr_edge& b, int target, int colour) {
  int vx1, vy1, vx2, vy2;
  gr_get_view(vx1, vy1, vx2, vy2);
  // The stored view may name more than the screen: spans stay on it.
  vx1 = std::max(vx1, 0);
  vy1 = std::max(vy1, 0);
  vx2 = std::min(vx2, kScreenWidth - 1);
  vy2 = std::min(vy2, kScreenHeight - 1);
  grcg_rmw();
  grcg_set_tiles(colour);
  const int y0 = a.uy;
  const std::int64_t adx = static_cast<std::int64_t>(a.lx) - a.ux, ady = a.ly - a.uy;
  const std::int64_t bdx = static_cast<std::int64_t>(b.lx) - b.ux, bdy = b.ly - b.uy;
  std::int64_t xa = a.ux, xb = b.ux;
  for (int c = y0; c <= target; ++c) {
    xa = a.ux + gr_mul_div(adx, c - y0, ady);
    xb = b.ux + gr_mul_div(bdx, c - y0, bdy);
    if (c < vy1 || c > vy2) continue;
    // Edges that cross inside the band swap sides: the span still runs
    // from the left one to the right one.
    const std::int64_t xl = std::min(xa, xb), xr = std::max(xa, xb);
    if (xr < vx1 || xl > vx2) continue;
    gr_span(static_cast<int>(std::max<std::int64_t>(xl, vx1)),
            static_cast<int>(std::min<std::int64_t>(xr, vx2)), c);
  }
  grcg_off();
  if (target != a.ly) {
    a.ux = static_cast<std::int16_t>(xa);
    a.uy = static_cast<std::int16_t>(target);
  }
  if (target != b.ly) {
    b.ux = static_cast<std::int16_t>(xb);
    b.uy = static_cast<std::int16_t>(target);
  }
}

void gr_outline_polygon(int count, const gr_vertex* v, int colour) {
  if (count <= 0) return;
  if (count == 1) {
    (void)gr_pset(v[0].x, v[0].y, colour);
    return;
  }
  if (count == 2) {
    (void)gr_line(v[0].x, v[0].y, v[1].x, v[1].y, colour);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const gr_vertex& p = v[i];
    const gr_vertex& q = v[(i + 1) % count];
    (void)gr_line(p.x, p.y, q.x, q.y, colour);
  }
}

int gr_fill_polygon(int count, const gr_vertex* vertices, int border, int fill) {
  if (count < 0) return kFillBadCount;
  work_areas w;
  if (!take_work_areas(count, w)) return kFillNoMemory;
  if (count < 3) {
    gr_outline_polygon(count, vertices, border);
    dos_free(w.block);
    return kFillDone;
  }

  // Edges of the consecutive pairs with different y, and the distinct rows.
  int edges = 0, rows = 0;
  for (int i = 0; i < count; ++i) {
    const gr_vertex& p = vertices[i];
    const gr_vertex& q = vertices[(i + 1) % count];
    if (p.y == q.y) continue;
    gr_edge& e = w.edges[edges++];
    if (p.y < q.y) e = gr_edge{p.x, p.y, q.x, q.y};
    else e = gr_edge{q.x, q.y, p.x, p.y};
  }
  const bool filled = edges > 0;
  if (filled) {
    for (int i = 0; i < count; ++i) w.rows[rows++] = vertices[i].y;
    std::sort(w.rows, w.rows + rows);
    rows = static_cast<int>(std::unique(w.rows, w.rows + rows) - w.rows);

    for (int k = 0; k + 1 < rows; ++k) {
      const int top = w.rows[k], bottom = w.rows[k + 1];
      int n = 0;
      for (int i = 0; i < edges; ++i)
        if (w.edges[i].uy == top && w.edges[i].ly > top) w.index[n++] = static_cast<std::int16_t>(i);
      // Insertion sort: stable, and a band holds few edges.
      for (int i = 1; i < n; ++i) {
        const std::int16_t e = w.index[i];
        int j = i;
        for (; j > 0 && edge_before(w.edges[e], w.edges[w.index[j - 1]]); --j)
          w.index[j] = w.index[j - 1];
        w.index[j] = e;
      }
      for (int i = 0; i + 1 < n; i += 2)
        gr_fill_trapezoid(w.edges[w.index[i]], w.edges[w.index[i + 1]], bottom, fill);
    }
  }
  if (border != fill || !filled) gr_outline_polygon(count, vertices, border);
  dos_free(w.block);
  return kFillDone;
}

}  // namespace mox
