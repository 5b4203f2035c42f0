#pragma once
/* The album that groups tracks. Only its type is here so that a record can point at its album. */
#include "sonque-types.h"

G_BEGIN_DECLS

#define SONQUE_TYPE_ALBUM (sonque_album_get_type())
#define SONQUE_ALBUM(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_ALBUM, SonqueAlbum))
#define SONQUE_IS_ALBUM(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_ALBUM))

struct _SonqueAlbum {
  GObject parent_instance;
  gpointer priv;
};

struct _SonqueAlbumClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_album_get_type(void) G_GNUC_CONST;

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueAlbum, g_object_unref)

G_END_DECLS
