#pragma once
// The accessible of the sidebar tree. The toolkit reports a row's name cell as wide as the whole
// column, starting where the row's indentation (and one expander more) puts it, so a deeper row's
// box reaches past the sidebar's edge, and it lays a row's cells out with the icon of whichever row it
// drew last; here each cell's box is where the row draws it, inside the row and the tree.
#include <glib-object.h>

GType sidebar_tree_accessible_get_type();
