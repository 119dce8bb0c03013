#!/usr/bin/python3
"""SMTP server with implicit TLS and AUTH PLAIN/LOGIN for the mail tests.

Each accepted message is written to <spool>/<n>.eml (the bytes as received) with <n>.json beside it
holding the envelope (sender, recipients, the user that signed in).
    smtp_server.py <port> <cert> <key> <user> <password> <spool>
"""
import asyncio
import itertools
import json
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, cert, key, user, password, spool = sys.argv[1:7]
counter = itertools.count(1)


class Recorder:
    async def handle_DATA(self, server, session, envelope):
        n = next(counter)
        with open(os.path.join(spool, f"{n}.eml"), "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(os.path.join(spool, f"{n}.json"), "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                       "user": getattr(session, "login_name", None)}, f)
        return "250 OK queued"


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword):
        # Every test account shares the password; the sign-in name is recorded with the envelope.
        ok = auth_data.password.decode() == password
        session.login_name = auth_data.login.decode()
        return AuthResult(success=ok, handled=False)
    return AuthResult(success=False, handled=False)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.minimum_version = ssl.TLSVersion.TLSv1_2
context.load_cert_chain(cert, key)

controller = Controller(Recorder(), hostname="127.0.0.1", port=int(port), ssl_context=context,
                        # The whole connection is TLS (implicit), so AUTH is never offered in the clear.
                        authenticator=authenticator, auth_require_tls=False, auth_required=True,
                        server_hostname="localhost")
controller.start()
try:
    asyncio.get_event_loop().run_forever()
except KeyboardInterrupt:
    pass
finally:
    controller.stop()
