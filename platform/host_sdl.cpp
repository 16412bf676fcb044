// The SDL2 host: a window scaled by an integer factor, the real keyboard and
// mouse, real time. Frames are shown at most 60 times a second by the
// machine; the window's close button is ignored, since the programs end only
// through their own menus. Pacing (machine time never running ahead of real
// time) lives here, not in the machine.
//
// The SDL library is loaded when the first window is asked for, not when
// the program starts: a program on the console (or headless) never loads it
// nor the many libraries behind it.
#include "platform/host.h"
#include "platform/lazy_library.h"
#include "platform/pc98.h"
#include "platform/script.h"

#include <SDL.h>
#include <time.h>

#include <deque>
#include <vector>

namespace mox {

namespace {

// The SDL functions this host calls, looked up in the library once.
#define MOX_SDL_CALLS(X) \
  X(SDL_CreateRenderer) \
  X(SDL_CreateTexture) \
  X(SDL_CreateWindow) \
  X(SDL_DestroyRenderer) \
  X(SDL_DestroyTexture) \
  X(SDL_DestroyWindow) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_GetError) \
  X(SDL_GetMouseFocus) \
  X(SDL_GetRendererOutputSize) \
  X(SDL_InitSubSystem) \
  X(SDL_PollEvent) \
  X(SDL_QuitSubSystem) \
  X(SDL_RenderClear) \
  X(SDL_RenderCopy) \
  X(SDL_RenderPresent) \
  X(SDL_RenderReadPixels) \
  X(SDL_RenderSetIntegerScale) \
  X(SDL_RenderSetLogicalSize) \
  X(SDL_ShowCursor) \
  X(SDL_StartTextInput) \
  X(SDL_UpdateTexture) \
  X(SDL_WarpMouseInWindow)

struct sdl_calls {
  MOX_SDL_CALLS(MOX_LAZY_FIELD)
};
constinit const char* const kSdlNames[] = {MOX_SDL_CALLS(MOX_LAZY_NAME)};
lazy_calls<sdl_calls> g_sdl{"libSDL2-2.0.so.0", kSdlNames};

// Set by sdl_host_open before any other function here runs.
const sdl_calls* sdl = nullptr;

struct sdl_context {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int scale = 1;
  std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(640 * 400);
  std::deque<host_event> pending;
  std::int64_t start_us = 0;
  // Machine time matched to `start`, once the first pace has set it. It is
  // negative whenever real time ran ahead of machine time before then.
  std::int64_t pace_origin_us = 0;
  bool pace_origin_set = false;
};

// (<chrono> is not used: its literals do not survive the CP932 execution set.)
std::int64_t monotonic_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::int64_t real_us(const sdl_context& c) { return monotonic_us() - c.start_us; }

void sleep_us(std::int64_t us) {
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
  nanosleep(&ts, nullptr);
}

int pc98_code(SDL_Keycode k) {
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kKeyCodeReturn;
    case SDLK_ESCAPE: return kKeyCodeEsc;
    case SDLK_TAB: return kKeyCodeTab;
    case SDLK_BACKSPACE: return kKeyCodeBs;
    case SDLK_INSERT: return kKeyCodeIns;
    case SDLK_DELETE: return kKeyCodeDel;
    case SDLK_UP: return kKeyCodeUp;
    case SDLK_DOWN: return kKeyCodeDown;
    case SDLK_LEFT: return kKeyCodeLeft;
    case SDLK_RIGHT: return kKeyCodeRight;
    case SDLK_HOME: return kKeyCodeHome;
    case SDLK_END: return kKeyCodeHelp;
    case SDLK_PAGEUP: return kKeyCodeRollDown;
    case SDLK_PAGEDOWN: return kKeyCodeRollUp;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kKeyCodeShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return kKeyCodeCtrl;
    default: break;
  }
  if (k >= SDLK_F1 && k <= SDLK_F10) return kKeyCodeF1 + static_cast<int>(k - SDLK_F1);
  return -1;
}

void translate(sdl_context& c, const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = ev.type == SDL_KEYDOWN;
      int code = pc98_code(ev.key.keysym.sym);
      if (code >= 0) {
        if (down || code == kKeyCodeShift || code == kKeyCodeCtrl) {
          c.pending.push_back(key_event(code, down));
        }
        return;
      }
      // Control letters (Ctrl-C is the key 3 in a graphical program).
      if (down && (ev.key.keysym.mod & KMOD_CTRL) && ev.key.keysym.sym >= SDLK_a &&
          ev.key.keysym.sym <= SDLK_z) {
        const char control = static_cast<char>(ev.key.keysym.sym - SDLK_a + 1);
        c.pending.push_back(text_event(&control, 1));
      }
      return;
    }
    case SDL_TEXTINPUT: {
      for (const host_event& t : text_keystrokes(ev.text.text)) c.pending.push_back(t);
      return;
    }
    case SDL_MOUSEMOTION:
      c.pending.push_back(mouse_move_event(ev.motion.x / c.scale, ev.motion.y / c.scale));
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (ev.button.button != SDL_BUTTON_LEFT && ev.button.button != SDL_BUTTON_RIGHT) return;
      c.pending.push_back(mouse_button_event(ev.button.button == SDL_BUTTON_LEFT ? 0 : 1,
                                             ev.type == SDL_MOUSEBUTTONDOWN));
      return;
    default: return;  // SDL_QUIT (the close button) included: ignored
  }
}

