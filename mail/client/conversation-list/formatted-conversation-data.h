#pragma once
// The pre-formatted texts of one conversation row and their drawing: participants and date on the
// first line, the subject on the second, optionally a dimmed two-line preview, a count badge and the
// unread and star icons. All rows share one height, measured per style from an example row with fixed
// texts, so the tree view never lays out real rows to learn their size.
#include <cairomm/context.h>
#include <gdkmm/rectangle.h>
#include <gtkmm/cellrenderer.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/client/components/count-badge.h"
#include "mail/client/util/util-date.h"
#include "mail/engine/api/email-field.h"

namespace Mirel {
class Email;
class Folder;
namespace RFC822 {
class MailboxAddress;
}
namespace App {
class Conversation;
}
}  // namespace Mirel

class FormattedConversationData {
 public:
  using AddressList = std::vector<std::shared_ptr<Mirel::RFC822::MailboxAddress>>;

  // What a row is built from: date, originators, receivers, references, subject, properties, flags.
  static constexpr Mirel::EmailField REQUIRED_FIELDS =
      Mirel::EmailField::DATE | Mirel::EmailField::ORIGINATORS | Mirel::EmailField::RECEIVERS |
      Mirel::EmailField::REFERENCES | Mirel::EmailField::SUBJECT | Mirel::EmailField::PROPERTIES |
      Mirel::EmailField::FLAGS;

  // Where the parts of a row went in one layout pass, in widget coordinates; the badge and the icons
  // are unset where nothing of them was drawn.
  struct Geometry {
    Gdk::Rectangle date, participants, subject, preview;
    std::optional<Gdk::Rectangle> badge, read_icon, star_icon;
  };

  // `preview` must carry REQUIRED_FIELDS; `folder` is the folder the list shows and `account_owners`
  // the addresses of its account.
  FormattedConversationData(std::shared_ptr<Mirel::App::Conversation> conversation,
                            std::shared_ptr<Mirel::Email> preview, const Mirel::Folder& folder,
                            AddressList account_owners,
                            Date::ClockFormat clock_format = Date::ClockFormat::TWENTY_FOUR_HOURS);
  static std::shared_ptr<FormattedConversationData> create(
      std::shared_ptr<Mirel::App::Conversation> conversation, std::shared_ptr<Mirel::Email> preview,
      const Mirel::Folder& folder, AddressList account_owners,
      Date::ClockFormat clock_format = Date::ClockFormat::TWENTY_FOUR_HOURS) {
    return std::make_shared<FormattedConversationData>(std::move(conversation), std::move(preview), folder,
                                                       std::move(account_owners), clock_format);
  }
  // The measuring row: two lines of "Gg", a two-line body, one message.
  static std::shared_ptr<FormattedConversationData> create_example();
  ~FormattedConversationData();
  // A row's kept layouts are known by the row's address.
  FormattedConversationData(const FormattedConversationData&) = delete;
  FormattedConversationData& operator=(const FormattedConversationData&) = delete;

  bool get_is_unread() const { return is_unread_; }
  // Called whenever the flags of the conversation's messages changed: the participants' bold follows.
  void set_is_unread(bool is_unread) {
    is_unread_ = is_unread;
    participants_.reset();
  }
  bool get_is_flagged() const { return is_flagged_; }
  void set_is_flagged(bool is_flagged) { is_flagged_ = is_flagged; }
  // The texts are made at their first use: a fill of thousands of rows formats only those drawn.
  const std::string& get_date() const;
  const std::string& get_subject() const;
  const std::string& get_body() const;
  int get_num_emails() const { return num_emails_; }
  void set_num_emails(int num_emails) { num_emails_ = num_emails; }
  const std::shared_ptr<Mirel::Email>& get_preview() const { return preview_; }
  const std::shared_ptr<Mirel::App::Conversation>& get_conversation() const { return conversation_; }

  // Recomputes the date text from the newest received message; true when a text already made changed.
  bool update_date_string(Date::ClockFormat clock_format);

