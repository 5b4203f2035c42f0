#include "photos/pages/media/drag-and-drop-handler.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/targetentry.h>

#include <vector>

#include "common/log.h"
#include "photos/export/exporter-ui.h"
#include "photos/export/exporter.h"
#include "photos/media/media-source-serialization.h"
#include "photos/pages/page.h"
#include "photos/windows/app-window.h"

namespace {

GdkAtom atom(const char* name) { return gdk_atom_intern_static_string(name); }

MediaSourceList selected_media(Page& page) {
  MediaSourceList list;
  for (const auto& source : page.get_view()->get_selected_sources())
    if (auto media = std::dynamic_pointer_cast<MediaSource>(source)) list.push_back(media);
  return list;
}

}  // namespace

std::shared_ptr<DragAndDropHandler> DragAndDropHandler::create(Page& page) {
  return std::shared_ptr<DragAndDropHandler>(new DragAndDropHandler(page));
}

DragAndDropHandler::DragAndDropHandler(Page& page) : page_(page), event_source_(page.get_event_source()) {
  if (!event_source_) HLOG_FATAL("assertion failed: event_source != null");
  std::vector<Gtk::TargetEntry> targets = {Gtk::TargetEntry(XDS_ATOM, Gtk::TARGET_OTHER_APP, XDS),
                                           Gtk::TargetEntry(MEDIA_ID_ATOM, Gtk::TARGET_SAME_APP, MEDIA_LIST)};
  event_source_->drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_COPY);
  connections_ += event_source_->signal_drag_begin().connect(sigc::mem_fun(*this, &DragAndDropHandler::on_drag_begin));
  connections_ +=
      event_source_->signal_drag_data_get().connect(sigc::mem_fun(*this, &DragAndDropHandler::on_drag_data_get));
  connections_ += event_source_->signal_drag_end().connect(sigc::mem_fun(*this, &DragAndDropHandler::on_drag_end));
  connections_ +=
      event_source_->signal_drag_failed().connect(sigc::mem_fun(*this, &DragAndDropHandler::on_drag_failed), false);
}

DragAndDropHandler::~DragAndDropHandler() = default;

Glib::RefPtr<Gio::File> DragAndDropHandler::destination_for(const std::string& value) {
  // The value comes from another program: only an absolute URI of a file in a folder is taken, and
  // nothing may climb out of the folder it names.
  if (value.empty() || value.find('\0') != std::string::npos) return {};
  char* scheme = g_uri_parse_scheme(value.c_str());
  if (!scheme) return {};
  g_free(scheme);
  const auto after_scheme = value.find("://");
  if (after_scheme == std::string::npos) return {};
  const auto path_start = value.find('/', after_scheme + 3);
  if (path_start == std::string::npos) return {};
  std::string path = value.substr(path_start);
  if (path.find('?') != std::string::npos || path.find('#') != std::string::npos) return {};
  char* unescaped = g_uri_unescape_string(path.c_str(), nullptr);
  if (!unescaped) return {};
  path = unescaped;
  g_free(unescaped);
  if (path.size() < 2 || path.back() == '/') return {};
  size_t start = 1;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return {};
    start = end + 1;
  }
  return Gio::File::create_for_uri(value)->get_parent();
}

void DragAndDropHandler::on_drag_begin(const Glib::RefPtr<Gdk::DragContext>& context) {
  HLOG_DEBUG("on_drag_begin (%s)", page_.get_page_name().c_str());
  if (page_.get_view()->get_selected_count() == 0 || exporter_) return;
  drag_destination_.reset();

  auto media = selected_media(page_);
  if (!media.empty()) {
    try {
      if (PixbufPtr icon = media.front()->get_thumbnail(128))
        gtk_drag_source_set_icon_pixbuf(event_source_->gobj(), icon.get());
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to fetch icon for drag-and-drop from %s: %s", media.front()->to_string().c_str(),
                   error.what().c_str());
    }
  }
  if (GdkWindow* source = gdk_drag_context_get_source_window(context->gobj()))
    gdk_property_change(source, atom(XDS_ATOM), atom("text/plain"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(SUGGESTED_NAME), static_cast<int>(strlen(SUGGESTED_NAME)));
}

void DragAndDropHandler::on_drag_data_get(const Glib::RefPtr<Gdk::DragContext>& context, Gtk::SelectionData& data,
                                          guint info, guint) {
  HLOG_DEBUG("on_drag_data_get (%s)", page_.get_page_name().c_str());
  if (page_.get_view()->get_selected_count() == 0) return;
  switch (info) {
    case XDS: {
      guchar* text = nullptr;
      gint length = 0;
      GdkWindow* source = gdk_drag_context_get_source_window(context->gobj());
      if (source && gdk_property_get(source, atom(XDS_ATOM), atom("text/plain"), 0, 4096, FALSE, nullptr, nullptr,
                                     &length, &text) &&
          length > 0) {
        drag_destination_ = destination_for(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length)));
        if (!drag_destination_)
          HLOG_WARNING("on_drag_data_get (%s): refused the direct-save location of the drop target",
                       page_.get_page_name().c_str());
      }
      g_free(text);
      HLOG_DEBUG("on_drag_data_get (%s): %s", page_.get_page_name().c_str(),
                 drag_destination_ && !drag_destination_->get_path().empty() ? drag_destination_->get_path().c_str()
                                                                             : "(no path)");
      const char* answer = drag_destination_ ? "S" : "E";
      data.set(XDS_ATOM, 8, reinterpret_cast<const guint8*>(answer), 1);
      break;
    }
    case MEDIA_LIST: {
      const auto bytes = serialize_media_sources(selected_media(page_));
      data.set("SourceIDAtom", 8, bytes.data(), static_cast<int>(bytes.size()));
      break;
    }
    default:
      HLOG_WARNING("on_drag_data_get (%s): unknown target type %u", page_.get_page_name().c_str(), info);
  }
}

void DragAndDropHandler::on_drag_end(const Glib::RefPtr<Gdk::DragContext>&) {
  HLOG_DEBUG("on_drag_end (%s)", page_.get_page_name().c_str());
  if (page_.get_view()->get_selected_count() == 0 || !drag_destination_ || exporter_) return;
  HLOG_DEBUG("Exporting to %s", drag_destination_->get_path().c_str());
  if (drag_destination_->get_path().empty()) {
    AppWindow::error_message(_("Photos cannot be exported to this directory."));
  } else {
    auto exporter = Exporter::create(selected_media(page_), drag_destination_, Scaling::for_original(),
                                     ExportFormatParameters::current(), false);
    exporter_ = ExporterUI::create(exporter);
    std::weak_ptr<DragAndDropHandler> weak = shared_from_this();
    exporter_->run_export([weak](Exporter&, bool) {
      if (auto self = weak.lock()) self->exporter_.reset();
    });
  }
  drag_destination_.reset();
}

bool DragAndDropHandler::on_drag_failed(const Glib::RefPtr<Gdk::DragContext>&, Gtk::DragResult result) {
  HLOG_DEBUG("on_drag_failed (%s): %d", page_.get_page_name().c_str(), static_cast<int>(result));
  drag_destination_.reset();
  return false;
}
