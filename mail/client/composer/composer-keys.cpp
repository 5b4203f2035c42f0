// The composer's keys before the editor sees them, the clipboard actions with the plain-text paste,
// and the editor's context menu.
#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/editable.h>

#include "common/log.h"
#include "mail/client/composer/composer-headerbar.h"
#include "mail/client/composer/composer-widget.h"

namespace {

GVariant* text_args(const std::string& text) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "text", g_variant_new_string(text.c_str()));
  return g_variant_builder_end(&builder);
}

}  // namespace

bool ComposerWidget::on_key_press_event(GdkEventKey* event) {
  update_actions();
  if (is_send_key(event)) {
    if (header_->get_send_enabled()) on_send();
    return true;
  }
  return Gtk::EventBox::on_key_press_event(event);
}

bool ComposerWidget::hold_editor_key(const GdkEvent* event) {
  if (editor_ready_) return false;
  // Bounded for an editor that never gets ready; beyond that keys go as they did before.
  constexpr size_t max_held = 4096;
  if (held_keys_.size() < max_held) held_keys_.emplace_back(gdk_event_copy(event));
  return true;
}

void ComposerWidget::replay_held_keys() {
  auto held = std::move(held_keys_);
  held_keys_.clear();
  const auto alive = alive_;
  // Through the editor's own handlers, as if typed now: a key that reloads the document (the
  // backspace that drops a quote) makes the ones after it wait for the reload again.
  for (auto& event : held) {
    gtk_widget_event(get_editor(), event.get());
    if (!*alive) return;
  }
}

bool ComposerWidget::is_send_key(const GdkEventKey* event) {
  return (event->state & GDK_CONTROL_MASK) && (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter);
}

bool ComposerWidget::on_editor_key_press(GdkEventKey* event) {
  // The send key goes to the editor behind the keys typed before it, and the page asks for the send
  // once it has taken them (the "composer-send" message): the engine hands the page one key at a time,
  // so on a busy machine a send started here read the text without its last words.
  if (is_send_key(event)) {
    update_actions();
    return hold_editor_key(reinterpret_cast<const GdkEvent*>(event));
  }
  if (!event->is_modifier && on_key_press_event(event)) return true;
  if (hold_editor_key(reinterpret_cast<const GdkEvent*>(event))) return true;
  if (event->state & GDK_MOD1_MASK) return false;
  if (event->state & GDK_CONTROL_MASK) {
    if (event->keyval == GDK_KEY_Tab) {
      child_focus(Gtk::DIR_TAB_FORWARD);
      return true;
    }
    if (event->keyval == GDK_KEY_ISO_Left_Tab) {
      child_focus(Gtk::DIR_TAB_BACKWARD);
      return true;
    }
    return false;
  }
  if (can_delete_quote_) {
    set_can_delete_quote(false);
    if (event->keyval == GDK_KEY_BackSpace) {
      initial_body_.clear();
      prepare_body_start(account_ && account_->get_information() &&
                         account_->get_information()->get_use_email_signature());
      load_editor_document();
      return true;
    }
  }
  if (event->keyval == GDK_KEY_Tab && !(event->state & GDK_SHIFT_MASK)) {
    run_command("InsertHTML", "<span style='white-space: pre-wrap'>\t</span>");
    return true;
  }
  if (event->keyval == GDK_KEY_ISO_Left_Tab) {
    Halcyra::spawn(
        [](WebKitDom::Document* document, std::shared_ptr<bool> alive) -> Halcyra::Task<void> {
          try {
            co_await document->call(
                "const s = getSelection(); if (s.isCollapsed) s.modify('extend', 'backward', 'character');"
                "if (s.toString() === '\\t') { s.deleteFromDocument(); } else { s.collapseToEnd(); }");
          } catch (const Glib::Error& e) {
            if (*alive) HLOG_DEBUG("Error handling Left Tab: %s", e.what().c_str());
          }
        }(document_.get(), alive_),
        "left tab");
    return true;
  }
  return false;
}

Gtk::Widget* ComposerWidget::get_focus_widget() {
  ComposerContainer* container = get_container();
  return container ? container->get_focus() : nullptr;
}

// The editor's own clipboard command when it has the focus, else the focused entry's.
void ComposerWidget::clipboard_command(const char* editor_command, void (Gtk::Editable::*entry_command)()) {
  Gtk::Widget* focus = get_focus_widget();
  if (focus && focus->gobj() == get_editor())
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(editor_), editor_command);
  else if (auto* editable = dynamic_cast<Gtk::Editable*>(focus))
    (editable->*entry_command)();
}

