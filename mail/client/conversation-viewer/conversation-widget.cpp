/*
 * Builds one message's card: a summary line while collapsed, and full header fields, a WebKit body
 * and attachment tiles once open. The constructor makes the summary alone; buttons(), body(),
 * header_fields() and remote_images_bar() each make their part at first call and return the same
 * one later, so code that may run earlier tests the pointer instead. toggle_view() moves the card
 * between its two states, and its callers announce the change. Replies, flag changes and
 * attachments leave by signal. Work that outlasts a call holds alive_, whose card pointer the
 * destructor clears.
 */
#include "mail/client/conversation-viewer/conversation-widget.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbufloader.h>
#include <giomm/file.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/client/conversation-viewer/attachment-widget.h"
#include "mail/client/conversation-viewer/ready-web-view.h"
#include "mail/client/util/util-gravatar.h"
#include "mail/client/util/util-random.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/util/util-html.h"

namespace {

using Mirel::Html::escape_markup;

// Line breaks of a preview become single spaces (each replacement one pass, as the row's preview).
std::string clean_preview(std::string text) {
  // Copying goes on past each match, so a replacement is not searched again: four spaces come out
  // of the last pass as two. `from` must not be empty, or `pos` would never advance.
  auto replace_all = [](std::string& s, const std::string& from, const std::string& to) {
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size())
      out.append(s, pos, hit - pos).append(to);
    out.append(s, pos, std::string::npos);
    s = std::move(out);
  };
  // The order matters. "a\r\n\r\nb" becomes "a\r \r b" here, the next pass finds its "\r \r" and
  // leaves "a  b", and the last one makes it "a b".
  replace_all(text, "\n", " ");
  replace_all(text, "\r \r", " ");
  replace_all(text, "\r", " ");
  replace_all(text, "  ", " ");
  return text;
}

// The label is managed, so it belongs to the container it is put in; a caller has to attach it
// somewhere.
Gtk::Label* dim_title(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_halign(Gtk::ALIGN_END);
  label->set_valign(Gtk::ALIGN_START);
  label->get_style_context()->add_class("dim-label");
  return label;
}

// Icon-only: the tooltip's words are its name too.
void name_button(Gtk::Button& button, const char* tooltip) {
  button.set_tooltip_text(tooltip);
  button.get_accessible()->set_name(tooltip);
}

// Top alignment keeps a button beside the first line when the header grows from the summary to the
// full fields.
void setup_header_button(Gtk::Button& button, const char* icon, const char* tooltip) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  name_button(button, tooltip);
  button.get_style_context()->add_class("flat");
  button.set_margin_top(6);
  button.set_valign(Gtk::ALIGN_START);
  button.set_halign(Gtk::ALIGN_END);
  button.set_relief(Gtk::RELIEF_NONE);
}

}  // namespace

// email_ and context_ are filled by moving, so the body below reads the members; the parameters
// are empty by then.
ConversationWidget::ConversationWidget(std::shared_ptr<Mirel::Email> email,
                                       std::shared_ptr<Mirel::Folder> current_folder, bool in_current_folder,
                                       ConversationCardContext context)
    : email_(std::move(email)),
      current_folder_(std::move(current_folder)),
      context_(std::move(context)),
      alive_(std::make_shared<Alive>(Alive{this})),
      allow_prefix_(random_string(10) + ":") {
  set_can_focus(false);
  property_margin() = 12;
  // Must follow the margin of 12, which sets all four sides. Without a top margin, two cards in a
  // row stand 12 pixels apart instead of 24.
  set_margin_top(0);
  get_style_context()->add_class("card");
  get_style_context()->add_class("collapsed");

  in_current_folder_ = in_current_folder;

  // Header: avatar, summary or header fields, and the buttons (made when the card is first drawn).
  header_box_.set_can_focus(false);
  header_box_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK | Gdk::SCROLL_MASK |
                         Gdk::SMOOTH_SCROLL_MASK | Gdk::TOUCH_MASK | Gdk::TOUCHPAD_GESTURE_MASK);
  header_box_.set_tooltip_text(_("View message"));
  header_grid_.set_orientation(Gtk::ORIENTATION_HORIZONTAL);
  header_grid_.set_can_focus(false);
  header_grid_.property_margin() = 6;
  header_grid_.set_column_spacing(6);
  avatar_.set_from_icon_name("avatar-default", Gtk::ICON_SIZE_DIALOG);
  avatar_.set_pixel_size(48);
  avatar_.set_valign(Gtk::ALIGN_START);
  header_stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  header_stack_.set_hexpand(true);
  header_grid_.add(avatar_);
  header_grid_.add(header_stack_);
  header_box_.add(header_grid_);
  card_grid_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  card_grid_.add(header_box_);
  add(card_grid_);

  // Construction, in order; the expanded header, the body's frame and the buttons come when first
  // needed, so a long conversation's collapsed cards cost their summary line alone.
  build_summary();
  load_avatar();
  // A deferred body is started by the first opening or by a print. Opening calls start_body()
  // every time, also after it ran here, so that method has to bear repeated calls.
  if (!context_.defer_body) start_body();

  // The e-mail can outlive the card, so this handler is kept in connections_, which the destructor
  // clears.
  connections_ += email_->signal_notify().connect([this](const std::string& property) {
    if (property == "email-flags") update_flags();
  });
  if (context_.settings)
    connections_ += context_.settings->signal_changed("show-images").connect([this](const Glib::ustring&) {
      on_show_images_setting();
    });
  header_box_.signal_button_press_event().connect(sigc::mem_fun(*this, &ConversationWidget::on_header_press));
  header_box_.signal_key_press_event().connect(sigc::mem_fun(*this, &ConversationWidget::on_header_key));
  // The cursor belongs to the GDK window, which does not exist before the box is realized. Changes
  // after that are made by set_collapsable().
  header_box_.signal_realize().connect([this] {
    if (auto window = header_box_.get_window())
      window->set_cursor(Gdk::Cursor::create(get_display(), collapsable_ ? "pointer" : "default"));
  });
}

