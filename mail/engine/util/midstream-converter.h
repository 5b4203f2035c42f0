#pragma once
// A converter that sits between a connection's socket streams and the protocol reader or writer
// from the start and passes bytes through untouched until a real converter (compression) is
// installed into it in the middle of the stream. It is a GObject because GIO's converter streams
// drive it.
#include <giomm/converter.h>
#include <glibmm/object.h>

#include <cstdint>
#include <string>

namespace Mirel::Stream {

class MidstreamConverter : public Gio::Converter, public Glib::Object {
 public:
  // `name` only appears in the performance log line.
  static Glib::RefPtr<MidstreamConverter> create(const std::string& name);

  // Holds `converter` when none is installed yet; false, and nothing changes, otherwise. There is
  // no way back to passing through.
  bool install(const Glib::RefPtr<Gio::Converter>& converter);

  // All input consumed and all output produced, passed through or converted.
  uint64_t get_total_bytes_read() const { return total_bytes_read_; }
  uint64_t get_total_bytes_written() const { return total_bytes_written_; }
  // What the installed converter consumed and produced.
  uint64_t get_converted_bytes_read() const { return converted_bytes_read_; }
  uint64_t get_converted_bytes_written() const { return converted_bytes_written_; }

  // Logs the compression ratio on every conversion.
  bool get_log_performance() const { return log_performance_; }
  void set_log_performance(bool log_performance) { log_performance_ = log_performance; }

 protected:
  explicit MidstreamConverter(std::string name);

  Gio::ConverterResult convert_vfunc(const void* inbuf, gsize inbuf_size, void* outbuf, gsize outbuf_size,
                                     Gio::ConverterFlags flags, gsize& bytes_read, gsize& bytes_written) override;
  void reset_vfunc() override;

 private:
  std::string name_;
  Glib::RefPtr<Gio::Converter> converter_;
  uint64_t total_bytes_read_ = 0;
  uint64_t total_bytes_written_ = 0;
  uint64_t converted_bytes_read_ = 0;
  uint64_t converted_bytes_written_ = 0;
  bool log_performance_ = false;
};

}  // namespace Mirel::Stream
