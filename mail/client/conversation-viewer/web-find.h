#pragma once
// The web engine's find operations on one view, awaited: they answer by signal, some time later.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "common/task.h"

namespace WebFind {

// The number of matches of `text` in `view`'s document; none when the view went away first.
Halcyra::Task<std::optional<unsigned>> count_matches(WebKitWebView* view, std::string text, bool case_sensitive);
// Searches from the view's current selection in one direction, without wrapping, and selects the match
// it finds. With `highlight`, every match is marked as well. False when nothing was found or the view went.
Halcyra::Task<bool> search(WebKitWebView* view, std::string text, bool case_sensitive, bool forward,
                           bool highlight = false);
// Removes the view's match marks.
void unmark(WebKitWebView* view);

}  // namespace WebFind