ConversationWidget::Buttons& ConversationWidget::buttons() {
  if (buttons_) return *buttons_;
  // The parts may be asked for before the idle that on_draw() queued has run; it would have
  // nothing left to do.
  buttons_idle_.disconnect();
  // Set before anything else is built, because update_flags() at the end returns early while
  // buttons_ is null.
  buttons_ = std::make_unique<Buttons>();
  Buttons& b = *buttons_;
  setup_header_button(b.edit_draft, "edit-symbolic", _("Edit Draft"));
  b.attachment_indicator.set_from_icon_name("mail-attachment-symbolic", Gtk::ICON_SIZE_MENU);
  b.attachment_indicator.set_tooltip_text(_("This message contains one or more attachments"));
  b.attachment_indicator.set_sensitive(false);
  b.attachment_indicator.set_margin_top(6);
  b.attachment_indicator.set_valign(Gtk::ALIGN_START);
  b.attachment_indicator.set_halign(Gtk::ALIGN_END);
  setup_header_button(b.star, "non-starred-symbolic", _("Star message"));
  setup_header_button(b.menu_button, "view-more-symbolic", _("More"));
  // The edit button exists on every card but is packed only in a drafts folder, so showing it
  // below has no effect elsewhere.
  if (in_current_folder_ && current_folder_ &&
      current_folder_->get_special_folder_type() == Mirel::SpecialFolderType::DRAFTS)
    header_grid_.add(b.edit_draft);
  if (displayed_attachments() >= 1) header_grid_.add(b.attachment_indicator);
  header_grid_.add(b.star);
  header_grid_.add(b.menu_button);
  for (Gtk::Widget* button :
       std::initializer_list<Gtk::Widget*>{&b.edit_draft, &b.attachment_indicator, &b.star, &b.menu_button})
    button->show_all();
  b.edit_draft.signal_clicked().connect([this] { edit_draft_.emit(); });
  b.star.signal_clicked().connect(sigc::mem_fun(*this, &ConversationWidget::on_star_clicked));
  // Connected ahead of the button's own handler, and returning false passes the press on, so the
  // menu still opens.
  b.menu_button.signal_button_press_event().connect(
      [this](GdkEventButton*) {
        disable_display_last_email_.emit();
        return false;
      },
      false);
  build_menu(b);
  // Comes after build_menu(), which makes the mark item whose label is set here along with the
  // star's state.
  update_flags();
  return b;
}

ConversationWidget::Body& ConversationWidget::body() {
  if (body_) return *body_;
  body_ = std::make_unique<Body>();
  Body& b = *body_;
  // Without transition until the card is realized, so the start state shows at once.
  b.revealer.set_transition_type(get_realized() ? Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP
                                                : Gtk::REVEALER_TRANSITION_TYPE_NONE);
  // Keeps a show_all() on the card or its parents from showing the body of a collapsed card;
  // toggle_view() shows the revealer by name.
  b.revealer.set_no_show_all(true);
  b.box.set_orientation(Gtk::ORIENTATION_VERTICAL);
  b.box.set_row_spacing(6);
  b.grid.set_orientation(Gtk::ORIENTATION_VERTICAL);
  b.grid.property_margin() = 6;
  b.grid.set_row_spacing(6);
  b.attachments.set_hexpand(true);
  b.attachments.set_activate_on_single_click(true);
  b.attachments.set_selection_mode(Gtk::SELECTION_NONE);
  b.attachments.get_style_context()->add_class("toolbar");
  b.attachments.get_style_context()->add_class("inline-toolbar");
  build_attachments(b.attachments);
  b.box.add(b.separator);
  b.box.add(b.grid);
  b.box.add(b.attachments);
  b.revealer.add(b.box);
  card_grid_.add(b.revealer);
  return b;
}

