// The composer's editor document: loading, formatting commands, the rich-text and plain-text modes,
// links and colours, and keeping the actions in step with the text at the cursor.
#include <glib/gi18n-lib.h>
#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/colorchooserdialog.h>
#include <gtkmm/dialog.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/window.h>

#include <cstdio>

#include "mail/client/components/stylish-web-view.h"
#include "mail/client/composer/composer-headerbar.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/util/util-gtk.h"
#include "mail/client/util/util-webkit.h"

namespace {

// The scripts below find the editable part by the id message-body, and apply_mode switches the
// look by putting the class plain on the body. load_editor_document searches this text for the
// title tag and for the start of the message-body div, so a change to either spelling must be made
// there too.
const char* const EDITOR_DOCUMENT =
    "<html><head><title></title><style>"
    "body { margin: 0px !important; padding: 0 !important; background-color: white !important; "
    "font-size: medium !important; }\n"
    "body.plain, body.plain * { font-family: monospace !important; font-weight: normal; font-style: normal; "
    "font-size: medium !important; color: black; text-decoration: none; }\n"
    "body.plain a { cursor: text; }\n"
    "#message-body { box-sizing: border-box; padding: 6px; outline: 0px solid transparent; min-height: 100%; }\n"
    ".embedded #message-body { min-height: 200px; }\n"
    "blockquote { margin-top: 0px; margin-bottom: 0px; margin-left: 12px; margin-right: 12px; "
    "padding-left: 6px; padding-right: 6px; background-color: white; border: 0; border-left: 3px #aaa solid; }\n"
    "pre { white-space: pre-wrap; margin: 0; }\n"
    "</style></head><body><div id=\"message-body\" contenteditable=\"true\"></div></body></html>";

// What the engine's indent command writes, and the same look written so the quote conversion leaves it.
const char* const INDENT_STYLE = "margin: 0 0 0 40px; border: none; padding: 0px;";
// The scripts compare the style attribute as exact text. These are the same three declarations in
// another order, with border:none unspaced, so they draw alike but no longer equal INDENT_STYLE.
const char* const PROTECTED_INDENT_STYLE = "margin: 0 0 0 40px; padding: 0px; border:none;";

// The send key, once the page has taken every key typed before it (see on_editor_key_press).
const char* const SEND_KEY_SCRIPT = R"JS(
document.addEventListener('keydown', (event) => {
  if (!event.ctrlKey || event.key !== 'Enter' || event.isComposing) return;
  event.preventDefault();
  event.stopPropagation();
  window.webkit.messageHandlers.halcyraDom.postMessage({channel: 'composer-send', element: 0, type: 'keydown'});
}, true);
)JS";

// Listens in the capture phase, so the link's contents are selected before handlers further down
// see the click. A failure is posted back as a message instead of being thrown in the page.
const char* const LINK_CLICK_SCRIPT = R"JS(
document.addEventListener('click', (event) => {
  const link = event.target && event.target.closest && event.target.closest('a');
  if (!link) return;
  try {
    const range = document.createRange();
    range.selectNodeContents(link);
    const selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  } catch (e) {
    window.webkit.messageHandlers.halcyraDom.postMessage(
        {channel: 'edit-fixer', element: 0, type: 'Error selecting link: ' + ((e && e.message) || String(e))});
  }
}, true);
)JS";

// Script arguments; plain parameters, since the compiler mishandles initializer lists in coroutines.
GVariant* args(const char* key, GVariant* value, const char* key2 = nullptr, GVariant* value2 = nullptr) {
  // The builder takes over the floating values passed in, and the result is floating as well, so
  // callers free neither. Without key2 the dictionary has one entry and value2 is ignored.
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", key, value);
  if (key2) g_variant_builder_add(&builder, "{sv}", key2, value2);
  return g_variant_builder_end(&builder);
}

}  // namespace

