// The album card image and the settings page grid.
#include "sonque-widgets.h"

#include "boundary.h"

namespace {
// The transparent 3px border holds its space at all times, so gaining focus only colours it and
// the card does not change size. Margin and border also feed the size request through extent.
// colorAccent is not defined here and has to come from another style provider.
const char* const album_css = R"css(
.album {
  background-clip: padding-box;
  border: 3px solid transparent;
  box-shadow: 0 1px 3px alpha(#000, 0.12), 0 1px 2px alpha(#000, 0.24);
  margin: 12px;
  transition: all 600ms ease-in-out;
}
.album:focus {
  border-color: @colorAccent;
  border-radius: 3px;
}
.album:hover {
  box-shadow: 0 3px 6px alpha(#000, 0.16), 0 3px 6px alpha(#000, 0.23);
}
)css";
}  // namespace

// ---- the album image ----

struct _SonqueWidgetsAlbumImagePrivate {
  // Owned, and measured in device pixels: twice the logical size at scale 2. Null until render has
  // loaded a picture and again after the icon changes, which is what makes render load anew.
  GdkPixbuf* pixbuf;
  gint scale;
};

G_DEFINE_TYPE_WITH_PRIVATE(SonqueWidgetsAlbumImage, sonque_widgets_album_image, GTK_TYPE_IMAGE)

namespace {

// The picture at the context's scale; a new icon or scale loads it again, a failed load keeps the old.
void render(SonqueWidgetsAlbumImage* self) {
  auto* p = self->priv;
  gint scale = gtk_style_context_get_scale(gtk_widget_get_style_context(GTK_WIDGET(self)));
  // render is called from both size requests and from each draw, so this early return keeps the
  // icon theme lookup from running every time.
  if (p->pixbuf && scale == p->scale) return;
  p->scale = scale;
  GIcon* gicon = nullptr;
  // g_object_get returns a new reference, released below as soon as the lookup is done. An image
  // without an icon leaves here with no picture.
  g_object_get(self, "gicon", &gicon, nullptr);
  if (!gicon) return;
  // GTK refuses the generic fallback for icon objects; the card is always 128 pixels, so force it.
  GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon_for_scale(gtk_icon_theme_get_default(), gicon, 128,
                                                               scale, GTK_ICON_LOOKUP_FORCE_SIZE);
  g_object_unref(gicon);
  if (!info) return;
  GError* error = nullptr;
  GdkPixbuf* loaded = gtk_icon_info_load_icon(info, &error);
  g_object_unref(info);
  if (!loaded) {
    g_critical("%s", error->message);
    g_error_free(error);
    return;
  }
  // The old picture is released only now that its replacement is in hand, so the early returns
  // above leave it in place.
  if (p->pixbuf) g_object_unref(p->pixbuf);
  p->pixbuf = loaded;
}

// The picture's size in logical pixels.
void picture_size(SonqueWidgetsAlbumImage* self, int& width, int& height) {
  auto* p = self->priv;
  // Device pixels divided by the scale: a picture 256 wide at scale 2 measures 128. Without a
  // picture both sides are 0.
  width = p->pixbuf ? gdk_pixbuf_get_width(p->pixbuf) / p->scale : 0;
  height = p->pixbuf ? gdk_pixbuf_get_height(p->pixbuf) / p->scale : 0;
}

// Space that margin, border and padding take on one axis; the two sides of the other axis stay 0.
// With the album style and no padding each side comes to 12 + 3 = 15.
GtkBorder extent(GtkStyleContext* context, bool horizontal) {
  GtkStateFlags state = gtk_style_context_get_state(context);
  GtkBorder margin, border, padding;
  gtk_style_context_get_margin(context, state, &margin);
  gtk_style_context_get_border(context, state, &border);
  gtk_style_context_get_padding(context, state, &padding);
  GtkBorder sum{};
  if (horizontal) {
    sum.left = static_cast<gint16>(margin.left + border.left + padding.left);
    sum.right = static_cast<gint16>(margin.right + border.right + padding.right);
  } else {
    sum.top = static_cast<gint16>(margin.top + border.top + padding.top);
    sum.bottom = static_cast<gint16>(margin.bottom + border.bottom + padding.bottom);
  }
  return sum;
}

// Asks for the picture plus its surroundings, with minimum equal to natural so that the card is
// never squeezed below its picture. A 128 pixel picture with 15 on each side asks for 158. The
// picture is loaded first because the width is read from it.
void preferred_width(GtkWidget* widget, gint* minimum, gint* natural) {
  auto* self = SONQUE_WIDGETS_ALBUM_IMAGE(widget);
  render(self);
  int w, h;
  picture_size(self, w, h);
  GtkBorder e = extent(gtk_widget_get_style_context(widget), true);
  *minimum = *natural = w + e.left + e.right;
}

// The same sum as preferred_width on the vertical axis. It calls render itself, so neither request
// depends on the other having run first.
void preferred_height(GtkWidget* widget, gint* minimum, gint* natural) {
  auto* self = SONQUE_WIDGETS_ALBUM_IMAGE(widget);
  render(self);
  int w, h;
  picture_size(self, w, h);
  GtkBorder e = extent(gtk_widget_get_style_context(widget), false);
  *minimum = *natural = h + e.top + e.bottom;
}

// Takes the place of GtkImage's own drawing, so that background and frame hug the picture instead
// of filling the allocation. The order matters: background, then picture, then frame, each painted
// over the one before. Without a picture, background and frame are drawn around an empty box.
gboolean draw(GtkWidget* widget, cairo_t* cr) {
  auto* self = SONQUE_WIDGETS_ALBUM_IMAGE(widget);
  Sonque::guarded("album image draw", [&] {
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    GtkBorder border;
    gtk_style_context_get_border(context, gtk_style_context_get_state(context), &border);
    render(self);
    int w, h;
    picture_size(self, w, h);
    // Centres the picture in whatever space was allocated: 128 wide in 200 gives x = 36.
    int x = (gtk_widget_get_allocated_width(widget) - w) / 2;
    int y = (gtk_widget_get_allocated_height(widget) - h) / 2;
    gtk_render_background(context, cr, x, y, w, h);
    if (self->priv->pixbuf) {
      // Passing the scale makes the surface cover logical pixels, so a 256 pixel picture at scale
      // 2 fills the 128 pixel box worked out above.
      cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(self->priv->pixbuf, self->priv->scale,
                                                                      gtk_widget_get_window(widget));
      gtk_render_icon_surface(context, cr, surface, x, y);
      cairo_surface_destroy(surface);
    }
    // The frame lies outside the picture, grown by the border on each side. With x = 36, w = 128
    // and a 3px border it starts at 33 and is 134 wide.
    gtk_render_frame(context, cr, x - border.left, y - border.top, w + border.left + border.right,
                     h + border.top + border.bottom);
  });
  // FALSE lets other draw handlers run as well.
  return FALSE;
}

// Dropping the picture is what forces a reload, since render would otherwise keep it while the
// scale is unchanged. The queued resize then brings the size requests, and with them render, back
// into play.
void on_gicon_changed(GObject* object, GParamSpec*, gpointer) {
  auto* self = SONQUE_WIDGETS_ALBUM_IMAGE(object);
  g_clear_object(&self->priv->pixbuf);
  gtk_widget_queue_resize(GTK_WIDGET(self));
}

}  // namespace

static void sonque_widgets_album_image_init(SonqueWidgetsAlbumImage* self) {
  self->priv =
      static_cast<SonqueWidgetsAlbumImagePrivate*>(sonque_widgets_album_image_get_instance_private(self));
  self->priv->scale = 1;
  // The rules in album_css match on this class; the provider added below has no effect on a widget
  // without it.
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(self)), "album");
  gtk_image_set_pixel_size(GTK_IMAGE(self), 128);
  sonque_widgets_album_image_apply_album_style(GTK_WIDGET(self));
  g_signal_connect(self, "notify::gicon", G_CALLBACK(on_gicon_changed), nullptr);
}

