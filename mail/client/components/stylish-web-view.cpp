/*
 * Defines a GObject subclass of the WebKit view whose three fonts can be set as properties or
 * through plain methods. create() picks the web process or context, then binds the fonts to the
 * desktop's keys, so a change there arrives through set_property and ends in the same setters. A
 * setter keeps the string in the private struct, then emits a signal and a property notification;
 * the document and monospace ones also write the view's WebKitSettings. Class-level overrides bend
 * the width request and the vertical allocation.
 */
#include "mail/client/components/stylish-web-view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/webkit-dom/web-dom.h"

// Kept behind a pointer because GObject hands out zeroed memory for the instance and runs no C++
// constructor on it. The instance init makes this struct with new, and finalize deletes it.
struct _StylishWebView::Private {
  std::optional<std::string> document_font, monospace_font, interface_font;
  int height_limit = 0;
};

// Also provides stylish_web_view_parent_class, through which the overrides below chain up, and
// expects the _init and _class_init functions defined further down.
G_DEFINE_TYPE(StylishWebView, stylish_web_view, WEBKIT_TYPE_WEB_VIEW)

namespace {

// GObject reserves property id 0, so the real ids start at 1 and slot 0 of `properties` stays
// null.
enum { PROP_0, PROP_DOCUMENT_FONT, PROP_MONOSPACE_FONT, PROP_INTERFACE_FONT, N_PROPS };
GParamSpec* properties[N_PROPS];
enum { DOCUMENT_FONT_CHANGED, MONOSPACE_FONT_CHANGED, INTERFACE_FONT_CHANGED, N_SIGNALS };
guint signals[N_SIGNALS];

// Null means no font was set, which differs from an empty string. The pointer belongs to the
// optional and lasts only until that font is set again.
const char* held(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

// The context of every mail view: its requests pass the gate of our web-process extension and it
// caches as a document browser. Set up with the first view, before the context starts a web process,
// so the engine stays out of the program until a view is wanted.
WebKitWebContext* mail_context() {
  // The initialiser runs on the first call only. The default context belongs to WebKit, so no
  // reference is taken or dropped here.
  static WebKitWebContext* context = [] {
    WebKitWebContext* c = webkit_web_context_get_default();
    WebKitDom::setup_context(c);
    webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    return c;
  }();
  return context;
}

// Writes the family and pixel size of a Pango font string under the two given setting names. At 96
// dpi "Sans 12" gives the family Sans and the size 16.
void apply_font(StylishWebView* self, const char* font, const char* family_key, const char* size_key) {
  PangoFontDescription* description = pango_font_description_from_string(font ? font : "");
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(self));
  // Pango gives no family for a string without one; the engine keeps its own then.
  if (const char* family = pango_font_description_get_family(description))
    g_object_set(settings, family_key, family, nullptr);
  g_object_set(settings, size_key, _StylishWebView::font_size_pixels(description), nullptr);
  webkit_web_view_set_settings(WEBKIT_WEB_VIEW(self), settings);
  // The family string belongs to the description, so this comes after the settings have taken
  // their copy.
  pango_font_description_free(description);
}

// The settings bindings enter here; going through the public setters gives bound and direct
// changes the same effects.
void set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* self = STYLISH_WEB_VIEW(object);
  switch (id) {
    case PROP_DOCUMENT_FONT: self->set_document_font(g_value_get_string(value)); break;
    case PROP_MONOSPACE_FONT: self->set_monospace_font(g_value_get_string(value)); break;
    case PROP_INTERFACE_FONT: self->set_interface_font(g_value_get_string(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = STYLISH_WEB_VIEW(object);
  switch (id) {
    case PROP_DOCUMENT_FONT: g_value_set_string(value, self->get_document_font()); break;
    case PROP_MONOSPACE_FONT: g_value_set_string(value, self->get_monospace_font()); break;
    case PROP_INTERFACE_FONT: g_value_set_string(value, self->get_interface_font()); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

// Runs when the last reference is gone. Chaining up lets the parent classes release their own part
// of the instance.
void finalize(GObject* object) {
  delete STYLISH_WEB_VIEW(object)->priv;
  G_OBJECT_CLASS(stylish_web_view_parent_class)->finalize(object);
}

// The engine's own minimum is read but not passed on: the minimum is a fixed 100. The natural
// width is raised to match, since GTK wants it no smaller than the minimum. An engine natural
// width of 40 gives 100 and 100, one of 700 gives 100 and 700.
void get_preferred_width(GtkWidget* widget, gint* minimum, gint* natural) {
  gint web_minimum = 0, web_natural = 0;
  GTK_WIDGET_CLASS(stylish_web_view_parent_class)->get_preferred_width(widget, &web_minimum, &web_natural);
  *minimum = 100;
  *natural = std::max(100, web_natural);
}

// The parent class takes off margins and alignment first, and the limit then cuts what is left.
// With a limit of 600, a height of 2000 becomes 600 and one of 400 stays. The position is left
// alone, so the space cut off lies below the view.
void adjust_size_allocation(GtkWidget* widget, GtkOrientation orientation, gint* minimum, gint* natural,
                            gint* position, gint* size) {
  GTK_WIDGET_CLASS(stylish_web_view_parent_class)
      ->adjust_size_allocation(widget, orientation, minimum, natural, position, size);
  const int limit = STYLISH_WEB_VIEW(widget)->priv->height_limit;
  if (orientation == GTK_ORIENTATION_VERTICAL && limit > 0) *size = std::min(*size, limit);
}

}  // namespace

static void stylish_web_view_init(StylishWebView* self) { self->priv = new _StylishWebView::Private; }

static void stylish_web_view_class_init(StylishWebViewClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->finalize = finalize;
  GTK_WIDGET_CLASS(klass)->get_preferred_width = get_preferred_width;
  GTK_WIDGET_CLASS(klass)->adjust_size_allocation = adjust_size_allocation;
  // The names are literals that outlive the class, so GObject may keep the pointers instead of
  // copying them.
  const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  properties[PROP_DOCUMENT_FONT] = g_param_spec_string("document-font", "", "", nullptr, flags);
  properties[PROP_MONOSPACE_FONT] = g_param_spec_string("monospace-font", "", "", nullptr, flags);
  properties[PROP_INTERFACE_FONT] = g_param_spec_string("interface-font", "", "", nullptr, flags);
  g_object_class_install_properties(object_class, N_PROPS, properties);
  // In the order of the signal enum, because the loop uses one index for both arrays.
  const char* names[] = {"document_font_changed", "monospace_font_changed", "interface_font_changed"};
  for (int i = 0; i < N_SIGNALS; ++i)
    signals[i] = g_signal_new(names[i], STYLISH_TYPE_WEB_VIEW, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                              G_TYPE_NONE, 0);
}

StylishWebView* _StylishWebView::create(GSettings* desktop_interface, WebKitWebView* related,
                                        WebKitWebContext* context) {
  StylishWebView* self;
  // A related view wins, and a context passed along with it goes unused. The new widget carries a
  // floating reference, as GTK widgets do, for its container to take.
  if (related)
    self = STYLISH_WEB_VIEW(g_object_new(STYLISH_TYPE_WEB_VIEW, "related-view", related, nullptr));
  else if (context)
    self = STYLISH_WEB_VIEW(g_object_new(STYLISH_TYPE_WEB_VIEW, "web-context", context, nullptr));
  else
    self = STYLISH_WEB_VIEW(
        g_object_new(STYLISH_TYPE_WEB_VIEW, "web-context", mail_context(), nullptr));
  // Binding also copies the key's present value at once, so the fonts are set before create()
  // returns.
  if (desktop_interface) {
    // One way only: a view never writes the desktop's own keys.
    g_settings_bind(desktop_interface, "document-font-name", self, "document-font", G_SETTINGS_BIND_GET);
    g_settings_bind(desktop_interface, "monospace-font-name", self, "monospace-font", G_SETTINGS_BIND_GET);
    g_settings_bind(desktop_interface, "font-name", self, "interface-font", G_SETTINGS_BIND_GET);
  }
  return self;
}

void _StylishWebView::set_up_context() { mail_context(); }

void _StylishWebView::set_height_limit(int height) {
  // A negative height counts as 0, no limit. The exchange yields the former limit, so a resize is
  // queued only when the value changes.
  height = std::max(height, 0);
  if (std::exchange(priv->height_limit, height) != height) gtk_widget_queue_resize(GTK_WIDGET(this));
}

int _StylishWebView::get_height_limit() const { return priv->height_limit; }

const char* _StylishWebView::get_document_font() const { return held(priv->document_font); }
const char* _StylishWebView::get_monospace_font() const { return held(priv->monospace_font); }
const char* _StylishWebView::get_interface_font() const { return held(priv->interface_font); }

guint32 _StylishWebView::font_size_pixels(const PangoFontDescription* font) {
  // Pango counts in units of 1/1024, so 12 points are held as 12288. At 96 dpi they become 12 * 96
  // / 72 = 16 pixels.
  const double size = double(pango_font_description_get_size(font)) / PANGO_SCALE;
  if (pango_font_description_get_size_is_absolute(font)) return guint32(std::lround(size));
  double dpi = 96.0;
  if (GdkScreen* screen = gdk_screen_get_default()) {
    // GDK answers -1 when no resolution has been set; the 96 above then stays.
    const double resolution = gdk_screen_get_resolution(screen);
    if (resolution > 0) dpi = resolution;
  }
  return guint32(std::lround(size * dpi / 72.0));
}

// The new value is stored first, so handlers of the signal and the notification read it back.
// Nothing compares it with the old one: setting the same font again emits again.
void _StylishWebView::set_document_font(const char* font) {
  priv->document_font = font ? std::optional<std::string>(font) : std::nullopt;
  apply_font(this, font, "default-font-family", "default-font-size");
  g_signal_emit(this, signals[DOCUMENT_FONT_CHANGED], 0);
  g_object_notify_by_pspec(G_OBJECT(this), properties[PROP_DOCUMENT_FONT]);
}

void _StylishWebView::set_monospace_font(const char* font) {
  priv->monospace_font = font ? std::optional<std::string>(font) : std::nullopt;
  apply_font(this, font, "monospace-font-family", "default-monospace-font-size");
  g_signal_emit(this, signals[MONOSPACE_FONT_CHANGED], 0);
  g_object_notify_by_pspec(G_OBJECT(this), properties[PROP_MONOSPACE_FONT]);
}

// Unlike the other two setters this touches no web setting; the font is only kept and announced to
// listeners.
void _StylishWebView::set_interface_font(const char* font) {
  priv->interface_font = font ? std::optional<std::string>(font) : std::nullopt;
  g_signal_emit(this, signals[INTERFACE_FONT_CHANGED], 0);
  g_object_notify_by_pspec(G_OBJECT(this), properties[PROP_INTERFACE_FONT]);
}
