#!/usr/bin/env python3
"""Generates one numbered RSA key pair with openssl and writes it as a key file.

Key file (little-endian): "KRSA", int32 format version 1, int32 key number,
int32 kind (2 = private), then the 706-byte private key record:
uint16 bits, modulus (128), public exponent (128), private exponent (128),
p (64), q (64), d mod (p-1) (64), d mod (q-1) (64), q^-1 mod p (64); numbers
big-endian and right-aligned. The private record also carries the public key.

Usage: make_key.py --number 1 --bits 1024 --out data/keys/kestrune_1.key
The key never appears on the terminal; the PEM is kept only with --pem.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile

FIELDS = ["modulus", "publicExponent", "privateExponent", "prime1", "prime2",
          "exponent1", "exponent2", "coefficient"]


def parse_text(text):
    values = {}
    current = None
    hexdigits = []
    for line in text.splitlines():
        m = re.match(r"^(\w+):\s*(.*)$", line)
        if m and m.group(1) in FIELDS:
            if current:
                values[current] = int("".join(hexdigits), 16)
            current, hexdigits = m.group(1), []
            rest = m.group(2).strip()
            dec = re.match(r"^(\d+)\s*\(0x([0-9a-fA-F]+)\)$", rest)
            if dec:
                values[current] = int(dec.group(1))
                current = None
            elif rest:
                hexdigits.append(rest.replace(":", ""))
        elif current and re.match(r"^\s+[0-9a-fA-F:]+$", line):
            hexdigits.append(line.strip().replace(":", ""))
        elif current:
            values[current] = int("".join(hexdigits), 16)
            current = None
    if current:
        values[current] = int("".join(hexdigits), 16)
    return values


def record(v):
    n = v["modulus"]
    bits = n.bit_length()
    if bits > 1024:
        raise SystemExit("at most 1024 bits fit the record")
    be = lambda x, width: x.to_bytes(width, "big")
    body = struct.pack("<H", bits)
    body += be(n, 128) + be(v["publicExponent"], 128) + be(v["privateExponent"], 128)
    body += be(v["prime1"], 64) + be(v["prime2"], 64)
    body += be(v["exponent1"], 64) + be(v["exponent2"], 64) + be(v["coefficient"], 64)
    assert len(body) == 706
    return body


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--number", type=int, required=True)
    ap.add_argument("--bits", type=int, default=1024)
    ap.add_argument("--out", required=True)
    ap.add_argument("--pem", help="also keep the PEM form here")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        pem = os.path.join(tmp, "key.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt",
                        "rsa_keygen_bits:%d" % a.bits, "-out", pem],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = subprocess.run(["openssl", "rsa", "-in", pem, "-text", "-noout"], check=True,
                              capture_output=True, text=True).stdout
        v = parse_text(text)
        data = b"KRSA" + struct.pack("<iii", 1, a.number, 2) + record(v)
        old = os.umask(0o077)
        try:
            with open(a.out, "wb") as f:
                f.write(data)
            if a.pem:
                with open(pem, "rb") as src, open(a.pem, "wb") as dst:
                    dst.write(src.read())
        finally:
            os.umask(old)
    print("wrote key %d (%d bits) to %s" % (a.number, a.bits, a.out), file=sys.stderr)


if __name__ == "__main__":
    main()
