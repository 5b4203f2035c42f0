/* Helpers for the interface's own sources: the reserved slots' empty defaults and their dispatchers,
 * and the layout checks that keep the records and tables binary-stable. */
#ifndef VEXO_PRIVATE_H
#define VEXO_PRIVATE_H

#include <stddef.h>

#if defined(__cplusplus)
/* C++ has static_assert as a keyword, while C11 spells it _Static_assert; the alias lets a check
   read the same in both. */
#define VEXO_STATIC_ASSERT static_assert
#else
#define VEXO_STATIC_ASSERT _Static_assert
#endif

/* Pastes the names together: prefix vexo_publishing_service with n of 0 gives
   vexo_publishing_service_real_reserved0, private to the source file that expands it. */
#define VEXO_DEFINE_RESERVED_NOOP(Self, prefix, n) \
  static void prefix##_real_reserved##n(Self* self) { (void)self; }

/* Yields eight private defaults and eight dispatchers with external linkage. Expand it once per
   interface, at file scope and ahead of the default_init function, because VEXO_INIT_RESERVED
   refers to the defaults by name. The dispatch macro may be defined further down, as it is looked
   up only on expansion. */
#define VEXO_DEFINE_RESERVED(Self, prefix, GET_IFACE)                                                 \
  VEXO_DEFINE_RESERVED_NOOP(Self, prefix, 0)                                                       \
  VEXO_DEFINE_RESERVED_NOOP(Self, prefix, 1)                                                       \
  VEXO_DEFINE_RESERVED_NOOP(Self, prefix, 2)                                                       \
  VEXO_DEFINE_RESERVED_NOOP(Self, prefix, 3)                                                       \
  VEXO_DEFINE_RESERVED_NOOP(Self, prefix, 4)                                                       \
  VEXO_DEFINE_RESERVED_NOOP(Self, prefix, 5)                                                       \
  VEXO_DEFINE_RESERVED_NOOP(Self, prefix, 6)                                                       \
  VEXO_DEFINE_RESERVED_NOOP(Self, prefix, 7)                                                       \
  VEXO_DEFINE_RESERVED_DISPATCH(Self, prefix, GET_IFACE, 0)                                        \
  VEXO_DEFINE_RESERVED_DISPATCH(Self, prefix, GET_IFACE, 1)                                        \
  VEXO_DEFINE_RESERVED_DISPATCH(Self, prefix, GET_IFACE, 2)                                        \
  VEXO_DEFINE_RESERVED_DISPATCH(Self, prefix, GET_IFACE, 3)                                        \
  VEXO_DEFINE_RESERVED_DISPATCH(Self, prefix, GET_IFACE, 4)                                        \
  VEXO_DEFINE_RESERVED_DISPATCH(Self, prefix, GET_IFACE, 5)                                        \
  VEXO_DEFINE_RESERVED_DISPATCH(Self, prefix, GET_IFACE, 6)                                        \
  VEXO_DEFINE_RESERVED_DISPATCH(Self, prefix, GET_IFACE, 7)

/* An implementer may clear a slot; a cleared one does nothing either. */
#define VEXO_DEFINE_RESERVED_DISPATCH(Self, prefix, GET_IFACE, n) \
  void prefix##_reserved##n(Self* self) {                         \
    g_return_if_fail(self != NULL);                               \
    if (GET_IFACE(self)->reserved##n) GET_IFACE(self)->reserved##n(self); \
  }

/* Belongs in default_init, which GObject runs before an implementer's own interface init, so
   whatever the implementer sets or clears wins. The loop wrapper makes the eight assignments one
   statement; table is evaluated eight times, so pass a plain pointer. */
#define VEXO_INIT_RESERVED(table, prefix)        \
  do {                                           \
    (table)->reserved0 = prefix##_real_reserved0; \
    (table)->reserved1 = prefix##_real_reserved1; \
    (table)->reserved2 = prefix##_real_reserved2; \
    (table)->reserved3 = prefix##_real_reserved3; \
    (table)->reserved4 = prefix##_real_reserved4; \
    (table)->reserved5 = prefix##_real_reserved5; \
    (table)->reserved6 = prefix##_real_reserved6; \
    (table)->reserved7 = prefix##_real_reserved7; \
  } while (0)

#endif
