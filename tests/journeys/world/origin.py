# SPDX-License-Identifier: GPL-3.0-or-later
"""An HTTPS origin with a test certificate authority of its own."""

import json
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from ._process import WAIT, StandInProgram

SCRIPT = Path(__file__).resolve().parent / "programs" / "https_origin.py"
DNS_SCRIPT = Path(__file__).resolve().parent / "programs" / "stub_dns.py"


def make_authority(folder, names):
    """A CA (ca.pem, ca.key) and a server certificate for the names and 127.0.0.1 (server.pem,
    server.key), EC P-256, made with the openssl command."""
    folder = Path(folder)

    def run(*arguments):
        subprocess.run(["openssl", *arguments], check=True, capture_output=True, timeout=WAIT, cwd=folder)

    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", "ca.key",
        "-out", "ca.pem", "-days", "2", "-subj", "/CN=Lumora World Test Authority",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", "server.key",
        "-out", "server.csr", "-subj", f"/CN={names[0] if names else '127.0.0.1'}")
    alt = ",".join([f"DNS:{n}" for n in names] + ["IP:127.0.0.1"])
    (folder / "server.ext").write_text(f"subjectAltName={alt}\nbasicConstraints=critical,CA:FALSE\n"
                                       "extendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    return folder / "ca.pem"


class HttpsOrigin(StandInProgram):
    """An HTTPS server on 127.0.0.1 (programs/https_origin.py) whose certificate, for `names`
    (default "origin.world.test", "localhost") and 127.0.0.1, is signed by a CA made for it:
    ca_pem is the file a client or a private NSS database trusts. A catalogue entry or a stub
    DNS points a name at 127.0.0.1:<port>; the origin answers every path with a small page naming
    the Host and path asked for, or from `routes` ({"/path": {"status", "type", "body" (text, sent
    in UTF-8) or "body64" (bytes in Base64), "headers"}}). It needs no setting of the program: configure() returns nothing."""

    scheme = "https"

    def __init__(self, names=("origin.world.test", "localhost"), routes=None):
        self.names = list(names)
        self.folder = Path(tempfile.mkdtemp(prefix="lumora-world-origin-"))
        self.ca_pem = make_authority(self.folder, self.names)
        (self.folder / "routes.json").write_text(json.dumps(routes or {}))
        super().__init__([sys.executable, SCRIPT, self.folder / "server.pem", self.folder / "server.key",
                          self.folder / "routes.json"])

    def stop(self):
        try:
            super().stop()
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)


class StubDns(StandInProgram):
    """A DNS server on 127.0.0.1 over UDP (programs/stub_dns.py) that answers A questions for
    `names` ({"name": "address"}) and NXDOMAIN for anything else; `server` is the "address:port"
    text of a DNS server list. Each question is a request (`read`: name, type, answered)."""

    scheme = "dns"

    def __init__(self, names):
        self.folder = Path(tempfile.mkdtemp(prefix="lumora-world-dns-"))
        (self.folder / "names.json").write_text(json.dumps(dict(names)))
        super().__init__([sys.executable, DNS_SCRIPT, self.folder / "names.json"])

    @property
    def server(self):
        return f"127.0.0.1:{self.port}"

    def stop(self):
        try:
            super().stop()
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)
