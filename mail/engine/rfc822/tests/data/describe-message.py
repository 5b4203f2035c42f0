"""Reads one message file with Python's own email package and prints its structure, one line per
MIME part, so the tests compare what an independent parser sees with what they built:

    headers: From|To|Cc|Subject|...          (names in order)
    header Subject: <decoded value>           (for a few headers)
    address To: name=<display name> local=<local part> domain=<domain>   (each mailbox of a list)
    line-ends: crlf | lf | mixed
    <indent><type> [param=value ...] cte=<encoding or none> [disp=<d> name=<file>] [cid=<id>] md5=<hex>

Control characters in names are shown as \\xNN. Text parts are hashed with line feeds for line
ends, and a top-level text part with a final one.
"""
import email
import email.policy
import hashlib
import sys


def shown(text):
    return "".join(c if c >= " " and c != "\x7f" else "\\x%02x" % ord(c) for c in str(text))


def describe(part, depth, out):
    indent = "  " * depth
    line = indent + part.get_content_type()
    for key in ("charset", "format", "delsp"):
        value = part.get_param(key)
        if value is not None:
            line += " %s=%s" % (key, str(value).lower())
    cte = part.get("Content-Transfer-Encoding")
    line += " cte=%s" % (str(cte).strip().lower() if cte else "none")
    disposition = part.get_content_disposition()
    if disposition:
        line += " disp=%s" % disposition
    filename = part.get_filename()
    if filename:
        line += " name=%s" % shown(filename)
    cid = part.get("Content-ID")
    if cid:
        line += " cid=%s" % str(cid).strip()
    if part.is_multipart():
        out.append(line)
        for child in part.iter_parts():
            describe(child, depth + 1, out)
        return
    payload = part.get_payload(decode=True) or b""
    if part.get_content_maintype() == "text":
        # Line ends are the wire's business; a text part is compared by its lines.
        payload = payload.replace(b"\r\n", b"\n")
        if depth == 0 and not payload.endswith(b"\n"):
            payload += b"\n"
    line += " md5=%s" % hashlib.md5(payload).hexdigest()
    out.append(line)


def main():
    raw = open(sys.argv[1], "rb").read()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    out = ["headers: " + "|".join(message.keys())]
    for name in ("From", "To", "Cc", "Bcc", "Reply-To", "Subject", "In-Reply-To", "References", "X-Mailer"):
        if message[name] is not None:
            out.append("header %s: %s" % (name, message[name]))
    for name in ("From", "To", "Cc", "Bcc", "Reply-To"):
        header = message[name]
        if header is None:
            continue
        for address in header.addresses:
            out.append("address %s: name=%s local=%s domain=%s" % (
                name, shown(address.display_name), shown(address.username), shown(address.domain)))
        for defect in header.defects:
            out.append("defect %s: %s" % (name, type(defect).__name__))
    crlf = raw.count(b"\r\n")
    lf = raw.count(b"\n")
    out.append("line-ends: " + ("crlf" if crlf == lf else ("lf" if crlf == 0 else "mixed")))
    for defect in message.defects:
        out.append("defect: " + type(defect).__name__)
    describe(message, 0, out)
    sys.stdout.write("\n".join(out) + "\n")


main()
