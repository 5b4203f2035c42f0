#pragma once
// Small modal dialogs that ask for one line or several lines of text, each driven by a mediator that
// builds it from "lumbra.ui", decides whether the current text may be saved, and returns the text
// when the user saves. The single-line entry can complete the last of several delimited words.
#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/liststore.h>
#include <gtkmm/textview.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"

// Completes the last of several words split at a one-character delimiter (or the whole text without
// one). Candidates match case-insensitively from their start, both sides in compatibility form.
class EntryMultiCompletion : public Gtk::EntryCompletion {
 public:
  // The delimiter is none or exactly one character.
  static Glib::RefPtr<EntryMultiCompletion> create(const std::vector<std::string>& completion_list,
                                                   std::optional<std::string> delimiter);

  // Whether the candidate is offered for the key typed so far with the cursor at `cursor` (characters).
  bool matches(const std::string& key, const std::string& candidate, int cursor) const;
  // The entry's text once the candidate is chosen.
  std::string completed_text(const std::string& old_text, const std::string& candidate) const;

 protected:
  EntryMultiCompletion(const std::vector<std::string>& completion_list, std::optional<std::string> delimiter);
  bool on_match_selected(const Gtk::TreeModel::iterator& iter) override;

 private:
  Gtk::TreeModelColumnRecord columns_;
  Gtk::TreeModelColumn<Glib::ustring> text_;
  std::optional<std::string> delimiter_;
};

class TextEntryDialog : public Gtk::Dialog {
 public:
  using Validator = std::function<bool(const std::string&)>;

  TextEntryDialog();
  void set_builder(const Glib::RefPtr<Gtk::Builder>& builder) { builder_ = builder; }
  void setup(Validator validator, const std::string& title, const std::string& label,
             const std::optional<std::string>& initial_text,
             const std::optional<std::vector<std::string>>& completion_list,
             const std::optional<std::string>& delimiter);
  // The text on Save, none otherwise; the dialog is done afterwards.
  std::optional<std::string> execute();

  Gtk::Entry* get_entry() const { return entry_; }

 private:
  void on_entry_changed();

  Validator validator_;
  Glib::RefPtr<Gtk::Builder> builder_;
  Gtk::Entry* entry_ = nullptr;
  Halcyra::ScopedConnection changed_;
};

class MultiTextEntryDialog : public Gtk::Dialog {
 public:
  using Validator = TextEntryDialog::Validator;

  MultiTextEntryDialog();
  void set_builder(const Glib::RefPtr<Gtk::Builder>& builder) { builder_ = builder; }
  // The validator is kept but not asked: every text may be saved.
  void setup(Validator validator, const std::string& title, const std::string& label,
             const std::optional<std::string>& initial_text);
  std::optional<std::string> execute();

  Gtk::TextView* get_text_view() const { return text_view_; }

 private:
  Validator validator_;
  Glib::RefPtr<Gtk::Builder> builder_;
  Gtk::TextView* text_view_ = nullptr;
};

class TextEntryDialogMediator {
 public:
  virtual ~TextEntryDialogMediator();
  TextEntryDialogMediator(const TextEntryDialogMediator&) = delete;
  TextEntryDialogMediator& operator=(const TextEntryDialogMediator&) = delete;

  TextEntryDialog& get_dialog() { return *dialog_; }

 protected:
  TextEntryDialogMediator(const std::string& title, const std::string& label,
                          const std::optional<std::string>& initial_text = std::nullopt,
                          const std::optional<std::vector<std::string>>& completion_list = std::nullopt,
                          const std::optional<std::string>& delimiter = std::nullopt);
  // Whether the text may be saved; every text by default.
  virtual bool on_modify_validate(const std::string&) { return true; }
  std::optional<std::string> run();

 private:
  std::unique_ptr<TextEntryDialog> dialog_;
};

class MultiTextEntryDialogMediator {
 public:
  virtual ~MultiTextEntryDialogMediator();
  MultiTextEntryDialogMediator(const MultiTextEntryDialogMediator&) = delete;
  MultiTextEntryDialogMediator& operator=(const MultiTextEntryDialogMediator&) = delete;

  MultiTextEntryDialog& get_dialog() { return *dialog_; }

 protected:
  MultiTextEntryDialogMediator(const std::string& title, const std::string& label,
                               const std::optional<std::string>& initial_text = std::nullopt);
  virtual bool on_modify_validate(const std::string&) { return true; }
  std::optional<std::string> run();

 private:
  std::unique_ptr<MultiTextEntryDialog> dialog_;
};

// Asks for an event's new name.
class EventRenameDialog : public TextEntryDialogMediator {
 public:
  explicit EventRenameDialog(const std::optional<std::string>& name);
  // None when cancelled, else the name as events keep it (trimmed, one line, at most 1024 bytes).
  virtual std::optional<std::string> execute();
};