// Builds the web view and ties it to the composer. The load comes last, when the signal handlers,
// user scripts and menu items are in place, because finishing the load starts finish_loading,
// which uses document_ and updates the actions.
void ComposerWidget::create_editor(GSettings* desktop_interface) {
  editor_ = StylishWebView::create(desktop_interface);
  // Held until our handlers are gone: the engine keeps the view alive past the composer (a load
  // still going), and its signals would reach a freed composer.
  g_object_ref(editor_);
  WebKitWebView* view = WEBKIT_WEB_VIEW(editor_);
  // Quoted mail in replies and drafts is outside content: the same gate as the viewer's.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitDom::apply_mail_settings(settings);
  webkit_settings_set_auto_load_images(settings, FALSE);
  // Spell checking belongs to the web context, so this turns it on for each view that shares the
  // context.
  webkit_web_context_set_spell_checking_enabled(webkit_web_view_get_context(view), TRUE);
  WebKitDom::install(view);
  WebKitDom::set_allow_prefix(view, "");
  document_ = std::make_unique<WebKitDom::Document>(view);
  // Input events arrive through the binding made in finish_loading and restart the draft timer.
  // The send key arrives from SEND_KEY_SCRIPT, which knows nothing of the header bar, so whether
  // sending is enabled is asked here.
  document_->signal_event().connect([this](const std::string& channel, WebKitDom::Node, const std::string&) {
    if (channel == "composer-input") reset_draft_timer();
    if (channel == "composer-send" && header_->get_send_enabled()) on_send();
  });
  edit_fixer_ = std::make_unique<WebViewEditFixer>(*document_);

  // Runs for each finished load, so the reload that set_message starts is filled in the same way
  // as the first.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<ComposerWidget*>(self)->on_load_finished();
                   }),
                   this);
  g_signal_connect(view, "mouse-target-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
                     static_cast<ComposerWidget*>(self)->on_hovering_over_link(hit);
                   }),
                   this);
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer self) {
                     return static_cast<ComposerWidget*>(self)->on_decide_policy(d, t) ? TRUE : FALSE;
                   }),
                   this);
  // Typing attributes change as the cursor moves between differently formatted text, which is when
  // the toggle buttons must follow.
  g_signal_connect(webkit_web_view_get_editor_state(view), "notify::typing-attributes",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) { static_cast<ComposerWidget*>(self)->update_actions(); }),
                   this);
  g_signal_connect(view, "key-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
                     auto* composer = static_cast<ComposerWidget*>(self);
                     // Kept with its press, so the editor sees each key whole and in order.
                     if (composer->hold_editor_key(event)) return TRUE;
                     // Undo, cut and copy can become available without a change of typing
                     // attributes, so a key release refreshes the actions too.
                     composer->update_actions();
                     return FALSE;
                   }),
                   this);
  // A click on a link selects the whole link, which the dialog that the navigation opens then edits.
  for (const char* source : {LINK_CLICK_SCRIPT, SEND_KEY_SCRIPT}) {
    // Injected at document start, the listeners are in place before the body is filled, and again
    // after each reload. The content manager keeps its own reference to the script, so ours is
    // dropped below.
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        WebKitDom::WORLD_NAME, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
  }

  // The options menu's items, tied to their actions.
  struct Item {
    Gtk::MenuItem& item;
    // Two items may share one action: rich_text_item_ and rich_text_plain_item_ both follow
    // "compose as html", one for each form of the options menu.
    const char* action;
  } items[] = {{font_sans_item_, "font_sans"},       {font_serif_item_, "font_serif"},
               {font_monospace_item_, "font_monospace"}, {font_small_item_, "font_small"},
               {font_medium_item_, "font_medium"},   {font_large_item_, "font_large"},
               {color_item_, "color"},               {rich_text_item_, "compose as html"},
               {rich_text_plain_item_, "compose as html"}, {extended_item_, "show extended"}};
  // Family and size are separate radio groups, so choosing a size leaves the chosen family alone.
  font_sans_item_.set_group(family_group_);
  font_serif_item_.set_group(family_group_);
  font_monospace_item_.set_group(family_group_);
  font_small_item_.set_group(size_group_);
  font_medium_item_.set_group(size_group_);
  font_large_item_.set_group(size_group_);
  // The items show their actions' keys from the UI manager's accelerator group.
  GtkAccelGroup* accel_group = gtk_ui_manager_get_accel_group(ui_manager_);
  GList* all = gtk_action_group_list_actions(actions_);
  for (GList* a = all; a; a = a->next) gtk_action_set_accel_group(GTK_ACTION(a->data), accel_group);
  // The list is ours to free, but the actions in it still belong to the group.
  g_list_free(all);
  for (auto& [item, action] : items)
    gtk_activatable_set_related_action(GTK_ACTIVATABLE(item.gobj()), get_action(action));
  // Activating a radio item through its sync does not run its command: the flag guards it.
  struct Font {
    Gtk::RadioMenuItem& item;
    const char* command;
    const char* value;
  } fonts[] = {{font_sans_item_, "FontName", "sans"},   {font_serif_item_, "FontName", "serif"},
               {font_monospace_item_, "FontName", "monospace"}, {font_small_item_, "FontSize", "1"},
               {font_medium_item_, "FontSize", "3"},    {font_large_item_, "FontSize", "7"}};
  for (auto& f : fonts) {
    // Copied out of the array because the handlers outlive it; the string literals and the member
    // items they point to stay.
    const char* command = f.command;
    const char* value = f.value;
    Gtk::RadioMenuItem* item = &f.item;
    // Choosing a radio item also activates the one that loses the mark, so get_active lets just
    // the newly chosen one run its command. Going from sans to serif thus sends FontName once,
    // with "serif".
    item->signal_activate().connect([this, item, command, value] {
      if (item->get_active()) on_font(command, value);
    });
  }
  load_editor_document();
}

