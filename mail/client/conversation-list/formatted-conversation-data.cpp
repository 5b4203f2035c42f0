/*
 * Turns one conversation into the texts and drawing of its list row, and measures the height that
 * the rows share. Texts are worked out when first asked for and then kept, while their Pango
 * layouts are cached per row and given up when newer rows need the room. Measuring and drawing run
 * through the same routine, so the measured height follows the layout that is drawn. Heights,
 * icons, the style generation and the table of rows keeping layouts are static to the file and
 * shared by the rows. calculate_sizes() has to run before get_size() and before a row is drawn
 * with its preview.
 */
#include "mail/client/conversation-list/formatted-conversation-data.h"

#include <glib/gi18n.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include <climits>
#include <iterator>
#include <utility>

#include "common/log.h"
#include "common/printf.h"
#include "mail/client/util/util-email.h"
#include "mail/client/util/util-international.h"
#include "mail/engine/api/email-properties.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/app/conversation-monitor/conversation.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/util/util-html.h"
#include "mail/engine/util/util-string.h"

namespace {

using Mirel::App::ConversationLocation;
using Mirel::App::ConversationOrdering;

// The result belongs to gettext, or is `text` itself when there is no translation, so it must not
// be freed.
const char* tr(const char* text) { return g_dgettext(International::TEXT_DOMAIN, text); }

// Both heights are -1 until a measuring pass sets them; get_size() treats a negative row height as
// fatal.
int row_height = -1;
int preview_height = -1;
// Bumped at each style change: layouts made before it are made again.
unsigned style_generation = 1;
// The rows that keep layouts, oldest replaced first: a list scrolled from end to end keeps those of
// a few screens of rows, not of every row.
constexpr size_t KEPT_ROWS = 256;
// The sizes in points of the row's texts.
constexpr int DATE_POINTS = 10, PARTICIPANTS_POINTS = 11, SUBJECT_POINTS = 9, PREVIEW_POINTS = 8;
// Slot of the oldest row once the table is full; it stays 0 while the table is still growing.
size_t next_kept = 0;
// Never destroyed: a row may outlive the statics of its file at exit.
std::vector<FormattedConversationData*>& kept_rows() {
  static auto* rows = new std::vector<FormattedConversationData*>;
  return *rows;
}

// unread, read, starred, not starred; loaded at `icons_scale`, as surfaces: drawing a pixbuf
// converts it to a surface at every row drawn.
cairo_surface_t* icons[4];
// No widget has scale 0, so the first call to icon() goes through the cache drop and records the
// real scale.
int icons_scale = 0;
// The order is fixed by the indices render_internal() passes: 0 or 1 for unread or read, 2 or 3
// for starred or not.
const char* const icon_names[4] = {"mail-unread-symbolic", "mail-read-symbolic", "starred-symbolic",
                                   "non-starred-symbolic"};

// Returns a surface the cache owns: callers must not destroy it, and it lasts only until the next
// drop_icon_cache(). A failure gives null and isn't remembered, so the next draw tries, and logs,
// again.
cairo_surface_t* icon(int which, Gtk::Widget& widget) {
  if (const int scale = widget.get_scale_factor(); scale != icons_scale) {
    FormattedConversationData::drop_icon_cache();
    icons_scale = scale;
  }
  if (icons[which]) return icons[which];
  GError* error = nullptr;
  GtkIconInfo* info = gtk_icon_theme_lookup_icon(gtk_icon_theme_get_default(), icon_names[which], 16,
                                                 GtkIconLookupFlags(GTK_ICON_LOOKUP_GENERIC_FALLBACK |
                                                                    GTK_ICON_LOOKUP_FORCE_SIZE));
  if (!info) {
    HLOG_CRITICAL("Icon %s not found", icon_names[which]);
    return {};
  }
  // A symbolic icon takes its colours from the style at load time, so a cached one shows new
  // colours only after the cache is dropped.
  GdkPixbuf* pixbuf =
      gtk_icon_info_load_symbolic_for_context(info, widget.get_style_context()->gobj(), nullptr, &error);
  g_object_unref(info);
  if (!pixbuf) {
    HLOG_CRITICAL("%s", error ? error->message : icon_names[which]);
    if (error) g_error_free(error);
    return {};
  }
  icons[which] = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
  g_object_unref(pixbuf);
  return icons[which];
}

// Takes the family from the widget's style in its current state and overrides only size and, if
// asked, weight. The text is parsed as markup, so callers must have escaped it.
Glib::RefPtr<Pango::Layout> text_layout(Gtk::Widget& widget, int points, const std::string& markup,
                                        bool bold = false) {
  auto font = widget.get_style_context()->get_font(widget.get_style_context()->get_state());
  font.set_size(points * PANGO_SCALE);
  if (bold) font.set_weight(Pango::WEIGHT_BOLD);
  auto layout = widget.create_pango_layout("");
  layout->set_font_description(font);
  layout->set_markup(markup);
  return layout;
}

// Only the logical size is used; the position is the one the caller drew at, so the result is in
// the same coordinates as the cell area.
Gdk::Rectangle extents_at(const Glib::RefPtr<Pango::Layout>& layout, int x, int y) {
  Pango::Rectangle ink, logical;
  layout->get_pixel_extents(ink, logical);
  return Gdk::Rectangle(x, y, logical.get_width(), logical.get_height());
}

// An address parsed from a header may carry an empty display name: it then goes by its address.
std::string short_address(const Mirel::RFC822::MailboxAddress& address) {
  auto text = address.get_short_address();
  if (!text.empty()) return text;
  return Mirel::RFC822::MailboxAddress::create(std::nullopt, address.get_address())->get_short_address();
}

}  // namespace

