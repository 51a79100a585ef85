"""What the load, hostile and cluster runs say to a game server in common: the raw 272-byte
frames of a login and of a move, fresh login keys from the lobby, and enough file descriptors
for thousands of connections. (The tables' own end-to-end runs speak through the real client.)"""

import os
import resource
import subprocess

PACKET = 272


def login_packet(user, key):
    p = bytearray(PACKET)
    p[3] = 18
    p[14] = 1
    p[16:16 + len(user)] = user.encode()
    p[32:32 + len(key)] = key.encode()
    return bytes(p)


def packet(command, values=(0, 0, 0, 0), seat_mask=0, session=b"\0\0"):
    p = bytearray(PACKET)
    p[2:4] = command.to_bytes(2, "big")
    p[6] = seat_mask
    for i, v in enumerate(values):
        p[8 + 2 * i:10 + 2 * i] = (v & 0xFFFF).to_bytes(2, "big")
    p[260:262] = session
    return bytes(p)


def write_secret(path, text=None):
    """A fresh secret (or `text`) in a file only its owner may read, as the server demands of
    the file it checks login keys with."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(text if text is not None else os.urandom(24).hex())
    os.chmod(path, 0o600)
    return path


def mint_keys(lobby, users, secret_file, timeout=60):
    """Fresh login keys for `users`, in order, from `lobby --mint-key` (keys expire, and how they
    are made is the lobby's business). SystemExit with the lobby's reason when it fails."""
    out = subprocess.run([lobby, "--mint-key", *users, "--secret-file", secret_file],
                         capture_output=True, text=True, timeout=timeout)
    keys = out.stdout.split()
    if out.returncode != 0 or len(keys) != len(users):
        raise SystemExit(f"lobby --mint-key failed ({out.returncode}): {out.stderr.strip()}")
    return keys


def lift_nofile(n):
    """Raises this process's open-file limit to n (or as far as the hard limit lets it)."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = n if hard == resource.RLIM_INFINITY else min(n, hard)
    if soft != resource.RLIM_INFINITY and soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