ConversationWidget::RemoteImagesBar& ConversationWidget::remote_images_bar() {
  if (remote_images_bar_) return *remote_images_bar_;
  // Makes the body first if there is none, since the bar lives in its grid.
  Gtk::Grid& grid = body().grid;
  remote_images_bar_ = std::make_unique<RemoteImagesBar>();
  RemoteImagesBar& r = *remote_images_bar_;
  r.bar.set_message_type(Gtk::MESSAGE_WARNING);
  r.bar.get_style_context()->add_class("frame");
  r.bar.set_no_show_all(true);
  r.label.set_text(_("This message contains remote images."));
  r.label.show();
  dynamic_cast<Gtk::Container*>(r.bar.get_content_area())->add(r.label);
  r.bar.add_button(_("Show Images"), 1)->show();
  r.bar.add_button(_("Always Show from Sender"), 2)->show();
  if (auto* area = dynamic_cast<Gtk::Box*>(r.bar.get_action_area()))
    area->set_orientation(Gtk::ORIENTATION_VERTICAL);
  // Response 2 is the button for the sender; every other response, not just 1, takes the branch
  // for this message.
  r.bar.signal_response().connect([this](int response) {
    if (response == 2)
      show_images_from();
    else
      show_images_email();
  });
  // Above the web view.
  grid.insert_row(0);
  // Row 0 has just been freed by moving the existing children down one, so the bar does not land
  // on the view whichever of the two was made first.
  grid.attach(r.bar, 0, 0);
  return r;
}

Gtk::Grid& ConversationWidget::header_fields() {
  if (!header_fields_) {
    // The pointer is set before the grid is filled, because build_header_fields() and
    // insert_header_address() both reach the grid through it.
    header_fields_ = std::make_unique<Gtk::Grid>();
    build_header_fields();
  }
  return *header_fields_;
}

ConversationWidget::~ConversationWidget() {
  // First of all, so that a coroutine still holding alive_ finds null when it resumes and leaves
  // the card's members alone.
  alive_->card = nullptr;
  // Its opening ends when it finds the card gone.
  if (allocation_waiter_) Halcyra::resume_later(std::exchange(allocation_waiter_, {}));
  // The timeout and the idle both capture the bare card pointer and would otherwise fire on a
  // destroyed card.
  collapse_timeout_.disconnect();
  buttons_idle_.disconnect();
  connections_.clear();
  // The document was made on the view, so it goes while the card still holds its reference to the
  // view.
  document_.reset();
  if (view_) {
    // The view can live on after this reference is dropped, as its container holds one too. Every
    // handler attach_view() connected carries the card as its data, so this one call removes them
    // all.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
  // The source was only for the editor opened on it; the card's end is the last point we know of.
  if (!source_file_.empty()) g_unlink(source_file_.c_str());
}

void ConversationWidget::make_view() {
  attach_view(ReadyWebView::make_view(context_.desktop_interface, context_.related_view));
}

// Takes over one reference to `made`, which the destructor gives back. It connects the handlers
// before the view enters the card, so the first allocation is already seen.
void ConversationWidget::attach_view(StylishWebView* made) {
  view_ = made;
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_);
  if (context_.inspector) g_object_set(webkit_web_view_get_settings(view), "enable-developer-extras", TRUE, nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "mouse-target-changed", G_CALLBACK(on_mouse_target), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  // Notes that a left or middle button was let go over the page, and returns FALSE so that WebKit
  // still handles the release.
  g_signal_connect(view, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer self) {
                     if (event->button == 1 || event->button == 2)
                       static_cast<ConversationWidget*>(self)->pointer_released_ = true;
                     return FALSE;
                   }),
                   this);
  document_ = std::make_unique<WebKitDom::Document>(view);
  // A new width wraps the text anew.
  g_signal_connect(view, "size-allocate",
                   G_CALLBACK(+[](GtkWidget*, GdkRectangle* allocation, gpointer self) {
                     auto* card = static_cast<ConversationWidget*>(self);
                     card->note_view_inset(allocation->width);
                     // A width of 1 is what GTK gives before a real layout, so the waiting
                     // coroutine stays suspended until a wider one. Exchanging the handle for an
                     // empty one resumes it once only, and later, not in the middle of the
                     // allocation.
                     if (card->allocation_waiter_ && allocation->width > 1)
                       Halcyra::resume_later(std::exchange(card->allocation_waiter_, {}));
                     // Until the body has loaded there is no text height to measure; the waiter
                     // above is served regardless.
                     if (!card->body_loaded_) return;
                     // A measure put off earlier is settled by this allocation: the flag is
                     // cleared and its place in heights_in_flight_ given back, exactly once.
                     const bool deferred = std::exchange(card->height_deferred_, false);
                     if (deferred) --card->heights_in_flight_;
                     // Only a new width or a deferred measure leads to a full one. With 600
                     // measured, another allocation at 600 that differs in height alone runs at
                     // most the check below, while one at 580 goes on to update_height().
                     if (allocation->width == card->measured_width_ && !deferred) {
                       if (std::exchange(card->check_at_allocation_, false)) card->check_height();
                       return;
                     }
                     // Recorded before measuring, so an allocation that update_height() may bring
                     // about at this same width does not measure again.
                     card->measured_width_ = allocation->width;
                     card->update_height();
                   }),
                   this);
  // A zoom chosen while the card had no view was only stored; it takes effect here.
  if (zoom_level_ != 1.0) webkit_web_view_set_zoom_level(view, zoom_level_);
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(body().grid.gobj()), GTK_WIDGET(view_));
}

