/*
 * Defines a GtkCellArea subclass and its context type, both registered with GObject by hand.
 * Setting attributes just records the model, iterator and flags; the drawing, event, activation,
 * focus and foreach handlers call apply_kept to carry them to the renderers at that moment. Sizes
 * come from the measures callbacks without touching a renderer, and the context gathers the
 * tallest height of a row. Signals of the watched model make the kept iterator invalid. During the
 * width passes of a layout the attribute handler is taken off the class, and it returns at the
 * first copied context, at the end of the layout or on dispose.
 */
#include "files/src/views/item-area.h"

#include <algorithm>

namespace FM {

namespace {

// A row's context: the tallest item measured in it.
struct ItemContext {
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent type.
  GtkCellAreaContext parent;
  // Both are -1 until an item is measured, so that a first height of 0 already counts as larger.
  int min_height, nat_height;
};
struct ItemContextClass {
  GtkCellAreaContextClass parent_class;
};

GType item_context_get_type();
// Filled in by the class initialiser below; item_context_reset needs it to reach the base handler.
gpointer item_context_parent_class = nullptr;

ItemContext* as_context(GtkCellAreaContext* c) {
  return G_TYPE_CHECK_INSTANCE_CAST(c, item_context_get_type(), ItemContext);
}

// Heights grow through std::max, so a row could not become lower again without this. The base
// handler then clears the sizes that the parent type keeps.
void item_context_reset(GtkCellAreaContext* context) {
  as_context(context)->min_height = as_context(context)->nat_height = -1;
  GTK_CELL_AREA_CONTEXT_CLASS(item_context_parent_class)->reset(context);
}

// The width argument is not used: the stored heights were already measured for the row's width by
// area_height_for_width. Either result pointer may be null.
void item_context_height_for_width(GtkCellAreaContext* context, int, int* minimum, int* natural) {
  if (minimum) *minimum = as_context(context)->min_height;
  if (natural) *natural = as_context(context)->nat_height;
}

// An item's width does not depend on its height, so the answer is the width pushed so far.
void item_context_width_for_height(GtkCellAreaContext* context, int, int* minimum, int* natural) {
  gtk_cell_area_context_get_preferred_width(context, minimum, natural);
}

GType item_context_get_type() {
  // The static local registers the type once, at the first call; later calls return the same id.
  static const GType type = [] {
    const GTypeInfo info{sizeof(ItemContextClass),
                         nullptr,
                         nullptr,
                         [](gpointer klass, gpointer) {
                           item_context_parent_class = g_type_class_peek_parent(klass);
                           auto* c = GTK_CELL_AREA_CONTEXT_CLASS(klass);
                           c->reset = item_context_reset;
                           c->get_preferred_height_for_width = item_context_height_for_width;
                           c->get_preferred_width_for_height = item_context_width_for_height;
                         },
                         nullptr,
                         nullptr,
                         sizeof(ItemContext),
                         0,
                         [](GTypeInstance* instance, gpointer) {
                           auto* c = reinterpret_cast<ItemContext*>(instance);
                           // GObject hands over zero-filled memory, and 0 would read as a measured
                           // height.
                           c->min_height = c->nat_height = -1;
                         },
                         nullptr};
    return g_type_register_static(GTK_TYPE_CELL_AREA_CONTEXT, "FMItemContext", &info, GTypeFlags(0));
  }();
  return type;
}

// GObject allocates this as zero-filled memory and runs no C++ constructor or destructor on it.
// Members must therefore be plain data; anything that needs construction is held by pointer.
struct ItemArea {
  GtkCellArea parent;
  // Owned. Null until item_area_new sets it just after the object is made, and deleted in
  // area_finalize.
  ItemMeasures* measures;
  GList* cells;  // a reference each
  // The toolkit's vertical box, holding the same cells, which places and focuses them: a context of
  // its own that is never allocated has it place each item's cells by their own sizes.
  GtkCellArea* box;
  GtkCellAreaContext* box_context;
  // The item whose attributes were asked for last, and whether they are on the renderers.
  GtkTreeModel* model;
  // Ids in the order of the signal names in watch_model; 0 means not connected.
  gulong model_handlers[4];
  // A copy by value, meaningful only while has_iter is true.
  GtkTreeIter iter;
  // Applied implies has_iter: forget_iter clears both, and apply_kept sets applied for a kept item
  // alone.
  bool has_iter, applied;
  gboolean is_expander, is_expanded;
  bool widths_only;  // in a layout, before its first row
};
struct ItemAreaClass {
  GtkCellAreaClass parent_class;
};

GType item_area_get_type();
gpointer item_area_parent_class = nullptr;

ItemArea* as_area(GtkCellArea* a) { return G_TYPE_CHECK_INSTANCE_CAST(a, item_area_get_type(), ItemArea); }
GtkCellAreaClass* parent_area_class() { return GTK_CELL_AREA_CLASS(item_area_parent_class); }

// A row that changed, moved or went leaves the iterator kept for it invalid.
void forget_iter(ItemArea* a) {
  // From here apply_kept does nothing and heights are answered as 0, until attributes are set
  // again.
  a->has_iter = false;
  a->applied = false;
}

// The handlers are disconnected while the reference is still held, so the model is alive for each
// call.
void drop_model(ItemArea* a) {
  if (!a->model) return;
  // Taken by reference so that each id goes back to 0 once it is disconnected.
  for (gulong& id : a->model_handlers)
    if (id) g_signal_handler_disconnect(a->model, id), id = 0;
  g_object_unref(a->model);
  a->model = nullptr;
  forget_iter(a);
}

void watch_model(ItemArea* a, GtkTreeModel* model) {
  // Runs for each item whose attributes are set, so the usual case of an unchanged model has to
  // cost nothing and keep its handlers.
  if (a->model == model) return;
  drop_model(a);
  a->model = GTK_TREE_MODEL(g_object_ref(model));
  // Connected swapped: the area comes first, and the signal's own arguments are not needed.
  auto forget = +[](gpointer self) { forget_iter(static_cast<ItemArea*>(self)); };
  // The number of names must match the size of model_handlers, which the loop fills by index.
  const char* signals[] = {"row-inserted", "row-deleted", "rows-reordered", "row-changed"};
  for (size_t i = 0; i < G_N_ELEMENTS(signals); ++i)
    a->model_handlers[i] = g_signal_connect_swapped(model, signals[i], G_CALLBACK(forget), a);
}

// Puts the kept item's attributes on the renderers when they are not there yet.
void apply_kept(ItemArea* a) {
  if (!a->has_iter || a->applied) return;
  // Set before the calls below: if they lead back into a handler of this area, its own apply_kept
  // returns at once instead of recursing.
  a->applied = true;
  // Calls the base handler directly. Going through gtk_cell_area_apply_attributes would emit the
  // signal, whose handler here merely records the item again.
  parent_area_class()->apply_attributes(GTK_CELL_AREA(a), a->model, &a->iter, a->is_expander, a->is_expanded);
  // Comes after the attributes, so what the callback sets on the renderers is not overwritten by
  // them. The function may be empty.
  if (a->measures->applied) a->measures->applied(a->model, &a->iter);
}

void area_add(GtkCellArea* area, GtkCellRenderer* renderer) {
  auto* a = as_area(area);
  // Sinks a floating renderer or adds a reference to one already owned; area_remove gives that
  // reference back.
  a->cells = g_list_append(a->cells, g_object_ref_sink(renderer));
  // The new cell is already in the list, so a head without a successor means that it is the first.
  if (!a->cells->next)
    gtk_cell_area_box_pack_start(GTK_CELL_AREA_BOX(a->box), renderer, FALSE, FALSE, TRUE);
  else
    gtk_cell_area_box_pack_end(GTK_CELL_AREA_BOX(a->box), renderer, FALSE, FALSE, TRUE);
}

void area_remove(GtkCellArea* area, GtkCellRenderer* renderer) {
  auto* a = as_area(area);
  GList* link = g_list_find(a->cells, renderer);
  // A renderer that is not in the list is ignored, which keeps the references balanced if removal
  // is asked for twice.
  if (!link) return;
  // The list's reference is dropped last, so the renderer outlives its removal from the box.
  gtk_cell_area_remove(a->box, renderer);
  a->cells = g_list_delete_link(a->cells, link);
  g_object_unref(renderer);
}

void area_foreach(GtkCellArea* area, GtkCellCallback callback, gpointer data) {
  auto* a = as_area(area);
  // Callbacks may read the renderers' properties, so the kept item has to be on them first.
  apply_kept(a);
  // A callback that returns true ends the walk.
  for (GList* l = a->cells; l; l = l->next)
    if (callback(GTK_CELL_RENDERER(l->data), data)) break;
}

// The context passed in is of this file's own type and means nothing to the box, so the box gets
// its own. Attributes go first because the box measures the renderers as they stand.
void area_foreach_alloc(GtkCellArea* area, GtkCellAreaContext*, GtkWidget* widget, const GdkRectangle* cell_area,
                        const GdkRectangle* background_area, GtkCellAllocCallback callback, gpointer data) {
  auto* a = as_area(area);
  apply_kept(a);
  gtk_cell_area_foreach_alloc(a->box, a->box_context, widget, cell_area, background_area, callback, data);
}

void area_apply_attributes(GtkCellArea* area, GtkTreeModel* model, GtkTreeIter* iter, gboolean is_expander,
                           gboolean is_expanded) {
  auto* a = as_area(area);
  // Has to come before the fields are set: a change of model passes through drop_model, which
  // clears has_iter.
  watch_model(a, model);
  a->iter = *iter;
  a->has_iter = true;
  // Cleared even when the same row is set again, since its values may differ from those on the
  // renderers.
  a->applied = false;
  a->is_expander = is_expander;
  a->is_expanded = is_expanded;
}

// A layout of the grid first asks every item for its width twice, setting each item's attributes
// before: the signal that carries them costs more than the rest of those passes, and the width is
// one for every item. Without a class handler the signal has nothing to run and returns at once.
void skip_attributes(bool skip) {
  // The handler belongs to the class, so the switch holds for each area of this type until it is
  // put back. Peeking finds the class because the callers hold a live instance.
  auto* klass = GTK_CELL_AREA_CLASS(g_type_class_peek(item_area_get_type()));
  klass->apply_attributes = skip ? nullptr : area_apply_attributes;
}

// Reached from the first row's context, the end of the layout and dispose. The first to arrive
// restores the handler, and the flag turns the others into no-ops.
void end_widths(ItemArea* a) {
  if (!a->widths_only) return;
  a->widths_only = false;
  skip_attributes(false);
}

GtkCellAreaContext* area_create_context(GtkCellArea* area) {
  return GTK_CELL_AREA_CONTEXT(g_object_new(item_context_get_type(), "area", area, nullptr));
}

GtkCellAreaContext* area_copy_context(GtkCellArea* area, GtkCellAreaContext* context) {
  // The rows' heights come next, and those need each item.
  end_widths(as_area(area));
  GtkCellAreaContext* copy = area_create_context(area);
  int min = 0, nat = 0;
  gtk_cell_area_context_get_preferred_width(context, &min, &nat);
  // A new context starts without a width, so the shared one is carried over for the row.
  gtk_cell_area_context_push_preferred_width(copy, min, nat);
  // The grid copies a context for each row of every layout, and reads its height for the row's width
  // alone: the preferred height is left at its default.
  as_context(copy)->min_height = as_context(context)->min_height;
  // Unmeasured heights are copied as -1, so the first item measured in the copy still sets them.
  as_context(copy)->nat_height = as_context(context)->nat_height;
  return copy;
}

// Makes the toolkit ask for widths first and then for heights at a settled width, the order on
// which the switch in area_copy_context relies.
GtkSizeRequestMode area_request_mode(GtkCellArea*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

// Raises the context's width and does not lower it. With a width of 120, the first item pushes 120
// over 0 and the second finds 120 and returns.
void push_width(GtkCellAreaContext* context, int width) {
  int min = 0, nat = 0;
  gtk_cell_area_context_get_preferred_width(context, &min, &nat);
  // Every item of a layout comes here with the one width: a push that changes nothing still notifies.
  if (min >= width && nat >= width) return;
  gtk_cell_area_context_push_preferred_width(context, std::max(min, width), std::max(nat, width));
}

void area_preferred_width(GtkCellArea* area, GtkCellAreaContext* context, GtkWidget*, int* minimum, int* natural) {
  // Needs no item, so it can answer while attributes are not being recorded.
  const int width = as_area(area)->measures->width();
  push_width(context, width);
  if (minimum) *minimum = width;
  if (natural) *natural = width;
}

// Returns the item's own height and raises the context's to the tallest so far. Items of 80, 112
// and 96 take the context from -1 to 80, 112 and again 112, while each caller gets its own number.
void area_height_for_width(GtkCellArea* area, GtkCellAreaContext* context, GtkWidget*, int width, int* minimum,
                           int* natural) {
  auto* a = as_area(area);
  // Reads the row through the kept iterator, so measuring leaves the renderers alone. Without a
  // valid item the height is 0.
  const int height = a->has_iter ? a->measures->height(a->model, &a->iter, width) : 0;
  auto* c = as_context(context);
  c->min_height = std::max(c->min_height, height);
  c->nat_height = std::max(c->nat_height, height);
  if (minimum) *minimum = height;
  if (natural) *natural = height;
}

// Measures at the shared width, then also pushes the result into the base context, because
// gtk_cell_area_context_get_preferred_height reads from there and not from min_height. A null
// result pointer counts as 0.
void area_preferred_height(GtkCellArea* area, GtkCellAreaContext* context, GtkWidget* widget, int* minimum,
                           int* natural) {
  area_height_for_width(area, context, widget, as_area(area)->measures->width(), minimum, natural);
  int min = 0, nat = 0;
  gtk_cell_area_context_get_preferred_height(context, &min, &nat);
  gtk_cell_area_context_push_preferred_height(context, std::max(min, minimum ? *minimum : 0),
                                              std::max(nat, natural ? *natural : 0));
}

void area_width_for_height(GtkCellArea* area, GtkCellAreaContext* context, GtkWidget* widget, int, int* minimum,
                           int* natural) {
  area_preferred_width(area, context, widget, minimum, natural);
}

void area_render(GtkCellArea* area, GtkCellAreaContext* context, GtkWidget* widget, cairo_t* cr,
                 const GdkRectangle* background_area, const GdkRectangle* cell_area, GtkCellRendererState flags,
                 gboolean paint_focus) {
  apply_kept(as_area(area));
  // The base handler walks the cells through foreach_alloc, which leads to area_foreach_alloc and
  // the box's placement.
  parent_area_class()->render(area, context, widget, cr, background_area, cell_area, flags, paint_focus);
}

int area_event(GtkCellArea* area, GtkCellAreaContext* context, GtkWidget* widget, GdkEvent* event,
               const GdkRectangle* cell_area, GtkCellRendererState flags) {
  // Finding the cell that was hit depends on cell sizes, and those come from the attributes.
  apply_kept(as_area(area));
  return parent_area_class()->event(area, context, widget, event, cell_area, flags);
}

gboolean area_activate(GtkCellArea* area, GtkCellAreaContext* context, GtkWidget* widget,
                       const GdkRectangle* cell_area, GtkCellRendererState flags, gboolean edit_only) {
  // Whether a cell can be activated or edited depends on properties that the attributes may set.
  apply_kept(as_area(area));
  return parent_area_class()->activate(area, context, widget, cell_area, flags, edit_only);
}

gboolean area_is_activatable(GtkCellArea* area) {
  apply_kept(as_area(area));
  return parent_area_class()->is_activatable(area);
}

gboolean area_focus(GtkCellArea* area, GtkDirectionType direction) {
  auto* a = as_area(area);
  apply_kept(a);
  // The focus cell is kept in two places, here and in the box. It is copied into the box, moved
  // there, and copied back whether or not the focus stayed inside.
  gtk_cell_area_set_focus_cell(a->box, gtk_cell_area_get_focus_cell(area));
  const gboolean kept = gtk_cell_area_focus(a->box, direction);
  gtk_cell_area_set_focus_cell(area, gtk_cell_area_get_focus_cell(a->box));
  return kept;
}

// Dispose can run more than once; each step here does nothing when its work is already done.
void area_dispose(GObject* object) {
  auto* a = as_area(GTK_CELL_AREA(object));
  // A layout cut short would otherwise leave the attribute handler off for the other areas of the
  // class.
  end_widths(a);
  // With no item kept, a foreach made by the base's dispose applies nothing.
  drop_model(a);
  // The cells go first from the base, which may still ask to remove them.
  G_OBJECT_CLASS(item_area_parent_class)->dispose(object);
  while (a->cells) area_remove(GTK_CELL_AREA(a), GTK_CELL_RENDERER(a->cells->data));
  // Released after the cells, since area_remove still takes them out of the box.
  g_clear_object(&a->box_context);
  g_clear_object(&a->box);
}

void area_finalize(GObject* object) {
  // Made with new in item_area_new; GObject frees the instance's memory but not what its pointers
  // own.
  delete as_area(GTK_CELL_AREA(object))->measures;
  G_OBJECT_CLASS(item_area_parent_class)->finalize(object);
}

GType item_area_get_type() {
  static const GType type = [] {
    const GTypeInfo info{sizeof(ItemAreaClass),
                         nullptr,
                         nullptr,
                         [](gpointer klass, gpointer) {
                           // Stored first, as the handlers set below chain up through it.
                           item_area_parent_class = g_type_class_peek_parent(klass);
                           G_OBJECT_CLASS(klass)->dispose = area_dispose;
                           G_OBJECT_CLASS(klass)->finalize = area_finalize;
                           auto* c = GTK_CELL_AREA_CLASS(klass);
                           c->add = area_add;
                           c->remove = area_remove;
                           c->foreach = area_foreach;
                           c->foreach_alloc = area_foreach_alloc;
                           c->apply_attributes = area_apply_attributes;
                           c->create_context = area_create_context;
                           c->copy_context = area_copy_context;
                           c->get_request_mode = area_request_mode;
                           c->get_preferred_width = area_preferred_width;
                           c->get_preferred_height_for_width = area_height_for_width;
                           c->get_preferred_height = area_preferred_height;
                           c->get_preferred_width_for_height = area_width_for_height;
                           c->render = area_render;
                           c->event = area_event;
                           c->activate = area_activate;
                           c->is_activatable = area_is_activatable;
                           c->focus = area_focus;
                         },
                         nullptr,
                         nullptr,
                         sizeof(ItemArea),
                         0,
                         [](GTypeInstance* instance, gpointer) {
                           auto* a = reinterpret_cast<ItemArea*>(instance);
                           // The new box is floating; sinking it makes this area its owner until
                           // dispose.
                           a->box = GTK_CELL_AREA(g_object_ref_sink(gtk_cell_area_box_new()));
                           // A cell area box is horizontal unless told otherwise.
                           gtk_orientable_set_orientation(GTK_ORIENTABLE(a->box), GTK_ORIENTATION_VERTICAL);
                           a->box_context = gtk_cell_area_create_context(a->box);
                         },
                         nullptr};
    return g_type_register_static(GTK_TYPE_CELL_AREA, "FMItemArea", &info, GTypeFlags(0));
  }();
  return type;
}

}  // namespace

GtkCellArea* item_area_new(ItemMeasures measures) {
  auto* area = GTK_CELL_AREA(g_object_new(item_area_get_type(), nullptr));
  // Set after construction, so the instance initialiser must not use the measures.
  as_area(area)->measures = new ItemMeasures(std::move(measures));
  return area;
}

// The iterator is kept, so the next apply_kept sets the same item again without a new request from
// the grid.
void item_area_renderers_changed(GtkCellArea* area) { as_area(area)->applied = false; }

void item_area_begin_layout(GtkCellArea* area) {
  auto* a = as_area(area);
  // A second call before the end changes nothing, so one end is enough.
  if (a->widths_only) return;
  a->widths_only = true;
  skip_attributes(true);
}

// Does nothing if the first row's context has already ended the width passes.
void item_area_end_layout(GtkCellArea* area) { end_widths(as_area(area)); }

}  // namespace FM
