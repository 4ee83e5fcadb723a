#!/usr/bin/env python3
"""Simulated followers for bench_follow: COUNT followers, each on a TLS
connection of its own (kept alive, from its own loopback address, 16 to an
address; its TLS handshake timed apart), posting its report to the centre every INTERVAL seconds with the
bundle it rings (answered 304 at once), for DURATION seconds. Prints one
JSON line: the answer times in ms (n, median, p99, max) and the errors.

Usage: follow_load.py HOST PORT TOKENS_FILE COUNT INTERVAL DURATION"""
import asyncio
import json
import random
import ssl
import sys
import time


async def request(reader, writer, host, token, etag, seen, body):
    payload = json.dumps({"emergencySeen": seen, "report": body}).encode()
    head = (f"POST /api/follow/poll?wait=0 HTTP/1.1\r\nHost: {host}\r\nAuthorization: Bearer {token}\r\n"
            f"If-None-Match: \"{etag}\"\r\nContent-Type: application/json\r\nContent-Length: {len(payload)}\r\n\r\n")
    writer.write(head.encode() + payload)
    await writer.drain()
    status_line = await reader.readline()
    length = 0
    headers = {}
    while True:
        line = await reader.readline()
        if line in (b"\r\n", b""):
            break
        name, _, value = line.decode("latin-1").partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    if length:
        await reader.readexactly(length)
    return int(status_line.split()[1]), headers


async def follower(n, host, port, token, etag, seen, interval, until, times, connects, errors):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    local = f"127.0.{1 + n // 16 // 250}.{1 + (n // 16) % 250}"
    await asyncio.sleep(random.uniform(0, interval))
    reader = writer = None
    body = {"version": 1, "hash": etag, "problems": [], "lastBell": {"name": "第一节上课", "delayMs": 1}}
    while time.monotonic() < until:
        started = time.monotonic()
        try:
            if writer is None:
                reader, writer = await asyncio.open_connection(host, port, ssl=context, local_addr=(local, 0))
                connects.append((time.monotonic() - started) * 1000)
            asked = time.monotonic()
            status, _ = await request(reader, writer, host, token, etag, seen, body)
            if status != 304:
                errors.append(f"status {status}")
            else:
                times.append((time.monotonic() - asked) * 1000)
        except Exception as error:  # noqa: BLE001 - every failure is counted
            errors.append(repr(error))
            writer = None
        await asyncio.sleep(max(0.0, interval - (time.monotonic() - started)))
    if writer is not None:
        writer.close()


async def main():
    host, port, tokens_file, count, interval, duration = sys.argv[1:7]
    port, count, interval, duration = int(port), int(count), float(interval), float(duration)
    tokens = [line.strip() for line in open(tokens_file, encoding="utf-8") if line.strip()][:count]
    # The bundle's ETag and the broadcast count, as a follower knows them.
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    reader, writer = await asyncio.open_connection(host, port, ssl=context)
    status, headers = await request(reader, writer, host, tokens[0], "", -1, {})
    writer.close()
    etag = headers.get("etag", "").strip('"')
    seen = int(headers.get("x-jiyin-emergency-seq", "0"))
    times, connects, errors = [], [], []
    until = time.monotonic() + duration
    await asyncio.gather(*(follower(n, host, port, token, etag, seen, interval, until, times, connects, errors)
                           for n, token in enumerate(tokens)))
    times.sort()
    connects.sort()
    pick = lambda v, q: v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))] if v else -1
    print(json.dumps({"n": len(times), "median": pick(times, 0.5), "p99": pick(times, 0.99), "max": times[-1] if times else -1,
                      "connects": len(connects), "connectMedian": pick(connects, 0.5), "connectP99": pick(connects, 0.99),
                      "errors": len(errors), "firstError": errors[0] if errors else ""}))


asyncio.run(main())
