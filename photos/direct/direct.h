#pragma once
// Direct-edit mode's unit: the file to open, and the units it starts before its window.
#include <giomm/file.h>

namespace Direct {

void preconfigure(const Glib::RefPtr<Gio::File>& file);
// The direct photos of the file's folder; the plug-ins and the other shared units start before.
void app_init();
void app_terminate();

}  // namespace Direct