bool ConversationWidget::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto style = get_style_context();
  const int width = get_allocated_width(), height = get_allocated_height();
  style->render_background(cr, 0, 0, width, height);
  style->render_frame(cr, 0, 0, width, height);
  // A card whose drawing reaches the screen gets its buttons now, before the next frame; the list
  // asks every card below the top of the view to draw, most of them outside the clip.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The clip is in the card's own coordinates. For a card 80 high, a clip starting at y 80 or
  // ending at 0 touches none of it, and no buttons are made.
  cr->get_clip_extents(x1, y1, x2, y2);
  if (!buttons_ && !buttons_idle_.connected() && x1 < width && x2 > 0 && y1 < height && y2 > 0)
    buttons_idle_ = Glib::signal_idle().connect(
        [this] {
          // Run from an idle because adding widgets while drawing would ask for a new layout
          // inside the frame. The high idle priority comes ahead of GTK's own resizing and
          // redrawing.
          buttons();
          return false;
        },
        G_PRIORITY_HIGH_IDLE);
  return Gtk::ListBoxRow::on_draw(cr);
}

void ConversationWidget::on_realize() {
  Gtk::ListBoxRow::on_realize();
  // From now on state changes animate; the start state showed without.
  header_stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  // A body made after this point picks the same transition itself in body().
  if (body_) body_->revealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
}

void ConversationWidget::build_summary() {
  summary_.set_column_spacing(6);
  summary_.set_row_spacing(6);
  summary_.set_margin_top(12);
  summary_.set_margin_bottom(12);
  for (Gtk::Label* label : {&name_label_, &address_label_, &date_label_, &preview_label_})
    label->get_style_context()->add_class("dim-label");
  name_label_.set_halign(Gtk::ALIGN_START);
  name_label_.set_valign(Gtk::ALIGN_BASELINE);
  address_label_.set_halign(Gtk::ALIGN_START);
  address_label_.set_valign(Gtk::ALIGN_BASELINE);
  address_label_.set_hexpand(true);
  address_label_.set_ellipsize(Pango::ELLIPSIZE_END);
  preview_label_.set_hexpand(true);
  preview_label_.set_single_line_mode(true);
  preview_label_.set_halign(Gtk::ALIGN_START);
  preview_label_.set_ellipsize(Pango::ELLIPSIZE_END);
  date_label_.set_halign(Gtk::ALIGN_END);
  date_label_.set_valign(Gtk::ALIGN_END);
  summary_.attach(name_label_, 0, 0);
  summary_.attach(address_label_, 1, 0);
  summary_.attach(date_label_, 2, 0);
  summary_.attach(preview_label_, 0, 1, 3, 1);

  // A message without a date keeps an empty label, and one without a sender keeps empty name and
  // address labels.
  if (email_->get_date())
    date_label_.set_text(Date::pretty_print(email_->get_date()->get_value(), context_.clock_format));
  if (const auto& from = email_->get_from()) {
    // Each address overwrites the labels, so of two senders the second is the one shown.
    for (const auto& address : from->get_all()) {
      if (address->get_name() && !address->get_name()->empty()) {
        // The name comes from the mail and goes in as markup: a bare "&" or "<" would make Pango
        // reject the whole string.
        name_label_.set_markup(Halcyra::format("<b>%s</b>", escape_markup(*address->get_name()).c_str()));
        address_label_.set_markup(
            Halcyra::format("<small>%s</small>", escape_markup(address->get_address()).c_str()));
      } else {
        name_label_.set_markup(Halcyra::format("<b>%s</b>", escape_markup(address->get_address()).c_str()));
        // With no name, the address stands in the name's place. Clearing this label keeps it from
        // appearing twice and removes what an earlier sender left there.
        address_label_.set_text("");
      }
    }
  }
  // Reading the preview can throw; the card is then still built, with an empty preview line.
  try {
    preview_label_.set_markup(escape_markup(clean_preview(email_->get_message()->get_preview())));
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error adding message: %s", e.what().c_str());
  }
  header_stack_.add(summary_, "summary");
}