static void sonque_widgets_album_image_finalize(GObject* object) {
  // The private data is still valid here; the parent's finalize must come last, as it goes on to
  // tear down the rest of the object.
  g_clear_object(&SONQUE_WIDGETS_ALBUM_IMAGE(object)->priv->pixbuf);
  G_OBJECT_CLASS(sonque_widgets_album_image_parent_class)->finalize(object);
}

static void sonque_widgets_album_image_class_init(SonqueWidgetsAlbumImageClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = sonque_widgets_album_image_finalize;
  auto* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->get_preferred_width = preferred_width;
  widget_class->get_preferred_height = preferred_height;
  widget_class->draw = draw;
}

SonqueWidgetsAlbumImage* sonque_widgets_album_image_construct(GType object_type) {
  return static_cast<SonqueWidgetsAlbumImage*>(g_object_new(object_type, nullptr));
}
SonqueWidgetsAlbumImage* sonque_widgets_album_image_new(void) {
  return sonque_widgets_album_image_construct(SONQUE_WIDGETS_TYPE_ALBUM_IMAGE);
}

// Adds the rules to this one widget's style context; its children do not inherit the provider. The
// widget also needs the "album" class, which is not added here.
void sonque_widgets_album_image_apply_album_style(GtkWidget* widget) {
  g_return_if_fail(widget != NULL);
  GtkCssProvider* provider = gtk_css_provider_new();
  GError* error = nullptr;
  if (gtk_css_provider_load_from_data(provider, album_css, -1, &error))
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider), 600);
  else {
    g_critical("%s", error->message);
    g_error_free(error);
  }
  // The style context holds its own reference once the provider is added, so this releases ours;
  // after a parse error it frees the provider.
  g_object_unref(provider);
}

