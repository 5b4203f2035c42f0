#pragma once
// Joins the pages, the slideshow and printing to what the program has above them: the library
// window's navigation, the photo commands and their dialogs, the pixbuf cache as the slideshow's
// reader, and the progress dialog while photos are printed. The program calls it once at start.
namespace LibraryJoins {

void install();

}  // namespace LibraryJoins