void ConversationWidget::insert_header_address(const std::string& title,
                                               const Mirel::Email::AddressList& addresses, int row) {
  if (!addresses) return;
  std::string markup;
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  for (const auto& address : addresses->get_all()) {
    if (!markup.empty()) markup += ", ";
    // Escaped twice for two readers: first as a URI, where a space becomes %20 and "<" becomes
    // %3C, then as markup, since it sits inside an attribute. The result is ours to free.
    char* uri = g_uri_escape_string(address->to_rfc822_string().c_str(), nullptr, TRUE);
    markup += Halcyra::format("<a href='mailto:%s'>", escape_markup(uri).c_str());
    g_free(uri);
    const std::string escaped = escape_markup(address->get_address());
    if (!address->get_name() || address->get_name()->empty())
      markup += escaped;
    else if (!rtl)
      markup += Halcyra::format("<b>%s</b> <small>%s</small>", escape_markup(*address->get_name()).c_str(),
                                escaped.c_str());
    else
      markup += Halcyra::format("<small>%s</small> <b>%s</b>", escaped.c_str(),
                                escape_markup(*address->get_name()).c_str());
    markup += "</a>";
  }
  auto* value = Gtk::make_managed<Gtk::Label>();
  value->set_hexpand(true);
  value->set_ellipsize(Pango::ELLIPSIZE_END);
  value->set_markup(markup);
  value->set_halign(Gtk::ALIGN_START);
  value->set_xalign(0);
  // Connected before the label's own handler, so a right click opens the menu made here instead of
  // the label's default one.
  value->signal_button_press_event().connect(
      [this, value](GdkEventButton* event) { return on_address_press(event, value); }, false);
  header_fields_->attach(*dim_title(title), 0, row);
  // The first row spans one column and leaves column 2 to the date; the other rows have no such
  // neighbour and span both.
  header_fields_->attach(*value, 1, row, row == 0 ? 1 : 2, 1);
}

bool ConversationWidget::on_address_press(GdkEventButton* event, Gtk::Label* label) {
  // Anything but a single right press is passed on, so that left clicks still follow the link.
  if (event->type != GDK_BUTTON_PRESS || event->button != 3) return false;
  // Held as a member because the popup call returns at once and the menu has to live while it is
  // open. The next right click replaces it.
  address_menu_ = std::make_unique<Gtk::Menu>();
  auto* compose = Gtk::make_managed<Gtk::MenuItem>(_("Compose New Message"));
  compose->signal_activate().connect(
      [label] { g_signal_emit_by_name(label->gobj(), "activate-current-link"); });
  auto* copy = Gtk::make_managed<Gtk::MenuItem>(_("Copy Email Address"));
  copy->signal_activate().connect([label] {
    // This is the link under the pointer or the focus, null when there is none; nothing is copied
    // then.
    const char* link = gtk_label_get_current_uri(label->gobj());
    if (!link) return;
    // Unescaping returns null for a malformed sequence, and the link is then used as it stands.
    // Normally "mailto:Ann%20Lee" is copied as "Ann Lee", the 7 characters of the scheme removed.
    char* unescaped = g_uri_unescape_string(link, nullptr);
    std::string text = unescaped ? unescaped : link;
    g_free(unescaped);
    if (text.rfind("mailto:", 0) == 0) text.erase(0, 7);
    Gtk::Clipboard::get()->set_text(text);
  });
  address_menu_->append(*compose);
  address_menu_->append(*copy);
  address_menu_->attach_to_widget(*label);
  address_menu_->show_all();
  address_menu_->popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
  return true;
}

void ConversationWidget::build_header_fields() {
  Gtk::Grid& fields = *header_fields_;
  fields.set_column_spacing(6);
  fields.set_row_spacing(6);
  fields.set_margin_top(12);
  fields.set_margin_bottom(6);
  // The grid stays out of any show_all() until toggle_view() opens the card.
  fields.set_no_show_all(true);
  insert_header_address(_("From:"), email_->get_from(), 0);
  // Counts only the rows really used: with To and Bcc but no Cc they take rows 1 and 2, and the
  // subject takes row 3.
  int row = 1;
  for (const auto& [title, list] :
       {std::pair{_("To:"), email_->get_to()}, std::pair{_("Cc:"), email_->get_cc()},
        std::pair{_("Bcc:"), email_->get_bcc()}}) {
    if (!list) continue;
    insert_header_address(title, list, row++);
  }
  if (const auto& subject = email_->get_subject()) {
    // Set as plain text, not markup, so the subject needs no escaping.
    auto* value = Gtk::make_managed<Gtk::Label>(subject->get_value());
    value->set_halign(Gtk::ALIGN_START);
    value->set_xalign(0);
    value->set_line_wrap(true);
    value->set_hexpand(true);
    fields.attach(*dim_title(_("Subject:")), 0, row);
    fields.attach(*value, 1, row, 2, 1);
    ++row;
  }
  if (const auto& date = email_->get_date()) {
    auto* label =
        Gtk::make_managed<Gtk::Label>(Date::pretty_print_verbose(date->get_value(), context_.clock_format));
    label->get_style_context()->add_class("dim-label");
    label->set_halign(Gtk::ALIGN_END);
    label->set_valign(Gtk::ALIGN_START);
    fields.attach(*label, 2, 0);
  }
  // toggle_view() shows the grid with a plain show(), which does not reach the children, so each
  // is shown here.
  for (Gtk::Widget* child : fields.get_children()) child->show();
  header_stack_.add(fields, "expanded");
}

