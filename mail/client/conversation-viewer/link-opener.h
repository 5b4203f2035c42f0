#pragma once
// Where a link clicked in a message goes: the desktop's handler for its scheme, never the message's
// own view. Web and mail addresses open at once; any other scheme could start a program the sender
// chose, so the user is asked first.
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "common/task.h"

namespace LinkOpener {

// True for http, https and mailto links (the scheme compared without case).
bool opens_without_asking(const std::string& uri);

// Answers whether the link should open.
using Question = std::function<Halcyra::Task<bool>(std::string uri)>;

// Opens `uri` with the desktop's default handler on `parent`'s screen, asking `ask` first where
// needed (no question: such links do not open). False when it did not open.
Halcyra::Task<bool> open(GtkWidget* parent, std::string uri, Question ask);

}  // namespace LinkOpener
