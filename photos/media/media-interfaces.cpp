/*
 * Applies one change to many items between a single begin and commit of the given controller, so
 * the whole batch forms one transaction.
 */
#include "photos/media/media-interfaces.h"

void Flaggable::mark_many_flagged_unflagged(const std::vector<std::shared_ptr<Flaggable>>* flag,
                                            const std::vector<std::shared_ptr<Flaggable>>* unflag,
                                            TransactionController& controller) {
  controller.begin();
  // Flagging runs first, so an item in both lists ends up unflagged.
  if (flag)
    for (const auto& item : *flag) item->mark_flagged();
  if (unflag)
    for (const auto& item : *unflag) item->mark_unflagged();
  controller.commit();
}

void Monitorable::mark_many_online_offline(const std::vector<std::shared_ptr<Monitorable>>* online,
                                           const std::vector<std::shared_ptr<Monitorable>>* offline,
                                           TransactionController& controller) {
  controller.begin();
  // The same order rule holds here: an item in both lists ends up offline.
  if (online)
    for (const auto& item : *online) item->mark_online();
  if (offline)
    for (const auto& item : *offline) item->mark_offline();
  controller.commit();
}

void Monitorable::set_many_master_file(
    const std::map<std::shared_ptr<Monitorable>, Glib::RefPtr<Gio::File>>& map,
    TransactionController& controller) {
  controller.begin();
  // The map is sorted by pointer, so the items are visited in no meaningful order and must not
  // depend on one another.
  for (const auto& [item, file] : map) item->set_master_file(file);
  controller.commit();
}

void Monitorable::set_many_master_timestamp(
    const std::map<std::shared_ptr<Monitorable>, Glib::RefPtr<Gio::FileInfo>>& map,
    TransactionController& controller) {
  controller.begin();
  for (const auto& [item, info] : map) item->set_master_timestamp(info);
  controller.commit();
}
