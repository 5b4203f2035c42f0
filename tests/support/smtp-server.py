#!/usr/bin/python3
"""A recording SMTP server on loopback for the tests (see smtp-fixture.h).

Listens on a plain port (STARTTLS) and an implicit-TLS port, prints "ports PLAIN TLS" on stdout once
both accept connections, and records into --dir, each file written whole before the reply that it
reflects goes out:
  session-N.ini   one per connection: commands seen in order (AUTH without its credentials), TLS and
                  AUTH state, ids of the messages accepted, whether the connection has ended
  message-N.ini   one per accepted message: envelope, TLS and AUTH state of its session
  message-N.eml   the message bytes as received (dot-unstuffed)
The .ini files are GLib key files. The account's password comes in $HALCYRA_SMTP_PASSWORD. Ends
cleanly on SIGTERM or SIGINT.
"""

import argparse
import asyncio
import logging
import os
import signal
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

KNOWN_MECHANISMS = ("PLAIN", "LOGIN")


def kf_escape(text, in_list=False):
    out = (text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
           .replace("\t", "\\t"))
    if in_list:
        out = out.replace(";", "\\;")
    if out.startswith(" "):
        out = "\\s" + out[1:]
    return out


def kf_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, (list, tuple)):
        return "".join(kf_escape(str(v), in_list=True) + ";" for v in value)
    if value is None:
        return ""
    return kf_escape(str(value))


def printable(text):
    # Key files are UTF-8; arguments may carry anything a client sent.
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.next_id = 1
        # A restarted server goes on counting where the last one stopped.
        for name in os.listdir(folder):
            stem, _, ext = name.partition(".")
            kind, _, number = stem.partition("-")
            if kind in ("session", "message") and number.isdigit():
                self.next_id = max(self.next_id, int(number) + 1)
        self.next_message = self.next_id

    def new_session_id(self):
        n = self.next_id
        self.next_id += 1
        return n

    def new_message_id(self):
        n = self.next_message
        self.next_message += 1
        return n

    def write(self, name, group, fields, data=None):
        if data is not None:
            self._replace(name + ".eml", data)
        text = "[%s]\n" % group + "".join("%s=%s\n" % (k, kf_value(v)) for k, v in fields.items())
        self._replace(name + ".ini", text.encode("utf-8"))

    def _replace(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)


class Settings:
    pass


class RecordingSMTP(SMTP):
    def __init__(self, settings, recorder, kind, tls_context, loop):
        self.settings = settings
        self.recorder = recorder
        self.record = {
            "id": recorder.new_session_id(),
            "port": kind,
            "tls": kind == "tls",
            "starttls": False,
            "authenticated": False,
            "auth_mechanism": "",
            "auth_user": "",
            "auth_failures": 0,
            "commands": [],
            "messages": [],
            "closed": False,
        }
        excluded = [m for m in KNOWN_MECHANISMS if m not in settings.mechanisms]
        super().__init__(
            Handler(),
            hostname="localhost",
            tls_context=tls_context,
            # On the implicit-TLS port the whole connection is encrypted.
            auth_require_tls=(kind == "plain" and not settings.auth_without_tls),
            auth_required=settings.require_auth,
            auth_exclude_mechanism=excluded,
            authenticator=self.authenticate,
            loop=loop,
        )
        for name, method in list(self._smtp_methods.items()):
            self._smtp_methods[name] = self._recording(name, method)

    def save(self):
        self.recorder.write("session-%d" % self.record["id"], "session", self.record)

    def _recording(self, name, method):
        async def run(arg):
            text = name
            if arg:
                # AUTH's initial response holds the password.
                text += " " + (arg.split()[0] if name == "AUTH" else printable(arg))
            self.record["commands"].append(text)
            self.save()
            await method(arg)
        run.__smtp_syntax__ = getattr(method, "__smtp_syntax__", None)
        run.__smtp_syntax_when__ = getattr(method, "__smtp_syntax_when__", None)
        run.__smtp_syntax_extended__ = getattr(method, "__smtp_syntax_extended__", None)
        return run

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (not self.settings.refuse_auth and isinstance(auth_data, LoginPassword)
              and auth_data.login == self.settings.user.encode()
              and auth_data.password == self.settings.password.encode())
        if ok:
            self.record.update(authenticated=True, auth_mechanism=mechanism,
                               auth_user=self.settings.user)
        else:
            self.record["auth_failures"] += 1
        self.save()
        if ok:
            return AuthResult(success=True, auth_data=auth_data)
        # Not "handled": smtp_AUTH sends its 535.
        return AuthResult(success=False, handled=False)

    def connection_lost(self, error):
        self.record["closed"] = True
        self.save()
        super().connection_lost(error)


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if not server.settings.mechanisms:
            responses = [r for r in responses if not r[4:].startswith("AUTH")]
        return responses

    def handle_STARTTLS(self, server, session, envelope):
        # Called once the handshake is through, before the next command is read.
        server.record.update(tls=True, starttls=True)
        server.save()
        return True

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in server.settings.refused:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        record = server.record
        n = server.recorder.new_message_id()
        server.recorder.write("message-%d" % n, "message", {
            "id": n,
            "session": record["id"],
            # aiosmtpd keeps the null reverse path as "<>".
            "mail_from": "" if envelope.mail_from in (None, "<>") else printable(envelope.mail_from),
            "rcpt_to": [printable(r) for r in envelope.rcpt_tos],
            "tls": record["tls"],
            "authenticated": record["authenticated"],
            "auth_user": record["auth_user"],
        }, data=envelope.original_content or b"")
        record["messages"].append(n)
        server.save()
        return "250 2.0.0 OK: queued as %d" % n