FormattedConversationData::FormattedConversationData() = default;

// Empties this row's slot in the table, because a later eviction would otherwise call
// drop_layouts() on a destroyed row. The slot stays in place as null, which keeps next_kept valid.
// Rows holding no slot skip the scan.
FormattedConversationData::~FormattedConversationData() {
  if (!layouts_kept_) return;
  for (auto*& kept : kept_rows())
    if (kept == this) kept = nullptr;
}

// Clearing the flag lets the row take a new slot the next time it is drawn. Eviction has already
// put another row in its old slot by then.
void FormattedConversationData::drop_layouts() {
  for (auto& kept : layouts_) kept = KeptLayout();
  count_badge_.forget_layout();
  layouts_kept_ = false;
}

// Returns the slot's cached layout if nothing that shaped it has changed, else builds a new one. A
// reused layout still carries the width, height and ellipsizing of its last use, so
// render_internal() sets these again at each draw. The reference points into layouts_, and a later
// call for the same slot may replace what it refers to.
const Glib::RefPtr<Pango::Layout>& FormattedConversationData::layout_for(LayoutSlot slot, Gtk::Widget& widget,
                                                                        int points, std::string markup, bool bold) {
  auto& kept = layouts_[slot];
  // A layout is bound to the Pango context it was made with, so one made for another widget, or
  // before the widget's context was replaced, can't be reused.
  if (kept.layout && kept.generation == style_generation && kept.points == points && kept.bold == bold &&
      kept.markup == markup &&
      pango_layout_get_context(kept.layout->gobj()) == gtk_widget_get_pango_context(widget.gobj()))
    return kept.layout;
  // A row takes a slot only once, at its first layout, and then holds up to one layout per
  // LayoutSlot under it.
  if (!layouts_kept_) {
    auto& rows = kept_rows();
    if (rows.size() < KEPT_ROWS) {
      rows.push_back(this);
    } else {
      // With 256 slots taken, the 257th row replaces slot 0, the next one slot 1, and after slot
      // 255 the turn returns to 0. A slot left null by a destroyed row is simply refilled.
      if (auto* oldest = std::exchange(rows[next_kept], this)) oldest->drop_layouts();
      next_kept = (next_kept + 1) % KEPT_ROWS;
    }
    layouts_kept_ = true;
  }
  kept.layout = text_layout(widget, points, markup, bold);
  kept.generation = style_generation;
  kept.points = points;
  kept.bold = bold;
  // Moved only now, since text_layout() above still needed the string.
  kept.markup = std::move(markup);
  return kept.layout;
}