// ---- the settings page ----

struct _SonqueSettingsWindowNoteBook_PagePrivate {
  // The page's own copy, freed in page_finalize. It stays NULL until construct sets it.
  gchar* name;
};

enum { PAGE_PROP_0, PAGE_PROP_NAME };

G_DEFINE_TYPE_WITH_PRIVATE(SonqueSettingsWindowNoteBook_Page, sonque_settings_window_note_book_page,
                           GTK_TYPE_GRID)

static void sonque_settings_window_note_book_page_init(SonqueSettingsWindowNoteBook_Page* self) {
  self->priv = static_cast<SonqueSettingsWindowNoteBook_PagePrivate*>(
      sonque_settings_window_note_book_page_get_instance_private(self));
}

static void page_finalize(GObject* object) {
  g_free(SONQUE_SETTINGS_WINDOW_NOTE_BOOK_PAGE(object)->priv->name);
  G_OBJECT_CLASS(sonque_settings_window_note_book_page_parent_class)->finalize(object);
}

static void page_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  if (id == PAGE_PROP_NAME)
    g_value_set_string(value, SONQUE_SETTINGS_WINDOW_NOTE_BOOK_PAGE(object)->priv->name);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void sonque_settings_window_note_book_page_class_init(SonqueSettingsWindowNoteBook_PageClass* klass) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->finalize = page_finalize;
  object_class->get_property = page_get_property;
  // Readable only, so there is no set_property and the name cannot be passed to g_object_new;
  // construct writes the field directly.
  g_object_class_install_property(
      object_class, PAGE_PROP_NAME,
      g_param_spec_string("name", "name", "name", nullptr,
                          static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
}

SonqueSettingsWindowNoteBook_Page* sonque_settings_window_note_book_page_construct(GType object_type,
                                                                                   const gchar* name) {
  // Checked before the grid is created, so a NULL name returns nullptr and leaves nothing behind.
  g_return_val_if_fail(name != NULL, nullptr);
  auto* self = static_cast<SonqueSettingsWindowNoteBook_Page*>(g_object_new(object_type, nullptr));
  self->priv->name = g_strdup(name);
  GtkWidget* widget = GTK_WIDGET(self);
  gtk_widget_set_margin_top(widget, 12);
  gtk_widget_set_margin_bottom(widget, 12);
  gtk_widget_set_margin_start(widget, 12);
  gtk_widget_set_margin_end(widget, 12);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_grid_set_row_spacing(GTK_GRID(self), 6);
  gtk_grid_set_column_spacing(GTK_GRID(self), 12);
  return self;
}
SonqueSettingsWindowNoteBook_Page* sonque_settings_window_note_book_page_new(const gchar* name) {
  return sonque_settings_window_note_book_page_construct(SONQUE_SETTINGS_WINDOW_TYPE_NOTE_BOOK_PAGE, name);
}

const gchar* sonque_settings_window_note_book_page_get_name(SonqueSettingsWindowNoteBook_Page* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  // The string still belongs to the page: callers must not free it, and it is valid only as long
  // as the page lives.
  return self->priv->name;
}

// Puts a heading at *row and moves *row to the next free line. Callers pass the same counter to
// each add function: starting at 0, a section takes row 0 and the option after it row 1.
void sonque_settings_window_note_book_page_add_section(SonqueSettingsWindowNoteBook_Page* self,
                                                       GtkLabel* name, gint* row) {
  g_return_if_fail(self != NULL && name != NULL && row != NULL);
  // gtk_label_get_text returns the label's own storage, which gtk_label_set_text replaces, hence
  // the copy. Setting the text again keeps what is shown but turns off markup and mnemonics.
  gchar* text = g_strdup(gtk_label_get_text(name));
  gtk_label_set_text(name, text);
  g_free(text);
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(name)), "h4");
  gtk_widget_set_halign(GTK_WIDGET(name), GTK_ALIGN_START);
  gtk_grid_attach(GTK_GRID(self), GTK_WIDGET(name), 0, *row, 1, 1);
  ++*row;
}

