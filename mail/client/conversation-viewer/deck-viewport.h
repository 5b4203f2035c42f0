#pragma once
// The viewport of the conversation's deck of cards, as a screen reader sees it. The toolkit's own
// viewport tells the accessibility layer it is off screen, with no place, once it is scrolled further
// down than it is high: it measures itself against its own scroll position. A reader's pointer review
// then stops at the scrolled window, above every card and every inline reply. This one reports itself
// showing while it is mapped, at the place its window is on the screen.
#include <gtk/gtk.h>

namespace DeckViewport {

// A new viewport on the adjustments of `scroller`, holding `child`, added as the scroller's child.
void add_to(GtkScrolledWindow* scroller, GtkWidget* child);

}  // namespace DeckViewport