def listening_socket(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if port:
        # Back on its port, beside the test's hold on it while the server was down. Not at the first
        # start, whose port the kernel picks.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    s.bind(("127.0.0.1", port))
    s.listen(64)
    s.setblocking(False)
    return s


async def serve(settings):
    loop = asyncio.get_running_loop()
    recorder = Recorder(settings.dir)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(settings.cert, settings.key)
    plain_sock = listening_socket(settings.plain_port)
    tls_sock = listening_socket(settings.tls_port)
    starttls_context = context if settings.starttls else None
    plain = await loop.create_server(
        lambda: RecordingSMTP(settings, recorder, "plain", starttls_context, loop), sock=plain_sock)
    implicit = await loop.create_server(
        lambda: RecordingSMTP(settings, recorder, "tls", None, loop), sock=tls_sock, ssl=context)
    print("ports %d %d" % (plain_sock.getsockname()[1], tls_sock.getsockname()[1]), flush=True)
    done = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, lambda: done.done() or done.set_result(None))
    await done
    plain.close()
    implicit.close()


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--dir", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--mechanisms", default="PLAIN,LOGIN",
                   help="comma-separated AUTH mechanisms to announce; empty for no AUTH")
    p.add_argument("--plain-port", type=int, default=0)
    p.add_argument("--tls-port", type=int, default=0)
    p.add_argument("--refuse-auth", action="store_true")
    p.add_argument("--require-auth", action="store_true")
    p.add_argument("--no-starttls", dest="starttls", action="store_false")
    p.add_argument("--auth-without-tls", action="store_true")
    p.add_argument("--refuse-recipient", action="append", default=[])
    args = p.parse_args()
    settings = Settings()
    settings.__dict__.update(vars(args))
    # Not on the command line, where any process could read it.
    settings.password = os.environ.get("HALCYRA_SMTP_PASSWORD", "")
    settings.mechanisms = [m.strip().upper() for m in args.mechanisms.split(",") if m.strip()]
    unknown = [m for m in settings.mechanisms if m not in KNOWN_MECHANISMS]
    if unknown:
        sys.exit("unknown AUTH mechanisms: " + " ".join(unknown))
    settings.refused = {r.lower() for r in args.refuse_recipient}
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    # aiosmtpd warns about its own use of a deprecated field on every AUTH.
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    asyncio.run(serve(settings))


if __name__ == "__main__":
    main()