void ComposerWidget::connect_actions() {
  // Connects a C++ callable to a GTK action. The callable is moved to the heap because the C
  // callback can carry just a pointer, and the destroy notify deletes it when the handler is
  // disconnected or the action goes away.
  auto on = [this](const char* name, std::function<void()> handler) {
    auto* slot = new std::function<void()>(std::move(handler));
    g_signal_connect_data(get_action(name), "activate", G_CALLBACK(+[](GtkAction*, gpointer data) {
                            (*static_cast<std::function<void()>*>(data))();
                          }),
                          slot, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
                          GConnectFlags(0));
  };
  on("undo", [this] { on_action("Undo"); });
  on("redo", [this] { on_action("Redo"); });
  on("outdent", [this] { on_action("Outdent"); });
  struct Formatting {
    const char* action;
    const char* command;
  } formatting[] = {{"bold", "Bold"},           {"italic", "Italic"},          {"underline", "Underline"},
                    {"strikethrough", "Strikethrough"}, {"justifyleft", "JustifyLeft"}, {"justifyright", "JustifyRight"},
                    {"justifycenter", "JustifyCenter"}, {"justifyfull", "JustifyFull"}};
  for (const auto& f : formatting) {
    const char* command = f.command;
    // These go through on_formatting_action, which does nothing in plain-text mode, while undo,
    // redo and outdent above work in both modes.
    on(f.action, [this, command] { on_formatting_action(command); });
  }
  on("indent", [this] { on_indent(); });
  on("removeformat", [this] { on_remove_format(); });
  on("color", [this] { on_select_color(); });
  on("insertlink", [this] {
    // A new link starts from this prefix; clicking an existing link reaches the same dialog
    // through on_decide_policy, with the link's own address.
    if (get_compose_as_html()) Halcyra::spawn(link_dialog(alive_, "http://"));
  });
  on("compose as html", [this] { on_compose_as_html(); });
  on("show extended", [this] { apply_extended_fields(); });
  on("close", [this] { on_close(); });
  on("close and discard", [this] { Halcyra::spawn(discard_and_exit_async(this, alive_), "discard and close"); });
  on("detach", [this] { on_detach(); });
  on("send", [this] { on_send(); });
  on("add attachment", [this] { Halcyra::spawn(attach_dialog_async(this, alive_), "attach files"); });
  on("add original attachments", [this] { Halcyra::spawn(add_original_attachments_async(this, alive_), "attach originals"); });
  on("cut", [this] { on_cut(); });
  on("copy", [this] { on_copy(); });
  on("paste", [this] { on_paste(); });
  on("paste with formatting", [this] { on_paste_with_formatting(); });
  on("copy link", [this] { on_copy_link(); });
}