// Lays out one row of a four-column grid: the label in column 0, the control across columns 1 to
// 3. Both expand; the label is pushed to the right edge of its column, next to the control.
void sonque_settings_window_note_book_page_add_option(SonqueSettingsWindowNoteBook_Page* self,
                                                      GtkLabel* label, GtkWidget* switcher, gint* row) {
  g_return_if_fail(self != NULL && label != NULL && switcher != NULL && row != NULL);
  gtk_widget_set_hexpand(GTK_WIDGET(label), TRUE);
  gtk_widget_set_halign(GTK_WIDGET(label), GTK_ALIGN_END);
  gtk_widget_set_margin_start(GTK_WIDGET(label), 20);
  gtk_widget_set_hexpand(switcher, TRUE);
  // Switches, check buttons and entries, with their subclasses such as radio and spin buttons,
  // keep their natural width at the left of the cell. Other widgets are stretched across it.
  bool start = GTK_IS_SWITCH(switcher) || GTK_IS_CHECK_BUTTON(switcher) || GTK_IS_ENTRY(switcher);
  gtk_widget_set_halign(switcher, start ? GTK_ALIGN_START : GTK_ALIGN_FILL);
  gtk_grid_attach(GTK_GRID(self), GTK_WIDGET(label), 0, *row, 1, 1);
  gtk_grid_attach(GTK_GRID(self), switcher, 1, *row, 3, 1);
  ++*row;
}

void sonque_settings_window_note_book_page_add_full_option(SonqueSettingsWindowNoteBook_Page* self,
                                                           GtkWidget* big_widget, gint* row) {
  g_return_if_fail(self != NULL && big_widget != NULL && row != NULL);
  gtk_widget_set_halign(big_widget, GTK_ALIGN_FILL);
  gtk_widget_set_hexpand(big_widget, TRUE);
  gtk_widget_set_margin_start(big_widget, 20);
  gtk_widget_set_margin_end(big_widget, 20);
  // Spans 4 columns, the 1 of the label plus the 3 of the control in add_option, so the widget
  // covers the full width of an option row.
  gtk_grid_attach(GTK_GRID(self), big_widget, 0, *row, 4, 1);
  ++*row;
}
