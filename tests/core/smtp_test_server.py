"""A local SMTP server for the mail tests: STARTTLS (required before AUTH) and AUTH LOGIN, on a free loopback port.

Usage: smtp_test_server.py OUTDIR CERT KEY [--no-starttls]
Prints "port N" once it listens. Each accepted message is written to OUTDIR/N.json with its envelope, the EHLO
name, the login used and the parsed message (decoded Subject, From, To, the text body and the attachments, each
saved decoded as OUTDIR/N-K.bin), and the message as received as OUTDIR/N.eml. Every AUTH attempt is appended to
OUTDIR/auth.log. Recipients containing "refuse" are refused with 550; the only password accepted is "secret".
"""
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult

out, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
starttls = "--no-starttls" not in sys.argv
count = 0


def authenticator(server, session, envelope, mechanism, auth_data):
    with open(os.path.join(out, "auth.log"), "a") as f:
        f.write(f"{mechanism} {auth_data.login.decode()}\n")
    return AuthResult(success=auth_data.password == b"secret", handled=False)


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "refuse" in address:
            return "550 5.1.1 Mailbox unavailable: " + address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "ehlo": session.host_name,
            "subject": str(msg["Subject"]),
            "subject_headers": len(msg.get_all("Subject") or []),
            "from": str(msg["From"]),
            "from_address": msg["From"].addresses[0].addr_spec if msg["From"] else "",
            "from_name": msg["From"].addresses[0].display_name if msg["From"] else "",
            "to": str(msg["To"]),
            "date": str(msg["Date"]),
            "content_type": msg.get_content_type(),
            "charset": msg.get_content_charset(),
        }
        text = msg.get_body(preferencelist=("plain",)) if msg.is_multipart() else msg
        record["body"] = text.get_payload(decode=True).decode("utf-8") if text is not None else ""
        record["attachments"] = []
        for k, part in enumerate(msg.iter_attachments() if msg.is_multipart() else [], 1):
            path = os.path.join(out, f"{count}-{k}.bin")
            with open(path, "wb") as f:
                f.write(part.get_payload(decode=True))
            record["attachments"].append({"filename": part.get_filename(), "content_type": part.get_content_type(),
                                          "transfer_encoding": str(part.get("Content-Transfer-Encoding", "")),
                                          "file": path})
        with open(os.path.join(out, f"{count}.eml"), "wb") as f:
            f.write(envelope.content)
        with open(os.path.join(out, f"{count}.json"), "w") as f:
            json.dump(record, f)
        return "250 Message accepted"


def factory():
    if starttls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        return SMTP(Handler(), hostname="localhost", tls_context=context, require_starttls=True,
                    authenticator=authenticator, auth_require_tls=True, auth_required=True)
    return SMTP(Handler(), hostname="localhost", authenticator=authenticator, auth_require_tls=False,
                auth_required=True)


loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
print(f"port {server.sockets[0].getsockname()[1]}", flush=True)
loop.run_forever()