void ConversationWidget::load_avatar() {
  // Off unless a host is named: asking a service tells it whose mail is read.
  if (context_.avatar_host.empty()) return;
  std::shared_ptr<Mirel::RFC822::MailboxAddress> sender;
  try {
    // The Sender field is preferred, and the first From address serves when it is missing. With
    // neither, the default icon stays.
    sender = email_->get_message()->get_sender();
    if (!sender && email_->get_from() && email_->get_from()->get_size() > 0)
      sender = email_->get_from()->get(0);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Failed get URL: %s", e.what().c_str());
    return;
  }
  if (!sender) return;
  const int scale = get_scale_factor();
  const std::string uri =
      Gravatar::get_image_uri(*sender, Gravatar::Default::NOT_FOUND, 48 * scale, context_.avatar_host);
  if (uri.empty()) return;
  // The lambda captures nothing on purpose: captures would die with the temporary lambda at the
  // first suspension, while parameters are kept in the coroutine's frame.
  Halcyra::spawn(
      [](std::shared_ptr<Alive> alive, std::string uri, int scale) -> Halcyra::Task<void> {
        auto file = Gio::File::create_for_uri(uri);
        try {
          Halcyra::GioAwaiter::CxxStart load = [&](const Gio::SlotAsyncReady& slot) {
            file->load_contents_async(slot);
          };
          auto res = co_await Halcyra::gio(std::move(load));
          char* data = nullptr;
          gsize size = 0;
          file->load_contents_finish(res, data, size);
          // Frees the downloaded data on every way out, including when the loader throws on it.
          std::unique_ptr<char, void (*)(void*)> held(data, g_free);
          auto loader = Gdk::PixbufLoader::create();
          // Has to come before the first write, since the loader settles the size as soon as it
          // has read the image's header.
          loader->set_size(48 * scale, 48 * scale);
          loader->write(reinterpret_cast<const guint8*>(data), size);
          loader->close();
          co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
          // Tested after the last wait, because the card may have gone during either of them.
          if (alive->card) alive->card->avatar_.set(loader->get_pixbuf());
        } catch (const Glib::Error& e) {
          // A failed download and data that is no image both end here, leaving the default icon in
          // place.
          HLOG_DEBUG("Failed get URL: %s", e.what().c_str());
        }
      }(alive_, uri, scale),
      "message card: avatar");
}

// Counts what the reader cannot see in the body itself. An attachment marked as such, an inline
// part without a content type and one whose content ID is in inlined_content_ids_ give 2. The
// answer depends on that set at the time, so callers ask anew instead of keeping a number.
int ConversationWidget::displayed_attachments() const {
  int count = 0;
  for (const auto& attachment : email_->get_attachments()) {
    if (attachment->get_content_id() && inlined_content_ids_.count(*attachment->get_content_id())) continue;
    const auto& disposition = attachment->get_content_disposition();
    const auto type =
        disposition ? disposition->get_disposition_type() : Mirel::Mime::DispositionType::UNSPECIFIED;
    // An unspecified disposition is taken as the engine's attachment list takes it: as inline.
    if (type == Mirel::Mime::DispositionType::ATTACHMENT)
      ++count;
    else if (!attachment->get_content_type() ||
             !is_content_type_supported_inline(*attachment->get_content_type()))
      ++count;
  }
  return count;
}

void ConversationWidget::build_menu(Buttons& b) {
  Gtk::Menu& menu = b.menu;
  const int displayed = displayed_attachments();
  auto add = [&menu](const std::string& label, std::function<void()> action) {
    auto* item = Gtk::make_managed<Gtk::MenuItem>(label);
    item->signal_activate().connect(std::move(action));
    menu.append(*item);
    return item;
  };
  if (displayed >= 1) {
    add(displayed == 1 ? _("Save Attachment…") : _("Save All Attachments…"),
        [this] { save_attachments_.emit(email_->get_attachments()); });
    menu.append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
  }
  // Drafts get no reply or forward entries; a card without a folder is treated as an ordinary
  // message.
  if (!current_folder_ || current_folder_->get_special_folder_type() != Mirel::SpecialFolderType::DRAFTS) {
    add(_("Reply"), [this] { reply_.emit(); });
    add(_("Reply to All"), [this] { reply_all_.emit(); });
    add(_("Forward"), [this] { forward_.emit(); });
    menu.append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
  }
  // The label is provisional: update_flags() sets the right one as soon as buttons() has the menu.
  b.mark_item = add(_("Mark as Read"), [this] { on_mark_item(); });
  add(_("Print…"), [this] { on_print(); });
  menu.append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
  add(_("View Source"), [this] { view_source(); });
  menu.show_all();
  b.menu_button.set_popup(menu);
}

