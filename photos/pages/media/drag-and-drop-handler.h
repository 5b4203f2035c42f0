#pragma once
// Makes a page's event source a drag source for the page's selected media. Inside the program the
// drag carries the selected sources' ids; towards other programs it speaks the X direct-save
// protocol: the drop target names a location, and when the drag ends the selection is exported into
// that location's folder. One export at a time per handler.
#include <gdkmm/dragcontext.h>
#include <giomm/file.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>

#include "common/connections.h"

class ExporterUI;
class Page;

class DragAndDropHandler : public std::enable_shared_from_this<DragAndDropHandler> {
 public:
  static constexpr const char* XDS_ATOM = "XdndDirectSave0";
  static constexpr const char* MEDIA_ID_ATOM = "lumbra/media-id-atom";
  static constexpr const char* SUGGESTED_NAME = "lumbra.txt";
  enum TargetType { XDS = 0, MEDIA_LIST = 1 };

  // The page's event source must exist.
  static std::shared_ptr<DragAndDropHandler> create(Page& page);
  ~DragAndDropHandler();

  // The folder a direct-save target named for the value it wrote: the value must be an absolute URI
  // whose path names a file in a folder, without "." or ".." segments. None otherwise.
  static Glib::RefPtr<Gio::File> destination_for(const std::string& value);

  bool is_exporting() const { return exporter_ != nullptr; }

 private:
  explicit DragAndDropHandler(Page& page);
  void on_drag_begin(const Glib::RefPtr<Gdk::DragContext>& context);
  void on_drag_data_get(const Glib::RefPtr<Gdk::DragContext>& context, Gtk::SelectionData& data, guint info,
                        guint time);
  void on_drag_end(const Glib::RefPtr<Gdk::DragContext>& context);
  bool on_drag_failed(const Glib::RefPtr<Gdk::DragContext>& context, Gtk::DragResult result);

  Page& page_;
  Gtk::Widget* event_source_;
  Glib::RefPtr<Gio::File> drag_destination_;
  std::shared_ptr<ExporterUI> exporter_;
  Halcyra::Connections connections_;
};
