// The album type, so that records can point at their album.
#include "sonque-album.h"

G_DEFINE_TYPE(SonqueAlbum, sonque_album, G_TYPE_OBJECT)

static void sonque_album_init(SonqueAlbum*) {}
static void sonque_album_class_init(SonqueAlbumClass*) {}
