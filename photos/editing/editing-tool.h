#pragma once
// The base of every editing tool. The photo page drives its life: it makes a tool for one activation,
// asks it for the picture to show while it runs, activates it on a canvas, forwards pointer, key and
// paint events, and takes the result from "applied", "cancelled" or "aborted". Main loop only.
#include <cairomm/context.h>
#include <gdk/gdk.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>

#include "photos/editing/editing-tool-window.h"
#include "photos/editing/photo-canvas.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixbuf-ptr.h"
#include "photos/imaging/scaling.h"

class Command;
class Photo;

namespace EditingTools {

class EditingTool {
 public:
  virtual ~EditingTool();
  EditingTool(const EditingTool&) = delete;
  EditingTool& operator=(const EditingTool&) = delete;

  // A subclass calls the base first; activating an active tool is a programming error.
  virtual void activate(std::shared_ptr<PhotoCanvas> canvas);
  // A second call does nothing and emits nothing.
  virtual void deactivate();
  virtual EditingToolWindow* get_tool_window() { return nullptr; }
  // The picture to show while the tool runs, or null to keep the page's; may raise Glib::Error.
  virtual PixbufPtr get_display_pixbuf(const Scaling& scaling, const std::shared_ptr<Photo>& photo, Dimensions& max_dim);
  virtual void on_left_click(int /*x*/, int /*y*/) {}
  virtual void on_left_released(int /*x*/, int /*y*/) {}
  virtual void on_motion(int /*x*/, int /*y*/, GdkModifierType /*mask*/) {}
  virtual bool on_leave_notify_event() { return false; }
  // Escape cancels.
  virtual bool on_keypress(GdkEventKey* event);
  virtual void paint(const Cairo::RefPtr<Cairo::Context>& /*ctx*/) {}

  bool is_activated() const { return canvas != nullptr; }
  void notify_cancel() { cancelled_.emit(); }

  sigc::signal<void()>& signal_activated() { return activated_; }
  sigc::signal<void()>& signal_deactivated() { return deactivated_; }
  // Command (or null), the new picture (or null), its full size, whether a better one must be fetched.
  sigc::signal<void(std::shared_ptr<Command>, PixbufPtr, Dimensions, bool)>& signal_applied() { return applied_; }
  sigc::signal<void()>& signal_cancelled() { return cancelled_; }
  sigc::signal<void()>& signal_aborted() { return aborted_; }

  std::shared_ptr<PhotoCanvas> canvas;
  // Also the prefix of the keys under which the page remembers where the tool's window was left.
  const std::string name;

 protected:
  explicit EditingTool(std::string name) : name(std::move(name)) {}

  sigc::signal<void()> activated_;
  sigc::signal<void()> deactivated_;
  sigc::signal<void(std::shared_ptr<Command>, PixbufPtr, Dimensions, bool)> applied_;
  sigc::signal<void()> cancelled_;
  sigc::signal<void()> aborted_;

 private:
  EditingToolWindow* tool_window_ = nullptr;
  sigc::connection window_key_connection_;
};

}  // namespace EditingTools
