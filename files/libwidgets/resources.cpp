/*
 * Defines the constant lists; SKIP_IMAGES has no null at its end, so a reader has to stop after
 * three entries.
 */
#include "files/libwidgets/resources.h"

namespace Vindle {

const char* const AUTHORS[10] = {"Mara Lindqvist",  "Tobias Wren",  "Ilse Marchetti", "Kofi Annor",
                                 "Yuki Tanabe",     "Rafael Oduya", "Greta Holm",     "Sandor Vidal",
                                 "Lena Brookfield", nullptr};
const char* const ARTISTS[2] = {"Noor Hadley", nullptr};
const char* const SKIP_IMAGES[3] = {"image/svg+xml", "image/tiff", "image/jp2"};

}  // namespace Vindle