void ComposerWidget::load_editor_document() {
  // Stays false until finish_loading has been through the new document, so readiness never refers
  // to the page being replaced.
  editor_ready_ = false;
  // Quoted mail may name outside content: the document's policy loads none of it, gate or not.
  std::string page = EDITOR_DOCUMENT;
  // The policy goes in ahead of the title and the styles, since a meta policy governs what comes
  // after it in the document.
  page.insert(page.find("<title>"),
              "<meta http-equiv=\"Content-Security-Policy\" content=\"" + WebKitDom::content_security_policy() + "\">");
  // The editable part is a text field to a screen reader, read by this name.
  const std::string field = "<div id=\"message-body\"";
  // The label lands just after the id attribute's closing quote, giving <div id="message-body"
  // aria-label="Message" contenteditable="true">. The translated word is escaped because it goes
  // inside an attribute.
  page.insert(page.find(field) + field.size(), " aria-label=\"" + Glib::Markup::escape_text(_("Message")).raw() + "\"");
  // Without a base address the page loads as about:blank, which is the navigation on_decide_policy
  // lets through.
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(editor_), page.c_str(), nullptr);
}

// Replaces the whole document: the text is kept in initial_body_ and put in by finish_loading once
// the blank page has loaded. What was typed in the old page is not carried over, and an empty
// string leaves the new body empty.
void ComposerWidget::set_message(const std::string& html) {
  initial_body_ = html;
  load_editor_document();
}

void ComposerWidget::on_load_finished() {
  // finish_loading sets the keyboard focus, so for a widget not yet realized it waits for the
  // realize signal.
  if (get_realized()) {
    Halcyra::spawn(finish_loading(alive_));
    return;
  }
  // The handler has to disconnect itself, but its connection exists only after connect returns.
  // Sharing the object lets the handler find the value assigned later.
  auto once = std::make_shared<sigc::connection>();
  *once = signal_realize().connect([this, once] {
    once->disconnect();
    Halcyra::spawn(finish_loading(alive_));
  });
}

// Prepares a freshly loaded page, in order: body text, cursor, quote protection, focus, mode,
// input binding, and then the ready signal. A failed script is logged and the following steps
// still run. The composer may be destroyed during each wait, so alive is tested before members are
// used again.
Halcyra::Task<void> ComposerWidget::finish_loading(std::shared_ptr<bool> alive) {
  WebKitDom::Document& document = *document_;
  if (!initial_body_.empty()) {
    // The body travels as a script argument, so quotes or line breaks in the mail cannot end the
    // script's own string.
    try {
      // The quoted mail in it is parsed inert first: a refresh or a frame acts as soon as it is in the page.
      co_await document.call("document.getElementById('message-body').innerHTML = HalcyraDom.inertHtml(html);",
                             args("html", g_variant_new_string(initial_body_.c_str())));
    } catch (const Glib::Error& e) {
      g_debug("Failed to load prefilled body: %s", e.what().c_str());
    }
    if (!*alive) co_return;
  }
  try {
    // When the prefilled body has an element with the id cursormarker, the cursor goes to the end
    // of it and the marker is removed, so it does not end up in the message. Otherwise focusing
    // the body is enough.
    co_await document.call("const body = document.getElementById('message-body'); body.focus();"
                           "const marker = document.getElementById('cursormarker');"
                           "if (marker) { const r = document.createRange(); r.selectNodeContents(marker);"
                           " r.collapse(false); const s = getSelection(); s.removeAllRanges(); s.addRange(r);"
                           " marker.parentNode.removeChild(marker); }");
  } catch (const Glib::Error& e) {
    g_debug("Error setting cursor at end of text: %s", e.what().c_str());
  }
  if (!*alive) co_return;
  try {
    // Indentations already in a reply or draft get the protected style here, before the editor is
    // ready. A later Indent then finds INDENT_STYLE just on the quotes that the command itself has
    // written.
    co_await document.call("for (const q of document.querySelectorAll('blockquote'))"
                           " if (q.getAttribute('style') === from) q.setAttribute('style', to);",
                           args("from", g_variant_new_string(INDENT_STYLE), "to", g_variant_new_string(PROTECTED_INDENT_STYLE)));
  } catch (const Glib::Error& e) {
    g_debug("Error protecting blockquotes: %s", e.what().c_str());
  }
  if (!*alive) co_return;
  set_focus();
  // The plain class sits on the page's body element and is lost with each load, so the mode is
  // applied again to the new page.
  co_await apply_mode(alive, get_compose_as_html());
  if (!*alive) co_return;
  // Bound after the body has been filled, so the loading steps do not count as edits. The binding
  // belongs to this page's element and must be made anew after a reload.
  try {
    // The user's edits of the body restart the draft timer.
    co_await bind_event(document, "#message-body", "input", "composer-input");
  } catch (const Glib::Error& e) {
    g_debug("%s", e.what().c_str());
  }
  if (!*alive) co_return;
  update_actions();
  apply_extended_fields();
  // Set before the signal, so that listeners asking about readiness see a finished editor. A
  // listener may also destroy the composer, hence the last look at alive before the held keys are
  // replayed.
  editor_ready_ = true;
  editor_ready_signal_.emit();
  if (*alive) replay_held_keys();
}

