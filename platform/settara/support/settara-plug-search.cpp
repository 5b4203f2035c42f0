/*
 * Answers plug searches through a GTask that is already complete: return_search_result stores the
 * tree in it, and search_finish takes the tree out again.
 */
#include "settara-plug-search.h"

namespace Settara {

void return_search_result(SettaraPlug* self, GTree* result, GAsyncReadyCallback callback,
                          gpointer user_data) {
  GTask* task = g_task_new(self, nullptr, callback, user_data);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(return_search_result));
  // The destroy function frees the tree if the caller never fetches it.
  g_task_return_pointer(task, result, reinterpret_cast<GDestroyNotify>(g_tree_unref));
  // The pending completion holds its own reference to the task.
  g_object_unref(task);
}

void search_nothing(SettaraPlug* self, const gchar*, GAsyncReadyCallback callback, gpointer user_data) {
  return_search_result(self, settara_search_result_new(), callback, user_data);
}

GTree* search_finish(SettaraPlug*, GAsyncResult* result, GError** error) {
  return static_cast<GTree*>(g_task_propagate_pointer(G_TASK(result), error));
}

void search_callback_ignored(SettaraPlug*, const gchar* location) { g_return_if_fail(location != nullptr); }

}  // namespace Settara
