// The controller's composers: where each goes (inline in the viewer or in a window of its own), a
// further reply reusing the open inline one, and the exit waiting for those still saving.
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

#include <algorithm>

#include "common/log.h"
#include "mail/client/application/application.h"
#include "mail/client/application/configuration.h"
#include "mail/client/application/controller.h"
#include "mail/client/components/main-window.h"
#include "mail/client/composer/composer-card.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/composer/composer-window.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/app/conversation-monitor/conversation.h"
#include "mail/engine/app/email-store/email-store.h"

namespace Mirel {

namespace {
// Names the type for the debug lines at creation and destruction. NEW_MESSAGE leaves the switch by
// break, so a value outside the enumerators, which a cast from int can produce, gets a name too.
const char* composer_type_name(ComposerWidget::ComposeType type) {
  switch (type) {
    case ComposerWidget::ComposeType::REPLY: return "COMPOSER_WIDGET_COMPOSE_TYPE_REPLY";
    case ComposerWidget::ComposeType::REPLY_ALL: return "COMPOSER_WIDGET_COMPOSE_TYPE_REPLY_ALL";
    case ComposerWidget::ComposeType::FORWARD: return "COMPOSER_WIDGET_COMPOSE_TYPE_FORWARD";
    case ComposerWidget::ComposeType::NEW_MESSAGE: break;
  }
  return "COMPOSER_WIDGET_COMPOSE_TYPE_NEW_MESSAGE";
}

// Every state but DETACHED counts as inline, NEW included, so a composer in a window must be set
// to DETACHED or it would take part in the reuse and closing below.
bool is_inline(const ComposerWidget* composer) { return composer->get_state() != ComposerWidget::ComposerState::DETACHED; }

// What a composer needs of the email it answers: envelope, header and body.
constexpr EmailField kReferredFields = EmailField(127);
}  // namespace

// Without an account create_composer_async would return at once and the address would be lost, so
// it is kept in queued_mailtos_ instead.
void Controller::compose_mailto(const std::string& mailto) {
  if (current_account_)
    create_compose_widget(0, nullptr, std::nullopt, mailto, false);
  else
    queued_mailtos_.push_back(mailto);
}

void Controller::on_new_message() { create_compose_widget(0, nullptr, std::nullopt, std::nullopt, false); }

bool Controller::any_inline_composers() const { return std::any_of(composers_.begin(), composers_.end(), is_inline); }

// The answer is true in every case; the call is made for its side effect. With no kind given,
// should_create_new_composer skips both reuse branches and closes the inline composers that agree
// to close.
bool Controller::can_switch_conversation_view() {
  should_create_new_composer(std::nullopt, nullptr, std::nullopt, false);
  return true;
}

void Controller::create_reply_forward_widget(int kind, const std::shared_ptr<Email>& email) {
  if (!email) return;
  if (main_window_) main_window_->get_conversation_viewer().on_start_stay_down();
  // The whole message is what is quoted; a message that cannot be read gives no composer.
  try {
    auto message = email->get_message();
    // A null message takes the same path as one that throws: a debug line and no composer.
    if (!message) throw Glib::Error(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no message");
    // The body text serves only by being present: should_create_new_composer takes any quote as a
    // reason to reuse the open inline composer, while the new composer gets its text from the
    // fetched email.
    create_compose_widget(kind, email, message->get_body(true), std::nullopt, false);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Could not get message. %s", e.what().c_str());
  }
}

// Only the drafts folder opens a composer this way. Kind 0 together with is_draft makes the email
// the content to resume, not one to answer.
void Controller::on_conversation_activated(const std::shared_ptr<App::Conversation>& conversation) {
  if (!current_folder_ || current_folder_->get_special_folder_type() != SpecialFolderType::DRAFTS) return;
  if (auto draft = conversation->get_latest_recv_email(App::ConversationLocation::IN_FOLDER))
    create_compose_widget(0, draft, std::nullopt, std::nullopt, true);
}

void Controller::create_compose_widget(int kind, std::shared_ptr<Email> referred, std::optional<std::string> quote,
                                       std::optional<std::string> mailto, bool is_draft) {
  // The arguments are moved into the coroutine's own parameters, so they outlive this call while
  // the task is suspended.
  Halcyra::spawn(create_composer_async(kind, std::move(referred), std::move(quote), std::move(mailto), is_draft),
                 "create composer");
}

Halcyra::Task<void> Controller::create_composer_async(int kind, std::shared_ptr<Email> referred,
                                                      std::optional<std::string> quote, std::optional<std::string> mailto,
                                                      bool is_draft) {
  if (!current_account_) co_return;
  // A copy, because current_account_ may change during the awaits below; the composer stays with
  // the account it was asked for.
  auto account = current_account_;
  // Settled before anything is loaded, so a request met by an open composer costs no fetch.
  const Placement placement = should_create_new_composer(kind, referred, quote, is_draft);
  if (placement == Placement::NONE) co_return;
  auto* app = Application::get_instance();
  const auto& config = app ? app->get_config() : nullptr;
  Glib::RefPtr<Gio::Settings> settings = config ? config->get_settings() : Glib::RefPtr<Gio::Settings>();
  GSettings* desktop = config && config->get_desktop_interface() ? config->get_desktop_interface()->gobj() : nullptr;
  ComposerWidget* composer = nullptr;
  if (mailto) {
    composer = ComposerWidget::create_from_mailto(account, *mailto, settings, desktop);
  } else {
    // Stays null when there is no email to answer, no store for the folder's account, or the fetch
    // fails. The composer is still created then, without a referred email.
    std::shared_ptr<Email> full;
    if (referred && current_folder_) {
      auto found = account_email_stores_.find(current_folder_->get_account());
      if (found != account_email_stores_.end()) {
        // Holds the store itself, since the map may change during the await and leave the iterator
        // invalid.
        auto store = found->second;
        try {
          auto id = referred->get_id();
          full = co_await store->fetch_email_async(std::move(id), kReferredFields, FolderListFlags::NONE,
                                                   folder_cancellable_);
        } catch (const Glib::Error& e) {
          HLOG_MESSAGE("Could not load full message: %s", e.what().c_str());
        }
      }
    }
    // The composer quotes the whole of the email it answers when no part of it is chosen.
    composer = Gtk::make_managed<ComposerWidget>(account, ComposerWidget::ComposeType(kind), settings, desktop,
                                                 ComposerReferred{full, std::nullopt, is_draft});
    // The draft state is restored before the composer is shown, listed or placed.
    if (is_draft) co_await composer->restore_draft_state_async();
  }
  composer->show_all();
  // From here on the composer counts in the search for inline composers, in the exit check and in
  // the logged total.
  composers_.push_back(composer);
  HLOG_DEBUG("Creating composer of type %s; %d composers total", composer_type_name(composer->get_compose_type()),
             int(composers_.size()));
  // The list holds plain pointers to a managed widget, so this handler is what takes the pointer
  // out when the widget goes. The connection is kept under the same pointer to be dropped with it.
  composer_handlers_[composer] = composer->signal_destroyed().connect([this, composer] { on_composer_destroyed(composer); });
  // An inline placement needs the main window's viewer; without a main window the composer gets a
  // window of its own.
  if (placement == Placement::INLINE && main_window_) {
    auto& viewer = main_window_->get_conversation_viewer();
    viewer.get_conversation_list_box().add(*ComposerCard::create(*composer));
    viewer.on_start_stay_down();
  } else {
    ComposerWindow::create(*composer);
    composer->set_state(ComposerWidget::ComposerState::DETACHED);
  }
}

// Decides the place of a composer, and may change or close open ones on the way. NONE means an
// open composer has taken the request. For example, kind 1 gives INLINE when nothing is inline;
// with an inline composer it gives NONE if that one refers to the same email or a quote is passed,
// otherwise WINDOW.
Controller::Placement Controller::should_create_new_composer(std::optional<int> kind,
                                                             const std::shared_ptr<Email>& referred,
                                                             const std::optional<std::string>& quote, bool is_draft) {
  const bool any_inline = any_inline_composers();
  if (kind && *kind != 0) {
    for (ComposerWidget* composer : composers_) {
      if (!is_inline(composer)) continue;
      if ((referred && composer->refers_to(referred->get_id())) || quote) {
        composer->change_compose_type(ComposerWidget::ComposeType(*kind), referred);
        return Placement::NONE;
      }
    }
    return any_inline ? Placement::WINDOW : Placement::INLINE;
  }
  // With nothing inline there is nothing to reuse or close. A draft gets its window and leaves the
  // inline composers as they are.
  if (!any_inline || is_draft) return Placement::WINDOW;
  // Kind 0, a new message: the first composer in state NEW decides. If blank it is reused and the
  // result is NONE; if it has content it is left alone and a window is opened.
  if (kind) {
    for (ComposerWidget* composer : composers_) {
      if (composer->get_state() != ComposerWidget::ComposerState::NEW) continue;
      if (!composer->get_blank()) return Placement::WINDOW;
      composer->change_compose_type(ComposerWidget::ComposeType::NEW_MESSAGE);
      return Placement::NONE;
    }
  }
  // Reached without a kind, or with kind 0 when no composer is in state NEW.
  if (main_window_) main_window_->present();
  std::vector<ComposerWidget*> closing;
  // Walks a copy, because a composer destroyed meanwhile removes itself from composers_ through
  // on_composer_destroyed, which would invalidate a loop over the list itself.
  for (ComposerWidget* composer : std::vector<ComposerWidget*>(composers_))
    if (is_inline(composer) && composer->should_close() == ComposerWidget::CloseStatus::DO_CLOSE)
      closing.push_back(composer);
  for (ComposerWidget* composer : closing)
    if (auto* container = composer->get_container()) container->close_container();
  return Placement::WINDOW;
}

// Runs while the widget is being destroyed, so the composer can still be asked for its type, but
// no list may keep its pointer afterwards.
void Controller::on_composer_destroyed(ComposerWidget* composer) {
  composers_.erase(std::remove(composers_.begin(), composers_.end(), composer), composers_.end());
  composer_handlers_.erase(composer);
  HLOG_DEBUG("Destroying composer of type %s; %d composers remaining", composer_type_name(composer->get_compose_type()),
             int(composers_.size()));
  auto waiting = std::find(composers_waiting_to_close_.begin(), composers_waiting_to_close_.end(), composer);
  // A composer that no exit is waiting for ends here; otherwise closing any window would quit the
  // program.
  if (waiting == composers_waiting_to_close_.end()) return;
  composers_waiting_to_close_.erase(waiting);
  // The exit held for this composer's draft goes ahead once the handler that destroys it has returned.
  if (composers_waiting_to_close_.empty())
    Glib::signal_idle().connect_once([] {
      if (auto* app = Application::get_instance()) app->exit(0);
    });
}

void Controller::on_application_exiting() {
  // Closing is left to a second loop, since a destroyed composer erases itself from composers_ and
  // would upset the first.
  std::vector<ComposerWidget*> closing;
  for (ComposerWidget* composer : composers_) {
    if (composer->should_close() == ComposerWidget::CloseStatus::DO_CLOSE) {
      if (auto* container = composer->get_container()) container->vanish();
      // The waiting list must hold a composer once at most, even if exit is requested again:
      // on_composer_destroyed removes a single entry, so a duplicate would keep the list from
      // emptying and the held exit from going ahead.
      closing.push_back(composer);
    } else if (std::find(composers_waiting_to_close_.begin(), composers_waiting_to_close_.end(), composer) ==
               composers_waiting_to_close_.end()) {
      composers_waiting_to_close_.push_back(composer);
    }
  }
  for (ComposerWidget* composer : closing)
    if (auto* container = composer->get_container()) container->close_container();
  // Nobody to wait for, so the exit is not held.
  if (composers_waiting_to_close_.empty()) return;
  if (main_window_) main_window_->hide();
  // Within the shutdown's time limit: a draft that cannot reach the server stays in the journal.
  Application::get_instance()->hold_exit();
}

}  // namespace Mirel