// Unread state, star and message count are copied from the conversation here; date, subject, body
// and participants wait until they are asked for. The preview must be non-null and carry
// REQUIRED_FIELDS, otherwise this is a fatal error.
FormattedConversationData::FormattedConversationData(std::shared_ptr<Mirel::App::Conversation> conversation,
                                                     std::shared_ptr<Mirel::Email> preview,
                                                     const Mirel::Folder& folder, AddressList account_owners,
                                                     Date::ClockFormat clock_format)
    : clock_format_(clock_format), conversation_(std::move(conversation)), account_owners_(std::move(account_owners)) {
  if (!preview || !Mirel::EmailFieldUtil::fulfills(preview->get_fields(), REQUIRED_FIELDS))
    HLOG_FATAL("email.fields.fulfills(ConversationListStore.REQUIRED_FIELDS)");
  // In outgoing folders the row names the recipients, as the sender would nearly always be the
  // account's owner.
  show_recipients_ = Mirel::is_outgoing(folder.get_special_folder_type());
  preview_ = std::move(preview);
  is_unread_ = conversation_->is_unread();
  is_flagged_ = conversation_->is_flagged();
  num_emails_ = conversation_->get_count();
}

// A stand-alone row for measuring: "Gg" has both a tall letter and a descender, and the body's two
// lines set the height given to previews. It has no conversation, so its texts are filled in
// beforehand.
std::shared_ptr<FormattedConversationData> FormattedConversationData::create_example() {
  std::shared_ptr<FormattedConversationData> data(new FormattedConversationData());
  data->date_ = "Gg";
  data->subject_ = "Gg";
  data->body_ = "Gg\nGg";
  data->num_emails_ = 1;
  return data;
}

// Empty when there is no conversation, no latest email or no properties to read the date from.
std::string FormattedConversationData::date_text() const {
  if (!conversation_) return {};
  auto latest = conversation_->get_latest_recv_email(ConversationLocation::IN_FOLDER_OUT_OF_FOLDER);
  if (!latest || !latest->get_properties()) return {};
  return Date::pretty_print(latest->get_properties()->get_date_received(), clock_format_);
}

// The reference stays good until update_date_string() replaces the text.
const std::string& FormattedConversationData::get_date() const {
  if (!date_) date_ = date_text();
  return *date_;
}

// An empty subject is kept too: the optional tells "not worked out yet" from "empty", so the
// prefixes are stripped once.
const std::string& FormattedConversationData::get_subject() const {
  if (!subject_) subject_ = preview_ ? EmailUtil::strip_subject_prefixes(*preview_) : std::string();
  return *subject_;
}

const std::string& FormattedConversationData::get_body() const {
  if (!body_) body_ = preview_ ? Mirel::String::reduce_whitespace(preview_->get_preview_as_string()) : std::string();
  return *body_;
}

// Returns true only if a date already worked out now reads differently, for instance when
// "Yesterday" takes the place of a time. If the date was never asked for, only the format is
// stored, and get_date() will use it later.
bool FormattedConversationData::update_date_string(Date::ClockFormat clock_format) {
  clock_format_ = clock_format;
  if (!date_ || !conversation_) return false;
  auto text = date_text();
  if (text == *date_) return false;
  date_ = std::move(text);
  return true;
}

bool FormattedConversationData::is_account_owner(const Mirel::RFC822::MailboxAddress& address) const {
  for (const auto& owner : account_owners_)
    if (owner && owner->equal_to(address)) return true;
  return false;
}

// Lists each address once, in the order it first appears from the oldest email to the newest, and
// marks it unread if any of its emails is. With A read, B unread, then A unread, the result is A
// and B, both unread. It needs a conversation; join_participants() returns early without one.
const std::vector<FormattedConversationData::Participant>& FormattedConversationData::participants() const {
  if (participants_) return *participants_;
  std::vector<Participant> list;
  for (const auto& email : conversation_->get_emails(ConversationOrdering::RECV_DATE_ASCENDING,
                                                     ConversationLocation::ANYWHERE)) {
    const auto& addresses = show_recipients_ ? email->get_to() : email->get_from();
    if (!addresses || addresses->get_size() == 0) continue;
    // The state has more than two values; whatever isn't a definite TRUE_ counts as read.
    bool unread = email->is_unread() == Mirel::Trillian::TRUE_;
    for (const auto& address : addresses->get_all()) {
      auto found = std::find_if(list.begin(), list.end(),
                                [&](const Participant& p) { return p.address->equal_to(*address); });
      if (found == list.end())
        list.push_back({address, unread});
      else if (unread)
        found->is_unread = true;
    }
  }
  participants_ = std::move(list);
  return *participants_;
}

std::string FormattedConversationData::full_text(const Participant& participant) const {
  if (is_account_owner(*participant.address)) return tr("Me");
  return short_address(*participant.address);
}

