// The search slots a plug module shares when it answers a search at once from what it holds. They
// need nothing but the host's library, so modules written against its C interface alone use them too.
#pragma once

#include "settara-plug.h"

namespace Settara {

// Hands result (owned) to the caller of a search from the main loop.
void return_search_result(SettaraPlug* self, GTree* result, GAsyncReadyCallback callback, gpointer user_data);

// The search slot of a plug that offers no search entries.
void search_nothing(SettaraPlug* self, const gchar* search, GAsyncReadyCallback callback, gpointer user_data);
// The search_finish slot that goes with return_search_result.
GTree* search_finish(SettaraPlug* self, GAsyncResult* result, GError** error);
// The search_callback slot of a plug whose page has no places to go to.
void search_callback_ignored(SettaraPlug* self, const gchar* location);

}  // namespace Settara
