#!/usr/bin/env python3
# Writes seeds for link_fuzz from velkaro-sim's real replies: its replies to the link's operations in the
# order of the target's table of operations (kOperations), separated as the target splits them.
#   fuzz/make_link_seeds.py build/sim/velkaro-sim fuzz/corpus/link_fuzz
import os
import socket
import subprocess
import sys

NEXT = b"|NEXT|"


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise RuntimeError("velkaro-sim closed the connection")
        data += chunk
    return data


def read_text(sock):
    data = b""
    while not data.endswith(b"\0"):
        data += read_exact(sock, 1)
    return data


def framed(sock, request):
    sock.sendall(request)
    header = read_exact(sock, 4)
    return header + read_exact(sock, int.from_bytes(header, "little", signed=True))


def query(sock, name):
    sock.sendall(b"PRINT:%d:" + name + b"\0")
    return read_text(sock) + read_text(sock)


def main():
    sim, folder = sys.argv[1], sys.argv[2]
    address = "127.77.0.1"
    process = subprocess.Popen([sim, "--address", address, "--still"], stdout=subprocess.PIPE)
    try:
        process.stdout.readline()
        telemetry = socket.create_connection((address, 21001))
        command = socket.create_connection((address, 21002))
        for text in [b"SET _telem_array25 25", b"KV_DIM _telem_array25 12"] + [
                b"KV_SETVARADDR _telem_array25 %d %s" % (i, name) for i, name in enumerate(
                    [b"Wait", b"Batt_Rest", b"Batt_Temp", b"Body_Temp", b"Distance", b"Pink_Ball"])]:
            command.sendall(text + b"\0")
        telemetry.sendall(b"A")
        command.sendall(b"SIM:STEP:40\0")
        version = query(command, b"KV_Version")  # a round trip: the texts before it are carried out

        telemetry.sendall(b" ")
        hello = read_exact(telemetry, 12)
        frame = framed(telemetry, b"$")
        colour_map = framed(telemetry, b"#")
        block = framed(telemetry, b"6\x19")
        audio = framed(telemetry, b"!")
        whole = [hello, hello, frame, colour_map, block, audio, hello, version, version]
        empty = (0).to_bytes(4, "little")
        small = [hello, hello, empty, empty, block, empty, b"", version, b""]
        for name, replies in [("sim-replies", whole), ("sim-small-replies", small)]:
            assert not any(NEXT in reply for reply in replies), "a reply holds the separator"
            with open(os.path.join(folder, name), "wb") as seed:
                seed.write(NEXT.join(replies))
    finally:
        process.terminate()
        process.wait()


main()