// Gives the contents of the editable part alone, without the page's styles, policy or plain class.
// A script error reaches the caller as an exception, since nothing is caught here.
Halcyra::Task<std::string> ComposerWidget::get_html() {
  auto value = co_await document_->call("return document.getElementById('message-body').innerHTML;");
  co_return value.to_string();
}

// A null value picks the call without an argument, as for Bold; FontName or ForeColor need one.
// Neither call reports whether the command did anything.
void ComposerWidget::run_command(const char* command, const char* value) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(editor_);
  if (value)
    webkit_web_view_execute_editing_command_with_argument(view, command, value);
  else
    webkit_web_view_execute_editing_command(view, command);
}

void ComposerWidget::insert_quote(const std::string& html) {
  // The lambda captures nothing and takes the quote by value: captures would live in the temporary
  // closure, which is gone while the coroutine still waits, whereas parameters are kept in its
  // frame.
  Halcyra::spawn(
      [](WebKitDom::Document& document, std::string quote) -> Halcyra::Task<void> {
        GVariant* arguments = args("html", g_variant_new_string(quote.c_str()));
        try {
          co_await document.call("document.execCommand('insertHTML', false, HalcyraDom.inertHtml(html));", arguments);
        } catch (const Glib::Error& e) {
          g_debug("Error inserting the quote: %s", e.what().c_str());
        }
      }(*document_, html),
      "insert quote");
}

void ComposerWidget::insert_links(const std::vector<std::string>& addresses, int x, int y) {
  std::string html;
  for (const auto& address : addresses) {
    const std::string escaped = Glib::Markup::escape_text(address).raw();
    // Address text is escaped once and used both as target and as label. For "a" and "b&c" the
    // result is <a href="a">a</a> <a href="b&amp;c">b&amp;c</a>, with a space between links and
    // none before the first.
    html += (html.empty() ? "" : " ") + ("<a href=\"" + escaped + "\">" + escaped + "</a>");
  }
  // The drop point is in widget pixels while the page counts in unzoomed ones. At zoom 2 a drop at
  // x 300 becomes 150 in the page.
  const double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(editor_));
  Halcyra::spawn(
      [](WebKitDom::Document& document, std::string links, double left, double top) -> Halcyra::Task<void> {
        // Built by hand because args takes at most two pairs and this script needs three.
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&builder, "{sv}", "html", g_variant_new_string(links.c_str()));
        g_variant_builder_add(&builder, "{sv}", "x", g_variant_new_double(left));
        g_variant_builder_add(&builder, "{sv}", "y", g_variant_new_double(top));
        GVariant* arguments = g_variant_builder_end(&builder);
        try {
          // Where the pointer let go, or at the end of the text when that is outside it.
          co_await document.call(
              "const body = document.getElementById('message-body');"
              "let at = document.caretRangeFromPoint(x, y);"
              "if (!at || !body.contains(at.startContainer)) {"
              " at = document.createRange(); at.selectNodeContents(body); at.collapse(false); }"
              "const s = getSelection(); s.removeAllRanges(); s.addRange(at);"
              "document.execCommand('insertHTML', false, html);",
              arguments);
        } catch (const Glib::Error& e) {
          g_debug("Error inserting dropped links: %s", e.what().c_str());
        }
      }(*document_, html, x / zoom, y / zoom),
      "insert dropped links");
}

void ComposerWidget::on_action(const char* command) {
  // Setting a toggle action from update_actions also emits its activate signal, which ends up
  // here. Without this test, moving the cursor into bold text would run Bold and switch it off.
  if (syncing_actions_) return;
  syncing_actions_ = true;
  run_command(command);
  syncing_actions_ = false;
}

void ComposerWidget::on_formatting_action(const char* command) {
  if (get_compose_as_html()) on_action(command);
}

void ComposerWidget::on_font(const char* command, const char* value) {
  // sync_fonts marks the radio items to show the font at the cursor, and that must not write the
  // font back into the text.
  if (syncing_actions_) return;
  run_command(command, value);
}

