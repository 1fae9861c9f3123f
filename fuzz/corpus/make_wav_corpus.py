#!/usr/bin/env python3
"""Writes the WAV seeds of the fuzz runs: a few good files and many broken
ones (truncated headers, wrong chunk sizes, impossible rates and channel
counts). Run from this folder; the files are committed."""
import math
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wav")


def chunk(tag, body, size=None):
    n = len(body) if size is None else size
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", n & 0xFFFFFFFF) + body + pad


def fmt(tag=1, channels=1, rate=8000, bits=16, block=None, avg=None, extra=b""):
    block = channels * ((bits + 7) // 8) if block is None else block
    avg = rate * block if avg is None else avg
    body = struct.pack("<HHIIHH", tag, channels, rate & 0xFFFFFFFF, avg & 0xFFFFFFFF,
                       block & 0xFFFF, bits)
    return body + extra


def pcm16(frames, channels=1):
    return b"".join(struct.pack("<h", int(8000 * math.sin(i / 5.0))) for i in range(frames * channels))


def wav(chunks, riff_size=None, form=b"WAVE", riff=b"RIFF"):
    body = form + b"".join(chunks)
    n = len(body) if riff_size is None else riff_size
    return riff + struct.pack("<I", n & 0xFFFFFFFF) + body


def extensible(channels=2, rate=8000, bits=16, valid=16, mask=3, cb=22, sub=None):
    sub = sub or (b"\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71")
    extra = struct.pack("<HHI", cb, valid, mask) + sub
    return fmt(0xFFFE, channels, rate, bits, extra=extra)


good = wav([chunk(b"fmt ", fmt()), chunk(b"data", pcm16(64))])
files = {
    "good_16bit_mono": good,
    "good_16bit_stereo": wav([chunk(b"fmt ", fmt(channels=2)), chunk(b"data", pcm16(32, 2))]),
    "good_8bit": wav([chunk(b"fmt ", fmt(bits=8)), chunk(b"data", bytes(range(0, 256, 4)))]),
    "good_24bit": wav([chunk(b"fmt ", fmt(bits=24)), chunk(b"data", bytes(range(96)))]),
    "good_32bit": wav([chunk(b"fmt ", fmt(bits=32)), chunk(b"data", bytes(range(128)))]),
    "good_float": wav([chunk(b"fmt ", fmt(tag=3, bits=32)),
                       chunk(b"data", b"".join(struct.pack("<f", math.sin(i)) for i in range(32)))]),
    "good_double": wav([chunk(b"fmt ", fmt(tag=3, bits=64)),
                        chunk(b"data", b"".join(struct.pack("<d", 2.0 * math.sin(i)) for i in range(16)))]),
    "good_extensible": wav([chunk(b"fmt ", extensible()), chunk(b"data", pcm16(16, 2))]),
    "good_with_list_chunk": wav([chunk(b"fmt ", fmt()), chunk(b"LIST", b"INFOISFT\x05\0\0\0fuzz\0\0"),
                                 chunk(b"data", pcm16(16))]),
    "truncated_riff": good[:8],
    "truncated_fmt": good[:24],
    "truncated_data_header": good[:40],
    "truncated_samples": good[:60],
    "empty": b"",
    "riff_only": b"RIFF",
    "riff_size_huge": wav([chunk(b"fmt ", fmt()), chunk(b"data", pcm16(16))], riff_size=0xFFFFFFF0),
    "riff_size_small": wav([chunk(b"fmt ", fmt()), chunk(b"data", pcm16(16))], riff_size=4),
    "fmt_size_huge": wav([chunk(b"fmt ", fmt(), size=0x7FFFFFFF), chunk(b"data", pcm16(16))]),
    "fmt_size_short": wav([chunk(b"fmt ", fmt()[:8]), chunk(b"data", pcm16(16))]),
    "fmt_size_odd": wav([chunk(b"fmt ", fmt() + b"\0", size=17), chunk(b"data", pcm16(16))]),
    "data_size_huge": wav([chunk(b"fmt ", fmt()), chunk(b"data", pcm16(16), size=0xFFFFFFF0)]),
    "data_size_odd": wav([chunk(b"fmt ", fmt()), chunk(b"data", pcm16(16) + b"\1")]),
    "data_empty": wav([chunk(b"fmt ", fmt()), chunk(b"data", b"")]),
    "no_data_chunk": wav([chunk(b"fmt ", fmt())]),
    "no_fmt_chunk": wav([chunk(b"data", pcm16(16))]),
    "data_before_fmt": wav([chunk(b"data", pcm16(16)), chunk(b"fmt ", fmt())]),
    "two_fmt_chunks": wav([chunk(b"fmt ", fmt()), chunk(b"fmt ", fmt(channels=2)),
                           chunk(b"data", pcm16(16))]),
    "rate_0": wav([chunk(b"fmt ", fmt(rate=0)), chunk(b"data", pcm16(16))]),
    "rate_1": wav([chunk(b"fmt ", fmt(rate=1)), chunk(b"data", pcm16(16))]),
    "rate_4e9": wav([chunk(b"fmt ", fmt(rate=4000000000)), chunk(b"data", pcm16(16))]),
    "rate_max": wav([chunk(b"fmt ", fmt(rate=0xFFFFFFFF)), chunk(b"data", pcm16(16))]),
    "channels_0": wav([chunk(b"fmt ", fmt(channels=0, block=2)), chunk(b"data", pcm16(16))]),
    "channels_1": wav([chunk(b"fmt ", fmt(channels=1)), chunk(b"data", pcm16(3))]),
    "channels_33": wav([chunk(b"fmt ", fmt(channels=33)), chunk(b"data", pcm16(2, 33))]),
    "channels_65535": wav([chunk(b"fmt ", fmt(channels=65535, block=2)), chunk(b"data", pcm16(16))]),
    "block_align_0": wav([chunk(b"fmt ", fmt(block=0)), chunk(b"data", pcm16(16))]),
    "block_align_odd": wav([chunk(b"fmt ", fmt(block=3)), chunk(b"data", pcm16(16))]),
    "bits_0": wav([chunk(b"fmt ", fmt(bits=0, block=2)), chunk(b"data", pcm16(16))]),
    "bits_7": wav([chunk(b"fmt ", fmt(bits=7)), chunk(b"data", pcm16(16))]),
    "bits_65535": wav([chunk(b"fmt ", fmt(bits=65535, block=2)), chunk(b"data", pcm16(16))]),
    "float_16bit": wav([chunk(b"fmt ", fmt(tag=3, bits=16)), chunk(b"data", pcm16(16))]),
    "format_tag_unknown": wav([chunk(b"fmt ", fmt(tag=0x1234)), chunk(b"data", pcm16(16))]),
    "format_adpcm": wav([chunk(b"fmt ", fmt(tag=2, bits=4, block=256, extra=b"\x20\0\xf4\x01\x07\0"
                                             + b"\0" * 28)), chunk(b"data", bytes(256))]),
    "extensible_cb_huge": wav([chunk(b"fmt ", extensible(cb=0xFFFF)), chunk(b"data", pcm16(16, 2))]),
    "extensible_valid_bits_over": wav([chunk(b"fmt ", extensible(valid=40)), chunk(b"data", pcm16(16, 2))]),
    "extensible_bad_subformat": wav([chunk(b"fmt ", extensible(sub=bytes(16))), chunk(b"data", pcm16(16, 2))]),
    "extensible_truncated": wav([chunk(b"fmt ", extensible()[:20]), chunk(b"data", pcm16(16, 2))]),
    "chunk_size_past_end": wav([chunk(b"fmt ", fmt()), chunk(b"junk", b"x" * 8, size=0x7FFFFFF0),
                                chunk(b"data", pcm16(16))]),
    "not_wave_form": wav([chunk(b"fmt ", fmt()), chunk(b"data", pcm16(16))], form=b"AVI "),
    "rifx_big_endian": wav([chunk(b"fmt ", fmt()), chunk(b"data", pcm16(16))], riff=b"RIFX"),
    "rf64_without_ds64": wav([chunk(b"fmt ", fmt()), chunk(b"data", pcm16(16), size=0xFFFFFFFF)],
                             riff=b"RF64", riff_size=0xFFFFFFFF),
}

os.makedirs(OUT, exist_ok=True)
for name, data in files.items():
    with open(os.path.join(OUT, name + ".wav"), "wb") as f:
        f.write(data)
print(len(files), "files in", OUT)