// The first name alone: "Doe, Jane Ann" gives "Jane Ann" after the comma and then "Jane", and
// "Jane Doe" also gives "Jane". An empty result tells join_participants() to use the full text.
std::string FormattedConversationData::short_text(const Participant& participant) const {
  if (is_account_owner(*participant.address)) return tr("Me");
  auto strip = [](std::string text) {
    // g_strstrip() shortens the buffer in place while `text` keeps its old length, so the result
    // is copied up to the new terminator.
    auto* stripped = g_strstrip(text.data());
    return std::string(stripped);
  };
  std::string name = strip(short_address(*participant.address));
  // "Last, First": the first name follows the comma.
  if (auto comma = name.find(", "); comma != std::string::npos) {
    name = strip(name.substr(comma + 2));
    if (name.empty()) return {};
  }
  name = strip(name.substr(0, name.find(' ')));
  if (Mirel::String::is_empty_or_whitespace(name)) return {};
  return name;
}

// A single participant gets the full text, several get short ones. Without a conversation it
// returns the measuring text, and without account owners nothing. With `markup`, names are escaped
// and unread ones made bold; without it they stay plain for the accessible name.
std::string FormattedConversationData::join_participants(Gtk::TextDirection direction, bool markup) const {
  if (!conversation_) return "Gg";
  if (account_owners_.empty()) return {};
  const auto& list = participants();
  auto as_markup = [&](const Participant& p, const std::string& text) {
    if (!markup) return text;
    auto escaped = Mirel::Html::escape_markup(text);
    return p.is_unread ? "<b>" + escaped + "</b>" : escaped;
  };
  if (list.size() == 1) return as_markup(list.front(), full_text(list.front()));
  const bool rtl = direction == Gtk::TEXT_DIR_RTL;
  const std::string separator = tr(", ");
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    auto part = short_text(list[i]);
    part = as_markup(list[i], part.empty() ? full_text(list[i]) : part);
    // Right to left, the string is built backwards: A, then B, becomes "B, A", which puts the
    // first participant at the right.
    if (i > 0) text = rtl ? separator + text : text + separator;
    text = rtl ? part + text : text + part;
  }
  return text;
}

std::string FormattedConversationData::get_participants_markup(Gtk::TextDirection direction) const {
  return join_participants(direction, true);
}

// Joins the non-empty parts into one plain sentence for assistive technology, such as "Jane, John,
// Lunch, 10:30, unread, 3 messages". Unread and starred are spelled out because the row shows them
// only by icons and bold type.
std::string FormattedConversationData::get_accessible_name(Gtk::TextDirection direction) const {
  std::string name = join_participants(direction, false);
  auto add = [&](const std::string& part) {
    if (part.empty()) return;
    if (!name.empty()) name += tr(", ");
    name += part;
  };
  add(get_subject());
  add(get_date());
  if (is_unread_) add(tr("unread"));
  if (is_flagged_) add(tr("starred"));
  if (num_emails_ > 1)
    add(Halcyra::format(g_dngettext(International::TEXT_DOMAIN, "%d message", "%d messages", num_emails_),
                        num_emails_));
  return name;
}

// Renders the example without a cell or a context, which sets row_height and preview_height as a
// side effect. Both depend on the fonts and on `display_preview`, so a change to either needs
// another call.
void FormattedConversationData::calculate_sizes(Gtk::Widget& widget, bool display_preview) {
  create_example()->render_internal(widget, nullptr, {}, Gtk::CellRendererState(0), true, false,
                                    display_preview);
  // The fonts the rows draw with and the measure above does not: the font library resolves a font on
  // threads it starts at the font's first use, and a thread started while the web engine loads ahead
  // waits for that load's end, holding the list's frame.
  for (size_t step = 0; load_font(widget, step); ++step) {
  }
}

// Loads one font per call and returns false when none is left: steps 0 to 5 take the table's
// entries, step 6 the count badge, and step 7 ends the loop.
bool FormattedConversationData::load_font(Gtk::Widget& widget, size_t step) {
  // Every size and weight a row shows: each is resolved apart, and on a busy machine each waits for
  // the font library's thread, so one at a time keeps a turn of the main loop short.
  static constexpr struct {
    int points;
    bool bold;
  } fonts[] = {{DATE_POINTS, false},    {PARTICIPANTS_POINTS, false}, {PARTICIPANTS_POINTS, true},
               {SUBJECT_POINTS, false}, {SUBJECT_POINTS, true},       {PREVIEW_POINTS, false}};
  Pango::Rectangle ink, logical;
  if (step < std::size(fonts)) {
    // Asking for the extents forces Pango to lay the text out, and so to resolve the font;
    // creating the layout alone would not.
    text_layout(widget, fonts[step].points, "Gg", fonts[step].bold)->get_pixel_extents(ink, logical);
    return true;
  }
  if (step > std::size(fonts)) return false;
  CountBadge badge(0);
  badge.set_count(10);
  badge.get_width(widget);
  return true;
}