void ComposerWidget::on_indent() {
  run_command("Indent");
  // The engine's indentation becomes a quote; indentations protected at load stay as they are.
  Halcyra::spawn([](std::shared_ptr<bool> alive, WebKitDom::Document* document) -> Halcyra::Task<void> {
    try {
      // A quote that carries exactly the engine's style becomes <blockquote type="cite">, which
      // the page's own stylesheet then draws with a bar at the left.
      co_await document->call("for (const q of document.querySelectorAll('blockquote'))"
                              " if (q.getAttribute('style') === from) { q.removeAttribute('style');"
                              " q.setAttribute('type', 'cite'); }",
                              args("from", g_variant_new_string(INDENT_STYLE)));
    } catch (const Glib::Error& e) {
      if (*alive) g_debug("Error removing blockquote style: %s", e.what().c_str());
    }
  }(alive_, document_.get()));
}

void ComposerWidget::on_remove_format() {
  // RemoveFormat leaves links in place, so Unlink follows. The colours are then written out as
  // white and black.
  run_command("RemoveFormat");
  run_command("Unlink");
  run_command("BackColor", "#ffffff");
  run_command("ForeColor", "#000000");
}

void ComposerWidget::on_select_color() {
  if (get_compose_as_html()) Halcyra::spawn(select_color(alive_));
}

Halcyra::Task<void> ComposerWidget::select_color(std::shared_ptr<bool> alive) {
  // The dialog lives in the coroutine's frame, so it stays open across the wait and is destroyed
  // on each way out, including the one where the composer has gone.
  Gtk::ColorChooserDialog dialog(_("Select Color"));
  ComposerContainer* container = get_container();
  if (Gtk::Window* top = container ? container->get_top_window() : nullptr) dialog.set_transient_for(*top);
  int response = co_await Dialogs::run(dialog);
  if (!*alive) co_return;
  if (response == Gtk::RESPONSE_OK) {
    // The text form is one the editing command reads as a CSS colour, for example rgb(255,0,0) for
    // opaque red. The string is newly allocated and must be freed here.
    gchar* colour = gdk_rgba_to_string(dialog.get_rgba().gobj());
    run_command("ForeColor", colour);
    g_free(colour);
  }
}

// Asks for an address and applies it to the selection as it was when the dialog was called for.
// The selection is stored in the page first and restored afterwards, because the editing commands
// act on whatever is selected when they run.
Halcyra::Task<void> ComposerWidget::link_dialog(std::shared_ptr<bool> alive, std::string link) {
  WebKitDom::Document& document = *document_;
  bool in_link = false;
  try {
    // A cursor inside link text has a text node as its focus node, so the parent is checked as
    // well as the node itself. If the script fails, in_link stays false and no Remove button is
    // offered.
    auto value = co_await document.call(
        "const s = getSelection(); const f = s.focusNode;"
        "window.halcyraComposerSelection = [s.anchorNode, s.anchorOffset, f, s.focusOffset];"
        "return !!f && (f.nodeName === 'A' || (!!f.parentElement && f.parentElement.nodeName === 'A'));");
    in_link = value.to_bool();
  } catch (const Glib::Error& e) {
    g_debug("%s", e.what().c_str());
  }
  if (!*alive) co_return;
  Gtk::Dialog dialog;
  if (in_link) dialog.add_button(_("_Remove"), Gtk::RESPONSE_REJECT);
  dialog.add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  Gtk::Button* ok = dialog.add_button(_("_OK"), Gtk::RESPONSE_OK);
  Gtk::Entry entry;
  entry.signal_changed().connect([&] {
    std::string text = entry.get_text().raw();
    ok->set_sensitive(text.find_first_not_of(" \t\n\r\f\v") != std::string::npos);
  });
  dialog.set_size_request(350, -1);
  Gtk::Box* area = dialog.get_content_area();
  area->set_spacing(7);
  area->set_border_width(10);
  Gtk::Label label("Link URL:");
  area->pack_start(label, true, true);
  area->pack_start(entry, true, true);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  dialog.show_all();
  entry.set_text(link);
  entry.set_activates_default(true);
  // Position -1 means the end of the text, so the cursor stands after the preset address with
  // nothing selected.
  entry.set_position(-1);
  entry.select_region(-1, -1);
  int response = co_await Dialogs::run(dialog);
  if (!*alive) co_return;
  // Restored for each response, so Cancel also gives the user the old selection back. With no
  // selection at the start the stored nodes are null and the script leaves things as they are.
  try {
    co_await document.call("const v = window.halcyraComposerSelection; if (v && v[0] && v[2])"
                           " getSelection().setBaseAndExtent(v[0], v[1], v[2], v[3]);");
  } catch (const Glib::Error& e) {
    g_debug("Error re-establishing selection: %s", e.what().c_str());
  }
  if (!*alive) co_return;
  if (response == Gtk::RESPONSE_OK)
    run_command("CreateLink", entry.get_text().c_str());
  else if (response == Gtk::RESPONSE_REJECT)
    run_command("Unlink");
}