void ConversationWidget::build_attachments(Gtk::FlowBox& box) {
  if (displayed_attachments() < 1) {
    // Without this the box.show_all() in toggle_view() would bring up an empty toolbar.
    box.set_no_show_all(true);
    box.hide();
    return;
  }
  for (const auto& attachment : email_->get_attachments()) {
    auto* tile = Gtk::make_managed<AttachmentWidget>(*attachment);
    // Captures the shared pointer by value, so the attachment lives as long as the tile's handler.
    tile->signal_save_as().connect(
        [this, attachment] { save_attachments_.emit(AttachmentList{attachment}); });
    box.add(*tile);
    tile->show();
  }
  // A tile only refers to its attachment, while the signal needs the shared pointer, so the owner
  // is found again by comparing addresses.
  box.signal_child_activated().connect([this](Gtk::FlowBoxChild* child) {
    if (auto* tile = dynamic_cast<AttachmentWidget*>(child))
      for (const auto& attachment : email_->get_attachments())
        if (attachment.get() == &tile->get_attachment()) open_attachment_.emit(attachment);
  });
}

void ConversationWidget::set_collapsable(bool collapsable) {
  // Set before the card is opened, as toggle_view() reads it to choose the tooltip. A card that
  // may not collapse is opened at once if it was closed.
  collapsable_ = collapsable;
  header_box_.set_tooltip_text("");
  if (!collapsable && collapsed_) set_collapsed(false);
  if (auto window = header_box_.get_window())
    window->set_cursor(Gdk::Cursor::create(get_display(), collapsable ? "pointer" : "default"));
}

void ConversationWidget::set_collapsed(bool collapsed) {
  if (collapsed != collapsed_) toggle_view();
  // Sent even when the card already was in the wanted state, so listeners must bear repeats.
  collapsed_changed_.emit();
}

void ConversationWidget::toggle_view() {
  // Reopening during the closing animation would otherwise let the pending timeout hide the body
  // that has just been shown.
  collapse_timeout_.disconnect();
  if (!collapsed_) {
    collapsed_ = true;
    get_style_context()->add_class("collapsed");
    header_fields().hide();
    // Keeps a later show_all() from bringing back the full header behind the summary.
    header_fields().set_no_show_all(true);
    header_stack_.set_visible_child("summary");
    body().revealer.set_reveal_child(false);
    header_box_.set_tooltip_text(_("View message"));
    // The revealer is hidden only after its transition has run; hiding it at once would cut the
    // animation short.
    collapse_timeout_ = Glib::signal_timeout().connect(
        [this] {
          body_->revealer.hide();
          return false;
        },
        body_->revealer.get_transition_duration());
  } else {
    collapsed_ = false;
    start_body();
    Body& b = body();
    get_style_context()->remove_class("collapsed");
    b.revealer.show();
    b.box.show_all();
    if (!remote_images_ && remote_images_bar_) remote_images_bar_->bar.hide();
    // Needed although build_attachments() may have hidden the box: if attachments counted when it
    // was built but have since been inlined, show_all() has just shown it again.
    if (displayed_attachments() < 1) b.attachments.hide();
    Gtk::Grid& fields = header_fields();
    fields.set_no_show_all(false);
    // Must come before the switch below, because GtkStack ignores a request for a child that is
    // not visible.
    fields.show();
    header_stack_.set_visible_child("expanded");
    b.revealer.set_reveal_child(true);
    if (collapsable_) header_box_.set_tooltip_text(_("Hide message"));
  }
}

bool ConversationWidget::on_header_press(GdkEventButton* event) {
  // A double click sends two plain presses and one of type GDK_2BUTTON_PRESS. The latter is
  // ignored here, so the card toggles twice and ends as it began. Every press is consumed either
  // way.
  if (event->type == GDK_BUTTON_PRESS && collapsable_) {
    toggle_view();
    collapsed_changed_.emit();
    disable_display_last_email_.emit();
  }
  return true;
}

bool ConversationWidget::on_header_key(GdkEventKey* event) {
  const guint modifiers =
      event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_LOCK_MASK | GDK_MOD2_MASK);
  if (event->keyval != GDK_KEY_KP_Enter || modifiers != 0 || !collapsable_) return false;
  toggle_view();
  collapsed_changed_.emit();
  disable_display_last_email_.emit();
  return true;
}