bool FormattedConversationData::has_sizes() { return row_height >= 0; }
int FormattedConversationData::get_row_height() { return row_height; }
int FormattedConversationData::get_preview_height() { return preview_height; }

// The width of 1 is only nominal: drawing takes its width from the cell area it is given.
void FormattedConversationData::get_size(int& x_offset, int& y_offset, int& width, int& height) {
  if (row_height < 0) HLOG_FATAL("cell_height != -1");
  x_offset = 0;
  y_offset = 0;
  width = 1;
  height = row_height;
}

// Also makes the layouts stale through the generation; each is rebuilt when its row next asks for
// it. The measured heights are left as they are.
void FormattedConversationData::drop_icon_cache() {
  ++style_generation;
  for (auto*& i : icons)
    if (i) cairo_surface_destroy(std::exchange(i, nullptr));
}

// With a null `cr` nothing is drawn, but the geometry is still worked out.
FormattedConversationData::Geometry FormattedConversationData::render(
    const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, const Gdk::Rectangle& /*background_area*/,
    const Gdk::Rectangle& cell_area, Gtk::CellRendererState flags, bool hover_selected, bool display_preview) {
  return render_internal(widget, &cell_area, cr, flags, false, hover_selected, display_preview);
}

// Measuring sets the two shared heights and returns an empty geometry. Otherwise it places each
// part within `cell_area`, draws it if there is a context, and records its rectangle; a part that
// isn't shown keeps its default rectangle.
FormattedConversationData::Geometry FormattedConversationData::render_internal(
    Gtk::Widget& widget, const Gdk::Rectangle* cell_area, const Cairo::RefPtr<Cairo::Context>& cr,
    Gtk::CellRendererState flags, bool measure, bool hover_selected, bool display_preview) {
  Geometry geometry;
  const bool draw = !measure && cell_area && cr;
  const bool rtl = widget.get_direction() == Gtk::TEXT_DIR_RTL;
  const int cx = cell_area ? cell_area->get_x() : 0;
  const int cw = cell_area ? cell_area->get_width() : 0;
  const int right = cx + cw;
  const int y0 = (cell_area ? cell_area->get_y() : 0) + 6;
  // With `hover_selected`, selected rows show their hover icons together, even those the pointer
  // isn't over.
  const bool hover = (flags & Gtk::CELL_RENDERER_PRELIT) ||
                     ((flags & Gtk::CELL_RENDERER_SELECTED) && hover_selected);
  auto style = widget.get_style_context();
  const auto ellipsize = rtl ? Pango::ELLIPSIZE_START : Pango::ELLIPSIZE_END;
  auto show = [&](const Glib::RefPtr<Pango::Layout>& layout, int x, int y) {
    if (draw) style->render_layout(cr, x, y, layout);
    return extents_at(layout, x, y);
  };

  // Date: its height sets the line unit of every line above the preview.
  const auto& date = layout_for(DATE_LAYOUT, widget, DATE_POINTS, Mirel::Html::escape_markup(get_date()));
  Pango::Rectangle ink, logical;
  date->get_pixel_extents(ink, logical);
  const int line = ink.get_y() + ink.get_height() + 6;
  const int date_width = ink.get_width() + ink.get_x();
  if (!measure) geometry.date = show(date, rtl ? cx + 6 : right - date_width - 6, y0);

  if (!measure) {
    const auto& participants =
        layout_for(PARTICIPANTS_LAYOUT, widget, PARTICIPANTS_POINTS, get_participants_markup(widget.get_direction()));
    participants->set_ellipsize(ellipsize);
    // The 46 covers 28 for the icon column, a gap of 12 before the date and its margin of 6. In a
    // cell 300 wide with a date of 40, the names run from 28 to 242 and the date starts at 254.
    participants->set_width((cw - date_width - 46) * PANGO_SCALE);
    geometry.participants = show(participants, rtl ? cx + date_width + 12 : cx + 28, y0);
  }

  // The count has to be set before the width is asked for, as the width depends on it; zero width
  // means no badge.
  count_badge_.set_count(num_emails_);
  const int badge_width = count_badge_.get_width(widget);
  const int y1 = y0 + line, y2 = y0 + 2 * line;
  auto subject = [&](int x, int width) {
    const auto& layout =
        layout_for(SUBJECT_LAYOUT, widget, SUBJECT_POINTS, Mirel::Html::escape_markup(get_subject()), is_unread_);
    layout->set_ellipsize(ellipsize);
    layout->set_width(width * PANGO_SCALE);
    geometry.subject = show(layout, x, y1);
  };
  auto badge = [&](int x, int y) {
    if (badge_width == 0) return;
    if (draw) count_badge_.render(widget, cr, x, y);
    geometry.badge = Gdk::Rectangle(x, y - 2, badge_width, count_badge_.get_height(widget));
  };

  int preview_block = 0, icon_offset = 6;
  if (display_preview) {
    if (!measure) {
      subject(rtl ? cx : cx + 28, cw - 34);
      badge(rtl ? cx + 9 : right - badge_width - 3, y2);
    }
    // The class must be on while the preview is both built and drawn, and removed after, or the
    // icons and the rows that follow would be dimmed too.
    style->add_class("dim-label");
    const auto& preview = layout_for(PREVIEW_LAYOUT, widget, PREVIEW_POINTS, Mirel::Html::escape_markup(get_body()));
    preview->set_wrap(Pango::WRAP_WORD);
    if (measure) {
      // With no practical limit on width, the example's body breaks only at its own newline,
      // giving exactly two lines.
      preview->set_width(INT_MAX);
      preview->set_height(INT_MAX);
    } else {
      preview->set_ellipsize(ellipsize);
      preview->set_width((cw - badge_width - 40) * PANGO_SCALE);
      // Pango ellipsizes at the last line that fits this height. A negative height would mean a
      // number of lines instead, so the measuring pass must have come first.
      preview->set_height(preview_height * PANGO_SCALE);
      geometry.preview = show(preview, rtl ? cx + badge_width + 6 : cx + 28, y2);
    }
    style->remove_class("dim-label");
    preview->get_pixel_extents(ink, logical);
    preview_block = ink.get_y() + ink.get_height() + 6;
    icon_offset = 12;
  } else if (!measure) {
    // Right to left, the badge goes to the row's left end, mirroring its place beside the icons'
    // column, and the subject gives way to it on that side.
    badge(rtl ? cx + 9 : right - badge_width - 3, y1);
    // With a cell 300 wide and a badge of 20, the subject is 240 wide: from 28 to 268 left to
    // right, with the badge at 277, or from 32 to 272 right to left.
    subject(rtl ? cx + (badge_width ? badge_width + 12 : 0) : cx + 28, cw - badge_width - 40);
  }

  if (measure) {
    preview_height = preview_block;
    // There is no cell here, so y0 is just the top margin of 6: with lines of 20 and a preview
    // block of 30 the row is 76 high, and 46 without a preview.
    row_height = y0 + 2 * line + preview_block;
    return geometry;
  }

  // The icons are 16 wide with a margin of 6 on the outer side, hence 22 from the right edge.
  // ConversationListView::icon_zone() describes the same icons for clicks, so a move here has to
  // be matched there.
  const int icon_x = rtl ? right - 22 : cx + 6;
  const int cy = cell_area ? cell_area->get_y() : 0;
  const int ch = cell_area ? cell_area->get_height() : 0;
  // An unread row shows its icon all the time; a read one shows it only under hover, as something
  // to click. The star below follows the same rule.
  if (is_unread_ || hover) {
    if (auto* surface = icon(is_unread_ ? 0 : 1, widget)) {
      if (draw) gtk_render_icon_surface(style->gobj(), cr->cobj(), surface, icon_x, cy + icon_offset);
      geometry.read_icon = Gdk::Rectangle(icon_x, cy + icon_offset, 16, 16);
    }
  }
  if (is_flagged_ || hover) {
    if (auto* surface = icon(is_flagged_ ? 2 : 3, widget)) {
      // Starts at half the cell's height, and 6 lower with a preview: in a row of 76 that is 38 +
      // 6 = 44.
      const int y = cy + ch / 2 + (display_preview ? 6 : 0);
      if (draw) gtk_render_icon_surface(style->gobj(), cr->cobj(), surface, icon_x, y);
      geometry.star_icon = Gdk::Rectangle(icon_x, y, 16, 16);
    }
  }
  return geometry;
}