void ComposerWidget::toggle_toolbar_buttons(bool visible) {
  for (const char* name : {"bold", "italic", "underline", "strikethrough", "insertlink", "removeformat"})
    gtk_action_set_visible(get_action(name), visible);
}

void ComposerWidget::build_options_menu(bool html) {
  // A widget can have one parent, so the items, which are members used again at each switch, must
  // leave the menu before they are appended. The separators are made new each time and managed by
  // the menu.
  GtkUtil::clear_menu(options_menu_.gobj());
  auto separator = [this] { options_menu_.append(*Gtk::make_managed<Gtk::SeparatorMenuItem>()); };
  if (html) {
    for (Gtk::MenuItem* item : {&font_sans_item_, &font_serif_item_, &font_monospace_item_}) options_menu_.append(*item);
    separator();
    for (Gtk::MenuItem* item : {&font_small_item_, &font_medium_item_, &font_large_item_}) options_menu_.append(*item);
    separator();
    options_menu_.append(color_item_);
    separator();
    options_menu_.append(rich_text_item_);
  } else {
    options_menu_.append(rich_text_plain_item_);
  }
  separator();
  options_menu_.append(extended_item_);
  options_menu_.show_all();
}

void ComposerWidget::on_compose_as_html() { Halcyra::spawn(apply_mode(alive_, get_compose_as_html())); }

Halcyra::Task<void> ComposerWidget::apply_mode(std::shared_ptr<bool> alive, bool html) {
  toggle_toolbar_buttons(html);
  build_options_menu(html);
  // Written whenever a mode is applied, at load as well as on a switch, so the setting holds the
  // mode used last.
  if (settings_) settings_->set_boolean("compose-as-html", html);
  try {
    // Script arguments carry no booleans: a number stands for the flag.
    co_await document_->call("document.body.classList.toggle('plain', plain !== 0);",
                             args("plain", g_variant_new_int32(html ? 0 : 1)));
  } catch (const Glib::Error& e) {
    if (*alive) g_debug("Error setting composer style: %s", e.what().c_str());
  }
}

// Brings the actions into line with the editor: first what can be used, then which toggles are on,
// and finally the fonts, which need an answer from the page and so follow later.
void ComposerWidget::update_actions() {
  WebKitEditorState* state = webkit_web_view_get_editor_state(WEBKIT_WEB_VIEW(editor_));
  gtk_action_set_sensitive(get_action("undo"), webkit_editor_state_is_undo_available(state));
  gtk_action_set_sensitive(get_action("redo"), webkit_editor_state_is_redo_available(state));
  gtk_action_set_sensitive(get_action("cut"), webkit_editor_state_is_cut_available(state));
  gtk_action_set_sensitive(get_action("copy"), webkit_editor_state_is_copy_available(state));
  gtk_action_set_sensitive(get_action("paste"), webkit_editor_state_is_paste_available(state));
  gtk_action_set_sensitive(get_action("copy link"), hovered_link_.has_value());
  gtk_action_set_sensitive(get_action("paste with formatting"),
                           webkit_editor_state_is_paste_available(state) && get_compose_as_html());
  // The sensitivity above is refreshed even during a sync; the toggles are not, since an outer
  // call is already setting them or running a command.
  if (syncing_actions_) return;
  syncing_actions_ = true;
  guint attributes = webkit_editor_state_get_typing_attributes(state);
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(get_action("bold")), attributes & WEBKIT_EDITOR_TYPING_ATTRIBUTE_BOLD);
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(get_action("italic")), attributes & WEBKIT_EDITOR_TYPING_ATTRIBUTE_ITALIC);
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(get_action("underline")),
                               attributes & WEBKIT_EDITOR_TYPING_ATTRIBUTE_UNDERLINE);
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(get_action("strikethrough")),
                               attributes & WEBKIT_EDITOR_TYPING_ATTRIBUTE_STRIKETHROUGH);
  syncing_actions_ = false;
  // Started after the flag is cleared, because sync_fonts gives up when it finds the flag set.
  Halcyra::spawn(sync_fonts(alive_));
}

