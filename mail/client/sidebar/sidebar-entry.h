#pragma once
// What the sidebar shows: an entry, plus one small interface per further ability. The tree never asks
// an entry what it is; it tests which of these interfaces the entry implements and offers the
// matching behaviour (selection, expansion on click, renaming, bold text, Delete, drops, drags).
#include <gdk/gdk.h>
#include <gtkmm/selectiondata.h>
#include <sigc++/signal.h>

#include <optional>
#include <string>

namespace Sidebar {

class Tree;

class Entry {
 public:
  virtual ~Entry() = default;

  // Plain text, escaped by the tree.
  virtual std::string get_sidebar_name() const = 0;
  // Plain text; none shows no tooltip.
  virtual std::optional<std::string> get_sidebar_tooltip() const = 0;
  // A themed icon's name; none draws no icon.
  virtual std::optional<std::string> get_sidebar_icon() const = 0;
  // Below 1 draws no badge.
  virtual int get_count() const = 0;
  // For log lines.
  virtual std::string to_string() const = 0;
  // The row exists, is filled and the tree listens; and the row went, before the tree stops listening.
  virtual void grafted(Tree&) {}
  virtual void pruned(Tree&) {}

  // The tree re-reads the name (and the emphasis) rather than using the argument.
  sigc::signal<void(const std::string&)>& signal_sidebar_name_changed() { return name_changed_; }
  sigc::signal<void(const std::optional<std::string>&)>& signal_sidebar_tooltip_changed() {
    return tooltip_changed_;
  }
  // The tree re-reads both the icon and the count.
  sigc::signal<void(int)>& signal_sidebar_count_changed() { return count_changed_; }

 private:
  sigc::signal<void(const std::string&)> name_changed_;
  sigc::signal<void(const std::optional<std::string>&)> tooltip_changed_;
  sigc::signal<void(int)> count_changed_;
};

// A plain left click toggles the row's expansion.
class ExpandableEntry : public virtual Entry {
 public:
  virtual bool expand_on_select() const = 0;
};

// Only such rows can be selected.
class SelectableEntry : public virtual Entry {};

class RenameableEntry : public virtual Entry {
 public:
  // The text the user typed, unaltered; an accepted name is announced with the name-changed signal.
  virtual void rename(const std::string& new_name) = 0;
  virtual bool is_user_renameable() const = 0;
};

class EmphasizableEntry : public virtual Entry {
 public:
  // Shown bold.
  virtual bool is_emphasized() const = 0;
  sigc::signal<void(bool)>& signal_is_emphasized_changed() { return emphasized_changed_; }

 private:
  sigc::signal<void(bool)> emphasized_changed_;
};

// Delete on the selected row destroys what the entry stands for; the row goes when its branch says so.
class DestroyableEntry : public virtual Entry {
 public:
  virtual void destroy_source() = 0;
};

// Data dragged from this program and dropped on the row; the answer is the drop's success.
class InternalDropTargetEntry : public virtual Entry {
 public:
  virtual bool internal_drop_received(GdkDragContext* context, const Gtk::SelectionData& data) = 0;
};

// A drag started on the row asks the entry for its data.
class InternalDragSourceEntry : public virtual Entry {
 public:
  virtual void prepare_selection_data(Gtk::SelectionData& data) = 0;
};

}  // namespace Sidebar