void ConversationWidget::on_star_clicked() {
  Gtk::Button& star = buttons_->star;
  // The tooltip doubles as the star's state, so the strings compared and set here must stay the
  // same as those in update_flags(). The icon changes at once, without waiting for the flag; a
  // later flag notice sets it from the e-mail.
  if (star.get_tooltip_text() == _("Unstar message")) {
    star_.emit(false);
    star.set_image_from_icon_name("non-starred-symbolic", Gtk::ICON_SIZE_MENU);
    name_button(star, _("Star message"));
  } else {
    star_.emit(true);
    star.set_image_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_MENU);
    name_button(star, _("Unstar message"));
  }
}

void ConversationWidget::on_mark_item() {
  // The state has three values, and an unknown one counts as read, matching the "Mark as Unread"
  // label that update_flags() gives it. forced_unread_ is set before the signal, so its handlers
  // already see the new value.
  if (email_->is_unread() == Mirel::Trillian::TRUE_) {
    forced_unread_ = false;
    mark_read_.emit(true);
  } else {
    forced_unread_ = true;
    mark_read_.emit(false);
  }
}

void ConversationWidget::update_flags() {
  // Buttons made later read the flags then.
  if (!buttons_) return;
  if (buttons_->mark_item)
    buttons_->mark_item->set_label(email_->is_unread() == Mirel::Trillian::TRUE_ ? _("Mark as Read")
                                                                                 : _("Mark as Unread"));
  // An unknown flag state shows as not starred.
  const bool flagged = email_->is_flagged() == Mirel::Trillian::TRUE_;
  buttons_->star.set_image_from_icon_name(flagged ? "starred-symbolic" : "non-starred-symbolic",
                                          Gtk::ICON_SIZE_MENU);
  name_button(buttons_->star, flagged ? _("Unstar message") : _("Star message"));
}

void ConversationWidget::on_print() {
  if (!body_loaded_) {
    // Printed once there is something to print.
    start_body();
    // Shared because the handler needs the connection that exists only once connect() has
    // returned. It disconnects before printing again, so one request gives one dialog.
    // body_loaded_ has to be true by the time the signal is sent, or on_print() would queue itself
    // anew.
    auto once = std::make_shared<sigc::connection>();
    *once = body_loaded_signal_.connect([this, once] {
      once->disconnect();
      on_print();
    });
    return;
  }
  WebKitPrintOperation* operation = webkit_print_operation_new(get_webview());
  // A card outside a window has no window as its toplevel; the cast then gives null and the dialog
  // opens without a parent.
  auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel());
  webkit_print_operation_run_dialog(operation, toplevel ? toplevel->gobj() : nullptr);
  g_object_unref(operation);
}

void ConversationWidget::set_zoom_level(double level) {
  // Kept even without a view, so that attach_view() can apply it to one made later.
  zoom_level_ = level;
  if (view_) webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view_), level);
  // A page held to a width in pixels would not fit the view once zoomed.
  if (view_ && held_) update_height();
}

void ConversationWidget::show_error(const std::string& primary, const std::string& secondary) {
  if (context_.show_error)
    context_.show_error(primary, secondary);
  else
    HLOG_WARNING("%s %s", primary.c_str(), secondary.c_str());
}

void ConversationWidget::view_source() {
  std::string text;
  // Header first, then body, as in the message itself; a part that has not been fetched is left
  // out.
  if (const auto& header = email_->get_header()) text += header->get_buffer()->to_string();
  if (const auto& body = email_->get_body()) text += body->get_buffer()->to_string();
  GError* error = nullptr;
  char* path = nullptr;
  const int fd = g_file_open_tmp("mirel-message-XXXXXX.txt", &path, &error);
  // On failure there is neither a file nor a path to clean up, only the error to free.
  if (fd < 0) {
    show_error(_("Failed to open default text editor."), error->message);
    g_error_free(error);
    return;
  }
  // g_file_open_tmp makes the file for the owner alone (0600).
  const std::string file = path;
  g_free(path);
  bool written = true;
  // write() may take less than it is given: if the first call takes 4096 of 10000 bytes, the next
  // starts at 4096 with 5904 left. An empty text skips the loop and leaves an empty file.
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      written = false;
      break;
    }
    done += size_t(n);
  }
  close(fd);
  if (!written) {
    // A partly written file is removed here, as source_file_ does not name it yet and the
    // destructor would miss it.
    g_unlink(file.c_str());
    show_error(_("Failed to open default text editor."), g_strerror(errno));
    return;
  }
  // One source file a card at most: the newer one replaces the older.
  if (!source_file_.empty()) g_unlink(source_file_.c_str());
  // Recorded before the launch, so the file is removed with the card even if no editor opens.
  source_file_ = file;
  char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(get_display()->gobj());
  gdk_app_launch_context_set_screen(launch, get_screen()->gobj());
  if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(launch), &error)) {
    show_error(_("Failed to open default text editor."), error->message);
    g_error_free(error);
  }
  g_object_unref(launch);
  g_free(uri);
}