// Reads the computed font at the cursor and marks the matching menu items. Text nodes have no
// computed style, so their parent element is asked; with no selection the script returns null and
// the menu stays as it was.
Halcyra::Task<void> ComposerWidget::sync_fonts(std::shared_ptr<bool> alive) {
  WebKitDom::Value style;
  try {
    style = co_await document_->call(
        "const s = getSelection(); let n = s.focusNode;"
        "if (!n) return null; if (n.nodeType !== Node.ELEMENT_NODE) n = n.parentElement; if (!n) return null;"
        "const c = getComputedStyle(n);"
        "return {collapsed: s.isCollapsed, family: c.fontFamily, size: c.fontSize};");
  } catch (const Glib::Error& e) {
    if (*alive) g_debug("%s", e.what().c_str());
    co_return;
  }
  // The order matters: alive is tested first because syncing_actions_ is a member of a composer
  // that may be gone.
  if (!*alive || style.is_null() || syncing_actions_) co_return;
  gtk_action_set_sensitive(get_action("removeformat"), !style.get("collapsed").to_bool());
  // There is no wait between setting and clearing the flag, so it covers just the activations
  // caused by the items marked here.
  syncing_actions_ = true;
  std::string family = style.get("family").to_string();
  for (char& c : family) c = static_cast<char>(g_ascii_tolower(c));
  // Matches by substring in the lower-cased family list, so "Georgia, serif" marks the serif item.
  // A list that holds none of the names leaves the family item unchanged.
  auto has = [&](std::initializer_list<const char*> names) {
    for (const char* name : names)
      if (family.find(name) != std::string::npos) return true;
    return false;
  };
  // "sans-serif" holds "serif": the sans names are asked first.
  if (has({"sans-serif", "arial", "trebuchet", "helvetica"}))
    font_sans_item_.set_active(true);
  else if (has({"serif", "georgia", "times"}))
    font_serif_item_.set_active(true);
  else if (has({"monospace", "courier", "console"}))
    font_monospace_item_.set_active(true);
  int size = 0;
  // "16px" gives 16 and marks medium, "48px" marks large, and "13.333px" is read as 13 because the
  // scan stops at the point. A size that cannot be read counts as 0 and so marks small.
  if (std::sscanf(style.get("size").to_string().c_str(), "%dpx", &size) != 1) size = 0;
  if (size <= 10)
    font_small_item_.set_active(true);
  else if (size <= 20)
    font_medium_item_.set_active(true);
  else
    font_large_item_.set_active(true);
  syncing_actions_ = false;
}

void ComposerWidget::on_hovering_over_link(WebKitHitTestResult* hit) {
  if (!get_compose_as_html()) return;
  // The address belongs to the hit test result, so hovered_link_ keeps a copy for the copy link
  // action. Off a link it is null, which hides the label and, through update_actions, disables
  // that action.
  const char* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  overlay_label_.set_text(uri ? uri : "");
  overlay_label_.set_visible(uri != nullptr);
  if (uri)
    hovered_link_ = uri;
  else
    hovered_link_.reset();
  update_actions();
}

bool ComposerWidget::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // Returning false leaves the decision to the engine's default handling; returning true says it
  // has been dealt with here. Decisions about responses are not touched.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // The document's own load passes; everything else stays in the editor, a link opening the dialog.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
      type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && g_str_has_prefix(uri, "about:")) return false;
  }
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Refused before the dialog is started, so the editor's page is never replaced by the link's
  // target. In plain-text mode the click ends here, without a dialog.
  webkit_policy_decision_ignore(decision);
  // The address becomes a string of the coroutine's own at the call, so it outlives the decision.
  // LINK_CLICK_SCRIPT has selected the link by now, which lets OK or Remove act on the whole of
  // it.
  if (get_compose_as_html() && uri) Halcyra::spawn(link_dialog(alive_, uri));
  return true;
}