void ComposerWidget::on_cut() { clipboard_command(WEBKIT_EDITING_COMMAND_CUT, &Gtk::Editable::cut_clipboard); }

void ComposerWidget::on_copy() { clipboard_command(WEBKIT_EDITING_COMMAND_COPY, &Gtk::Editable::copy_clipboard); }

void ComposerWidget::on_paste() {
  Gtk::Widget* focus = get_focus_widget();
  if (focus && focus->gobj() == get_editor()) {
    std::weak_ptr<bool> alive = alive_;
    Gtk::Clipboard::get()->request_text([this, alive](const Glib::ustring& text) {
      auto still = alive.lock();
      if (still && *still && !text.empty()) paste_plain_text(text.raw());
    });
  } else if (auto* editable = dynamic_cast<Gtk::Editable*>(focus)) {
    editable->paste_clipboard();
  }
}

void ComposerWidget::on_paste_with_formatting() {
  Gtk::Widget* focus = get_focus_widget();
  if (focus && focus->gobj() == get_editor())
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(editor_), WEBKIT_EDITING_COMMAND_PASTE);
}

void ComposerWidget::on_copy_link() {
  if (!hovered_link_) return;
  auto clipboard = Gtk::Clipboard::get();
  clipboard->set_text(*hovered_link_);
  clipboard->store();
}

// The text goes in as plain text; a placeholder standing where the cursor is scrolls it into view.
void ComposerWidget::paste_plain_text(const std::string& text) {
  Halcyra::spawn(
      [](WebKitDom::Document* document, std::shared_ptr<bool> alive, std::string text) -> Halcyra::Task<void> {
        try {
          co_await document->call(
              "document.execCommand('insertText', false, text);"
              "const s = getSelection(); const node = s.anchorNode; const offset = s.anchorOffset;"
              "if (!node) return;"
              "const span = document.createElement('SPAN'); span.appendChild(document.createTextNode('placeholder'));"
              "if (node.nodeName === '#text') {"
              "  const parent = node.parentNode;"
              "  const left = offset > 0 ? document.createTextNode(Array.from(node.data).slice(0, offset).join('')) : null;"
              "  if (left) parent.insertBefore(left, node);"
              "  parent.insertBefore(span, node); parent.removeChild(node);"
              "  span.scrollIntoView({block: 'nearest'});"
              "  parent.insertBefore(node, span); if (left) parent.removeChild(left); parent.removeChild(span);"
              "  s.setBaseAndExtent(node, offset, node, offset);"
              "} else {"
              "  node.insertBefore(span, node.childNodes[offset] || null); span.scrollIntoView({block: 'nearest'});"
              "  node.removeChild(span);"
              "}",
              text_args(text));
        } catch (const Glib::Error& e) {
          if (*alive) HLOG_DEBUG("Error scrolling pasted text into view: %s", e.what().c_str());
        }
      }(document_.get(), alive_, text),
      "paste text");
}

bool ComposerWidget::on_context_menu(WebKitContextMenu* menu) {
  WebKitContextMenuItem* ignore = nullptr;
  WebKitContextMenuItem* learn = nullptr;
  bool guess = false;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* i = items; i; i = i->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
    GtkAction* action = webkit_context_menu_item_get_action(item);
    // Items the engine gives no toolkit action are not greyed out.
    const bool sensitive = !action || gtk_action_get_sensitive(action);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        if (sensitive) {
          guess = true;
          continue;
        }
        break;
      case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        if (sensitive) {
          if (ignore) g_object_unref(ignore);
          ignore = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item));
        }
        break;
      case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        if (sensitive) {
          if (learn) g_object_unref(learn);
          learn = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item));
        }
        break;
      default:
        break;
    }
    webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  if (guess) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  if (ignore) webkit_context_menu_append(menu, ignore);
  if (learn) webkit_context_menu_append(menu, learn);
  if (ignore || learn) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  if (ignore) g_object_unref(ignore);
  if (learn) g_object_unref(learn);
  webkit_context_menu_append(menu, webkit_context_menu_item_new(get_action("undo")));
  webkit_context_menu_append(menu, webkit_context_menu_item_new(get_action("redo")));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  for (const char* name : {"cut", "copy", "copy link", "paste"})
    webkit_context_menu_append(menu, webkit_context_menu_item_new(get_action(name)));
  if (get_compose_as_html())
    webkit_context_menu_append(menu, webkit_context_menu_item_new(get_action("paste with formatting")));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action_with_label(
                                       WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, _("Select _All")));
  update_actions();
  last_context_menu_ = menu;
  context_menu_shown_.emit();
  return false;
}
