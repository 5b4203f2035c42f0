#pragma once
// The engine's first view brings up EGL on the toolkit's display: the GL driver's screen, its
// configuration files (one of them looked for in the home folder) and its rasterizer threads, tens of
// milliseconds on the main loop, and over a hundred while the disk is busy. EGL hands out one display per
// native display, and a display already up initializes again at once, so bringing it up on a worker
// first leaves the engine nothing to wait for.

namespace WebKitDom {

// On the main loop: the native display the engine's views will bring up, or nullptr where we do not
// know which one that is (no display yet, or one that is not X11).
void* engine_gl_display();
// On any thread: brings EGL up on `native`, and leaves it up for the engine. Without EGL, or where it
// fails, the engine's own initialization meets the same and says so.
void bring_up_gl_display(void* native);

}  // namespace WebKitDom
