// Drafts and closing: the draft kept on the server while the user writes, saved a while after the
// last change, and the ways out (saving, discarding, or simply closing).
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

#include "common/log.h"
#include "common/time-scale.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/app/draft-manager.h"
#include "mail/engine/rfc822/rfc822-message.h"

using Mirel::App::DraftManager;

void ComposerWidget::open_draft_manager() { Halcyra::spawn(open_draft_manager_async(this, alive_), "open draft manager"); }

Halcyra::Task<void> ComposerWidget::open_draft_manager_async(ComposerWidget* self, std::shared_ptr<bool> alive) {
  co_await self->close_draft_manager_async();
  if (!*alive) co_return;
  if (!self->account_ || !self->account_->get_information() || !self->account_->get_information()->get_save_drafts())
    co_return;
  auto manager = DraftManager::create(self->account_);
  self->draft_manager_ = manager;
  std::optional<Glib::Error> failure;
  try {
    co_await manager->open_async(self->reopened_draft_id);
  } catch (const Glib::Error& e) {
    failure = e;
  }
  if (!*alive) {
    // Opened for a composer that is gone: nothing more will be saved.
    if (!failure) co_await manager->close_async();
    co_return;
  }
  if (self->draft_manager_ != manager) co_return;  // replaced meanwhile
  if (failure) {
    HLOG_DEBUG("Unable to open draft manager %s: %s", manager->to_string().c_str(), failure->what().c_str());
    self->draft_manager_.reset();
    co_return;
  }
  self->reopened_draft_id.reset();
  self->draft_manager_connections_.add(
      manager->signal_draft_state_changed().connect([self] { self->show_draft_state(); }));
  // A version stored while the server cannot be reached waits in the account's journal: the save has
  // failed for now, and says so until the server takes it.
  self->draft_manager_connections_.add(
      self->account_->signal_is_server_reachable_changed().connect([self] { self->show_draft_state(); }));
  self->draft_manager_connections_.add(manager->signal_fatal().connect(
      [self](const Glib::Error&) { self->set_draft_save_text(std::string(_("Error saving"))); }));
}

void ComposerWidget::show_draft_state() {
  if (!draft_manager_) return;
  switch (draft_manager_->get_draft_state()) {
    case DraftManager::DraftState::NOT_STORED: set_draft_save_text(std::string()); break;
    case DraftManager::DraftState::STORING:
      set_draft_save_text(std::string(account_->get_is_server_reachable() ? _("Saving") : _("Error saving")));
      break;
    case DraftManager::DraftState::STORED: set_draft_save_text(std::string(_("Saved"))); break;
    case DraftManager::DraftState::ERROR: set_draft_save_text(std::string(_("Error saving"))); break;
  }
}

Halcyra::Task<void> ComposerWidget::close_draft_manager_async() {
  set_draft_save_text(std::string());
  auto manager = std::exchange(draft_manager_, nullptr);
  if (!manager) co_return;
  draft_manager_connections_.clear();
  reopened_draft_id.reset();
  co_await manager->close_async();
}

bool ComposerWidget::can_save() const {
  if (!draft_manager_ || !draft_manager_->get_is_open()) return false;
  if (!account_ || !account_->get_information() || !account_->get_information()->get_save_drafts()) return false;
  return attachments_edited_ ||
         (editor_ && webkit_editor_state_is_undo_available(webkit_web_view_get_editor_state(WEBKIT_WEB_VIEW(editor_))));
}

void ComposerWidget::reset_draft_timer() {
  set_draft_save_text(std::string());
  cancel_draft_timer();
  if (!can_save()) return;
  draft_timer_ = Glib::signal_timeout().connect(
      [this] {
        save_draft();
        return false;
      },
      Halcyra::scaled_ms(draft_save_delay_ms));
}

void ComposerWidget::cancel_draft_timer() { draft_timer_.disconnect(); }

std::shared_ptr<Mirel::Nonblocking::Semaphore> ComposerWidget::save_draft() {
  cancel_draft_timer();
  if (!draft_manager_) return nullptr;
  Halcyra::spawn(save_draft_async(this, alive_), "save draft");
  return nullptr;
}

// The message is built from the editor's document, which answers asynchronously; the version goes to
// the manager that was current when the save began.
Halcyra::Task<void> ComposerWidget::save_draft_async(ComposerWidget* self, std::shared_ptr<bool> alive) {
  auto manager = self->draft_manager_;
  auto flags = self->draft_flags_;
  auto account = self->account_;
  std::shared_ptr<Mirel::ComposedEmail> email;
  // The parts the sent message will have, and a Message-ID of its own, by which a version whose append
  // may have reached the server is told from another device's draft.
  try {
    email = co_await self->get_composed_email(std::nullopt, false);
  } catch (const Glib::Error& e) {
    if (*alive) HLOG_MESSAGE("Unable to save draft: %s", e.what().c_str());
    co_return;
  }
  try {
    std::shared_ptr<const Mirel::ComposedEmail> built = std::move(email);
    std::optional<std::string> message_id;
    if (account && account->get_information()) message_id = account->get_information()->generate_message_id();
    auto message = co_await Mirel::ComposedEmail::to_rfc822_message_async(std::move(built), message_id);
    manager->update(message, flags);
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Unable to save draft: %s", e.what().c_str());
  }
}

std::shared_ptr<Mirel::Nonblocking::Semaphore> ComposerWidget::discard_draft() {
  cancel_draft_timer();
  if (!draft_manager_) return nullptr;
  try {
    return draft_manager_->discard();
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Unable to discard draft: %s", e.what().c_str());
    return nullptr;
  }
}

void ComposerWidget::make_gui_insensitive() {
  if (auto* container = get_container()) container->vanish();
  cancel_draft_timer();
}

Halcyra::Task<void> ComposerWidget::save_and_exit_async(ComposerWidget* self, std::shared_ptr<bool> alive) {
  self->make_gui_insensitive();
  self->closing_started_ = true;
  // The last version is queued before the manager closes, which stores every version handed in.
  auto manager = self->draft_manager_;
  co_await save_draft_async(self, alive);
  if (!*alive) co_return;
  if (self->draft_manager_ == manager) {
    try {
      co_await self->close_draft_manager_async();
    } catch (const Glib::Error&) {
    }
  }
  if (!*alive) co_return;
  if (auto* container = self->get_container()) container->close_container();
}

Halcyra::Task<void> ComposerWidget::discard_and_exit_async(ComposerWidget* self, std::shared_ptr<bool> alive) {
  self->make_gui_insensitive();
  self->closing_started_ = true;
  self->discard_draft();
  if (self->draft_manager_) self->draft_manager_->set_discard_on_close(true);
  try {
    co_await self->close_draft_manager_async();
  } catch (const Glib::Error&) {
  }
  if (!*alive) co_return;
  if (auto* container = self->get_container()) container->close_container();
}

ComposerWidget::CloseStatus ComposerWidget::should_close() {
  if (closing_started_) return CloseStatus::PENDING_CLOSE;
  auto* container = get_container();
  if (container) container->present();
  if (can_save()) {
    closing_started_ = true;
    Halcyra::spawn(save_and_exit_async(this, alive_), "save draft and close");
    return CloseStatus::PENDING_CLOSE;
  }
  return CloseStatus::DO_CLOSE;
}

void ComposerWidget::on_close() {
  if (should_close() == CloseStatus::DO_CLOSE)
    if (auto* container = get_container()) container->close_container();
}
