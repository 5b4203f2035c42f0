#include "platform/webkit-dom/engine/gl-display-ahead.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>

#include <cstdlib>
#include <mutex>

#include "common/log.h"

namespace {

// Held while a display comes up. A program that ends meanwhile waits for it at its exit, before the
// libraries' own ends tear down what the worker is in.
std::mutex bringing_up;

void wait_for_bring_up() { const std::lock_guard lock(bringing_up); }

}  // namespace

namespace WebKitDom {

void* engine_gl_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(wait_for_bring_up); });
  return gdk_x11_display_get_xdisplay(display);
}

void bring_up_gl_display(void* native) {
  if (!native) return;
  const std::lock_guard lock(bringing_up);
  // Through the same library and entry point as the engine's, so that both get the one display; kept,
  // as the engine keeps it.
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!egl) return;
  auto get_proc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(egl, "eglGetProcAddress"));
  auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(dlsym(egl, "eglInitialize"));
  auto platform_display =
      get_proc ? reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(get_proc("eglGetPlatformDisplayEXT"))
               : nullptr;
  if (!initialize || !platform_display) return;
  const gint64 start = g_get_monotonic_time();
  EGLDisplay display = platform_display(EGL_PLATFORM_X11_KHR, native, nullptr);
  // Never terminated: the engine goes on with it.
  if (display == EGL_NO_DISPLAY || !initialize(display, nullptr, nullptr)) return;
  HLOG_DEBUG("Brought up the web engine's GL display in %lld ms",
             static_cast<long long>((g_get_monotonic_time() - start) / 1000));
}

}  // namespace WebKitDom
