#pragma once
// Stand-ins for the engine's debug-log groups of the wire trace (received lines, written chunk
// sizes) until the engine's logging flags are there. Off by default: the trace is per line.
namespace Mirel::Imap::Detail {

bool deserializer_logging();
void set_deserializer_logging(bool on);
bool serializer_logging();
void set_serializer_logging(bool on);

}  // namespace Mirel::Imap::Detail
