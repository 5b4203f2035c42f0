/*
 * Lets a C++ Filter run inside a GMime stream by wrapping it in a small GObject type derived from
 * GMimeFilter. GMime calls the functions set in class_init, these pass the chunk to the wrapped
 * logic, and emit() hands the collected output back in GMime's own buffer. The wrapper owns the
 * logic from wrap() until finalize.
 */
#include "mail/engine/rfc822/rfc822-filter.h"

#include <cstring>

namespace Mirel::RFC822 {

namespace {

struct MirelRFC822LogicFilter {
  // The parent has to be the first member, because GObject casts between the two struct pointers.
  GMimeFilter parent;
  Filter* logic;
};
struct MirelRFC822LogicFilterClass {
  GMimeFilterClass parent_class;
};

GType mirel_rf_c822_logic_filter_get_type();
#define MIREL_LOGIC_FILTER(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), mirel_rf_c822_logic_filter_get_type(), MirelRFC822LogicFilter))

G_DEFINE_TYPE(MirelRFC822LogicFilter, mirel_rf_c822_logic_filter, GMIME_TYPE_FILTER)

GMimeFilter* wrap(std::unique_ptr<Filter> logic) {
  auto* self =
      static_cast<MirelRFC822LogicFilter*>(g_object_new(mirel_rf_c822_logic_filter_get_type(), nullptr));
  // A raw pointer, since GObject runs no C++ constructors or destructors on the struct;
  // logic_finalize deletes it.
  self->logic = logic.release();
  return GMIME_FILTER(self);
}

GMimeFilter* logic_copy(GMimeFilter* filter) { return wrap(MIREL_LOGIC_FILTER(filter)->logic->copy()); }

void emit(GMimeFilter* filter, const std::string& out, char** outbuf, size_t* outlen, size_t* outprespace) {
  // The extra byte keeps the size above zero when a chunk yields no output, as happens when a
  // filter holds its text back.
  g_mime_filter_set_size(filter, out.size() + 1, FALSE);
  if (!out.empty()) std::memcpy(filter->outbuf, out.data(), out.size());
  *outbuf = filter->outbuf;
  *outlen = out.size();
  *outprespace = filter->outpre;
}

void mirel_rf_c822_logic_filter_run(GMimeFilter* filter, char* inbuf, size_t inlen, size_t, char** outbuf,
                                    size_t* outlen, size_t* outprespace) {
  std::string out;
  MIREL_LOGIC_FILTER(filter)->logic->filter(std::string_view(inbuf, inlen), out);
  emit(filter, out, outbuf, outlen, outprespace);
}

void logic_complete(GMimeFilter* filter, char* inbuf, size_t inlen, size_t, char** outbuf, size_t* outlen,
                    size_t* outprespace) {
  std::string out;
  MIREL_LOGIC_FILTER(filter)->logic->complete(std::string_view(inbuf, inlen), out);
  emit(filter, out, outbuf, outlen, outprespace);
}

void logic_reset(GMimeFilter* filter) { MIREL_LOGIC_FILTER(filter)->logic->reset(); }

void logic_finalize(GObject* object) {
  delete MIREL_LOGIC_FILTER(object)->logic;
  G_OBJECT_CLASS(mirel_rf_c822_logic_filter_parent_class)->finalize(object);
}

void mirel_rf_c822_logic_filter_class_init(MirelRFC822LogicFilterClass* klass) {
  auto* filter_class = GMIME_FILTER_CLASS(klass);
  filter_class->copy = logic_copy;
  filter_class->filter = mirel_rf_c822_logic_filter_run;
  filter_class->complete = logic_complete;
  filter_class->reset = logic_reset;
  G_OBJECT_CLASS(klass)->finalize = logic_finalize;
}

void mirel_rf_c822_logic_filter_init(MirelRFC822LogicFilter* self) { self->logic = nullptr; }

}  // namespace

std::string Filter::run(std::string_view in) const {
  // Working on a copy leaves this filter's own state untouched, which is what allows the method to
  // be const.
  auto fresh = copy();
  std::string out;
  fresh->complete(in, out);
  return out;
}

Mime::GRef<GMimeFilter> Filter::to_gmime(std::unique_ptr<Filter> filter) {
  // Comes first because wrap() creates an object of a type derived from GMime's.
  Mime::ensure_gmime();
  return Mime::adopt(wrap(std::move(filter)));
}

}  // namespace Mirel::RFC822
