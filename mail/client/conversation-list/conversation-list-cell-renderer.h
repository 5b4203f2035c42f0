#pragma once
// The renderer through which the conversation list's tree view sizes and draws its rows: every row
// answers the one measured height, and the drawing is the row data's own. Each row's cell gives
// assistive technologies the row's spoken name.
#include <gtkmm/cellrenderer.h>

#include <memory>

#include "mail/client/conversation-list/formatted-conversation-data.h"

class ConversationListCellRenderer : public Gtk::CellRenderer {
 public:
  ConversationListCellRenderer();

  const std::shared_ptr<FormattedConversationData>& get_data() const { return data_; }
  void set_data(std::shared_ptr<FormattedConversationData> data) { data_ = std::move(data); }

  // Class-wide: measures the example row for `widget`'s style and the preview setting.
  static void style_changed(Gtk::Widget& widget);
  // Class-wide: whether selected rows show their icons (the pointer is over a selected row).
  static void set_hover_selected(bool hover_selected);
  static bool get_hover_selected();
  // Class-wide: whether rows show the preview; the next style change measures for it.
  static void set_display_preview(bool display_preview);
  static bool get_display_preview();

 protected:
  void get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(Gtk::Widget& widget, int width, int& minimum,
                                            int& natural) const override;
  void render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                    const Gdk::Rectangle& background_area, const Gdk::Rectangle& cell_area,
                    Gtk::CellRendererState flags) override;

 private:
  void size(Gtk::Widget& widget, int& width, int& height) const;

  std::shared_ptr<FormattedConversationData> data_;
};
