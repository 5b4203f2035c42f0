/*
 * Builds the tile for one importable file and supplies the text and duplicate check that go with
 * it. The view manager turns each source into a tile, whose constructor fetches the thumbnail,
 * falls back to a shared placeholder, and bounds, turns and labels the picture. The duplicate
 * lookup runs on request, not at construction.
 */
#include "photos/pages/camera-import/import-preview.h"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/imaging/image-utilities.h"
#include "photos/imaging/orientation.h"
#include "photos/import/duplicated-file.h"
#include "photos/metadata/photo-metadata.h"

namespace {

PixbufPtr placeholder() {
  static PixbufPtr image = [] {
    GdkPixbuf* icon = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), "image-missing", 48,
                                               GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
    if (!icon) icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 48, 48);
    PixbufPtr owned = PixbufPtr::adopt(icon);
    return scale_pixbuf(owned.get(), ImportPreview::MAX_SCALE, GDK_INTERP_BILINEAR, true);
  }();
  return image;
}

std::string subtitle_text(const std::string& markup) {
  char* text = nullptr;
  // Markup that fails to parse comes back unchanged, so the name is never lost.
  if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, nullptr)) return markup;
  std::string plain = text;
  g_free(text);
  return plain;
}

}  // namespace

ImportPreview::ImportPreview(const std::shared_ptr<ImportSource>& source)
    : MediaSourceItem(source, Dimensions(), source->get_name(), std::nullopt) {
  set_enable_sprockets(dynamic_cast<VideoImportSource*>(source.get()) != nullptr);
  PixbufPtr image;
  try {
    image = source->get_thumbnail(0);
  } catch (const Glib::Error& error) {
    // A throw leaves the image null, so it ends in the placeholder just as a null thumbnail does.
    HLOG_WARNING("Unable to fetch loaded import preview for %s: %s", source->to_string().c_str(), error.what().c_str());
  }
  // Recorded before the placeholder steps in, which must not be turned by the photo's orientation.
  const bool real = static_cast<bool>(image);
  if (!real) image = placeholder();
  // The limit is the same for both sides, so a later quarter turn still fits.
  if (gdk_pixbuf_get_width(image.get()) > MAX_SCALE || gdk_pixbuf_get_height(image.get()) > MAX_SCALE)
    image = scale_pixbuf(image.get(), MAX_SCALE, GDK_INTERP_BILINEAR, false);
  if (auto* photo = dynamic_cast<PhotoImportSource*>(source.get())) {
    if (auto metadata = photo->get_metadata(); real && metadata)
      image = orientation_rotate_pixbuf(metadata->get_orientation(), image.get());
    if (photo->get_associated()) set_subtitle(Halcyra::format("<small>%s</small>", _("RAW+JPEG")), true);
  }
  set_image(image);
}

std::shared_ptr<ImportSource> ImportPreview::get_import_source() const {
  return std::static_pointer_cast<ImportSource>(get_source());
}

bool ImportPreview::is_already_imported() {
  // Looked up afresh on each call, replacing the remembered match, or clearing it when none is
  // found.
  duplicated_file_ = find_imported_duplicate(*get_import_source());
  return duplicated_file_ != nullptr;
}

std::string ImportPreview::get_accessible_name() const {
  const std::string subtitle = get_subtitle();
  if (subtitle.empty()) return get_title();
  // A subtitle of <small>RAW+JPEG</small> on a.raw gives "a.raw, RAW+JPEG".
  return get_title() + ", " + subtitle_text(subtitle);
}

std::shared_ptr<DataView> ImportViewManager::create_view(const std::shared_ptr<DataSource>& source) {
  // The cast is unchecked: sources passed here must be ImportSource objects.
  return std::make_shared<ImportPreview>(std::static_pointer_cast<ImportSource>(source));
}