  // The participants as Pango markup, each once at its earliest message, bold when any of its
  // messages is unread; reversed in right-to-left text.
  std::string get_participants_markup(Gtk::TextDirection direction) const;
  // What a screen reader says for the row: participants, subject, date, and the unread, starred and
  // message-count state.
  std::string get_accessible_name(Gtk::TextDirection direction) const;

  // Measures the row and preview height of `widget`'s current style for every row of the process.
  static void calculate_sizes(Gtk::Widget& widget, bool display_preview);
  // Loads the `step`th of the fonts the rows draw with into the font caches of `widget`'s style, so
  // that calculate_sizes finds them there; false once every font is loaded.
  static bool load_font(Gtk::Widget& widget, size_t step);
  static bool has_sizes();
  static int get_row_height();
  static int get_preview_height();
  // x 0, y 0, width 1, the measured row height.
  static void get_size(int& x_offset, int& y_offset, int& width, int& height);

  Geometry render(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                  const Gdk::Rectangle& background_area, const Gdk::Rectangle& cell_area,
                  Gtk::CellRendererState flags, bool hover_selected, bool display_preview);

  // The icons are looked up again at the next pass, and every row's texts are laid out again: their
  // theme, font or colours may have changed.
  static void drop_icon_cache();

 private:
  FormattedConversationData();

  struct Participant {
    std::shared_ptr<Mirel::RFC822::MailboxAddress> address;
    bool is_unread;
  };
  // Kept from one draw to the next: a conversation of hundreds of messages would be walked and sorted
  // at every draw otherwise. A conversation that gains or loses messages gets a new row data.
  const std::vector<Participant>& participants() const;
  std::string full_text(const Participant& participant) const;
  // Empty when the short form falls back to the full one.
  std::string short_text(const Participant& participant) const;
  bool is_account_owner(const Mirel::RFC822::MailboxAddress& address) const;
  std::string join_participants(Gtk::TextDirection direction, bool markup) const;

  Geometry render_internal(Gtk::Widget& widget, const Gdk::Rectangle* cell_area,
                           const Cairo::RefPtr<Cairo::Context>& cr, Gtk::CellRendererState flags, bool measure,
                           bool hover_selected, bool display_preview);

  std::string date_text() const;

  // The row's text layouts, kept from one draw to the next while the row is among the last rows
  // drawn: redrawing a row (scrolling, hover, selection) lays its texts out again only when a text,
  // its weight, the widget or the style changed. Width and ellipsizing are set at each draw; the
  // layout keeps its lines when they are unchanged. A layout is of its widget's context, which it
  // holds: a layout of that context is of that widget.
  struct KeptLayout {
    Glib::RefPtr<Pango::Layout> layout;
    unsigned generation = 0;
    int points = 0;
    bool bold = false;
    std::string markup;
  };
  enum LayoutSlot { DATE_LAYOUT, PARTICIPANTS_LAYOUT, SUBJECT_LAYOUT, PREVIEW_LAYOUT, LAYOUT_SLOTS };
  const Glib::RefPtr<Pango::Layout>& layout_for(LayoutSlot slot, Gtk::Widget& widget, int points,
                                                std::string markup, bool bold = false);
  void drop_layouts();

  bool is_unread_ = false;
  bool is_flagged_ = false;
  Date::ClockFormat clock_format_ = Date::ClockFormat::TWENTY_FOUR_HOURS;
  mutable std::optional<std::string> date_, subject_, body_;
  int num_emails_ = 0;
  std::shared_ptr<Mirel::Email> preview_;
  std::shared_ptr<Mirel::App::Conversation> conversation_;
  AddressList account_owners_;
  bool show_recipients_ = false;
  mutable std::optional<std::vector<Participant>> participants_;
  CountBadge count_badge_{2};
  KeptLayout layouts_[LAYOUT_SLOTS];
  bool layouts_kept_ = false;
};