bool sdl_lock(void* ctx, host_frame& f) {
  auto& c = *static_cast<sdl_context*>(ctx);
  f.pixels = c.frame.data();
  f.pitch = 640;
  return true;
}

void sdl_present(void* ctx) {
  auto& c = *static_cast<sdl_context*>(ctx);
  sdl->SDL_UpdateTexture(c.texture, nullptr, c.frame.data(), 640 * 4);
  sdl->SDL_RenderClear(c.renderer);
  sdl->SDL_RenderCopy(c.renderer, c.texture, nullptr, nullptr);
  sdl->SDL_RenderPresent(c.renderer);
}

bool sdl_poll(void* ctx, const host_machine_view&, host_event& e) {
  auto& c = *static_cast<sdl_context*>(ctx);
  if (c.pending.empty()) {
    SDL_Event ev;
    while (sdl->SDL_PollEvent(&ev)) translate(c, ev);
  }
  if (c.pending.empty()) return false;
  e = c.pending.front();
  c.pending.pop_front();
  return true;
}

std::int64_t sdl_clock(void* ctx, std::int64_t) { return real_us(*static_cast<sdl_context*>(ctx)); }

// Machine time that runs ahead of real time is slept off.
void sdl_pace(void* ctx, std::int64_t machine_us) {
  auto& c = *static_cast<sdl_context*>(ctx);
  std::int64_t real = real_us(c);
  if (!c.pace_origin_set) {
    c.pace_origin_us = machine_us - real;
    c.pace_origin_set = true;
  }
  std::int64_t ahead = machine_us - c.pace_origin_us - real;
  if (ahead > 2000) sleep_us(ahead);
  // Machine time that fell behind (long computation) is not made up for.
  else if (ahead < -20000) c.pace_origin_us = machine_us - real;
}

void sdl_warp(void* ctx, int x, int y) {
  auto& c = *static_cast<sdl_context*>(ctx);
  if (sdl->SDL_GetMouseFocus() == c.window) sdl->SDL_WarpMouseInWindow(c.window, x * c.scale, y * c.scale);
}

bool sdl_spent(void*, const host_machine_view&) { return false; }

void sdl_shutdown(void* ctx) {
  auto* c = static_cast<sdl_context*>(ctx);
  if (c->texture) sdl->SDL_DestroyTexture(c->texture);
  if (c->renderer) sdl->SDL_DestroyRenderer(c->renderer);
  if (c->window) sdl->SDL_DestroyWindow(c->window);
  sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
  delete c;
}

// The renderer's output of the last presented frame (drawn again from its
// texture, since the buffer behind a present is undefined), sampled at the
// centre of each scaled pixel.
bool sdl_read_back(void* ctx, std::uint32_t* pixels) {
  auto& c = *static_cast<sdl_context*>(ctx);
  sdl->SDL_RenderClear(c.renderer);
  sdl->SDL_RenderCopy(c.renderer, c.texture, nullptr, nullptr);
  int w = 0, h = 0;
  if (sdl->SDL_GetRendererOutputSize(c.renderer, &w, &h) != 0 || w < 640 || h < 400) return false;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  if (sdl->SDL_RenderReadPixels(c.renderer, nullptr, SDL_PIXELFORMAT_RGB888, out.data(), w * 4) != 0)
    return false;
  const int sx = w / 640, sy = h / 400;
  const int ox = (w - 640 * sx) / 2, oy = (h - 400 * sy) / 2;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x)
      pixels[y * 640 + x] =
          out[static_cast<std::size_t>(oy + y * sy + sy / 2) * w + ox + x * sx + sx / 2] & 0xFFFFFF;
  return true;
}

const host_ops kSdlOps = {"sdl",    sdl_lock, sdl_present, sdl_poll,     sdl_clock,
                          sdl_pace, sdl_warp, sdl_spent,   sdl_shutdown, sdl_read_back};

}  // namespace

const char* sdl_error_text() { return sdl != nullptr ? sdl->SDL_GetError() : g_sdl.error.c_str(); }

bool sdl_host_open(host& h) {
  if (sdl == nullptr) sdl = g_sdl.get();
  if (sdl == nullptr || sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  auto* c = new sdl_context;
  c->start_us = monotonic_us();
  int scale = 2;
  SDL_Rect bounds;
  if (sdl->SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
    scale = 1;
    while ((scale + 1) * 640 <= bounds.w && (scale + 1) * 400 <= bounds.h - 40 && scale < 3) ++scale;
  }
  c->scale = scale;
  c->window = sdl->SDL_CreateWindow("MOX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale,
                               400 * scale, 0);
  if (c->window) c->renderer = sdl->SDL_CreateRenderer(c->window, -1, 0);
  if (!c->renderer && c->window) c->renderer = sdl->SDL_CreateRenderer(c->window, -1, SDL_RENDERER_SOFTWARE);
  if (c->renderer) {
    sdl->SDL_RenderSetLogicalSize(c->renderer, 640, 400);
    sdl->SDL_RenderSetIntegerScale(c->renderer, SDL_TRUE);
    c->texture = sdl->SDL_CreateTexture(c->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   640, 400);
  }
  if (!c->texture) {
    sdl_shutdown(c);
    return false;
  }
  sdl->SDL_ShowCursor(SDL_DISABLE);  // the machine draws its own pointer
  sdl->SDL_StartTextInput();
  h.ops = &kSdlOps;
  h.context = c;
  return true;
}

}  // namespace mox
