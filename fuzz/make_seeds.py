#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from the delivered data files and from small
sources assembled with `kavri asm`. Run from the repository root with the path of a built
`kavri`:  python3 fuzz/make_seeds.py build-test/shell/kavri
The seeds are committed; this script is how they were made."""
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"


# Breakpoint conditions and watchpoints as the user types them, and two refused.
STOP_CONDITIONS = {
    "register.txt": "A=5",
    "pair.txt": "BC<>0",
    "flag.txt": "Z",
    "memory.txt": "(9000H)>=3",
    "name.txt": "HL=_table",
    "groups-count.txt": "A=5 AND NZ OR (HL+2)=10000000B #3",
    "count-only.txt": "#12",
    "alternate.txt": "AF'=1200H",
    "index-offset.txt": "(IX-10H)<>0FFH",
    "byte-too-big.txt": "A=300",
    "watch-range.txt": "9000-900F RW",
    "watch-ports.txt": "80 IO",
    "watch-port-too-big.txt": "100 I",
}


def put(target, name, data):
    d = CORPUS / target
    d.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    (d / name).write_bytes(data)


def src(*lines):
    """Source-file lines: (label, instruction, comment-or-None)."""
    out = []
    for label, ins, ext in lines:
        text = label.ljust(9) + ins.ljust(13)
        if ext is not None:
            text += ("'" + ext + "'") if "DEFM" in ins else (";" + ext)
        out.append(text)
    return "".join(l + "\r\n" for l in out)


SOURCES = {
    "LOOP.MSA": src(
        ("", "ORG 8000H", "a counted loop"),
        ("START", "LD A,10H", None),
        ("", "LD HL,MSG", None),
        ("LOOP", "DEC A", None),
        ("", "JR NZ,LOOP", "back"),
        ("", "CALL SUB", None),
        ("", "JP START", None),
        ("SUB", "RET", None),
        ("MSG", "DEFM", "Hi; there"),
        ("", "DEFB 0", None),
        ("", "DEFW START", None),
        ("VALUE", "= 1234H", None),
        ("", "END", None),
    ),
    "INDEX.MSA": src(
        ("", "ORG 9000H", None),
        ("", "LD IX,TABLE", None),
        ("", "LD A,(IX+5)", None),
        ("", "LD (IY+0),0FFH", None),
        ("", "BIT 7,(IX+2)", None),
        ("", "SET 3,(HL)", None),
        ("", "EX AF,AF'", None),
        ("", "OUT (10H),A", None),
        ("", "IN A,(11H)", None),
        ("", "IM 2", None),
        ("", "RST 38H", None),
        ("", "LDIR", None),
        ("", "HALT", None),
        ("TABLE", "DEFB 1", None),
        ("", "DEFW TABLE-2+1", None),
    ),
    "PORTS.MSA": src(
        ("", "ORG 8200H", None),
        ("P", "= 20H", "a port"),
        ("", "LD B,3", None),
        ("AGAIN", "OUT (P),A", None),
        ("", "INC A", None),
        ("", "DJNZ AGAIN", None),
        ("", "ORG 8300H", "a second record"),
        ("", "NOP", None),
        ("", "HALT", None),
    ),
}

# Lines a source file can hold that the editor would not write: no padding, tabs, a lone LF,
# a message with an apostrophe, a comment-only line, over-long fields.
AWKWARD = (
    "LABEL LD A,1\n"
    "\tNOP\r\n"
    ";only a comment\r\n"
    "\r\n"
    "TOOLONGLABEL LD HL,0123456789ABCDEFH ;and a comment\r\n"
    " DEFM 'it''s; here'\r\n"
    " DEFM ;empty message\r\n"
    "X DEFM 'open\r\n"
    "   LD   B , 2   \r\n"
    + "Y" * 300 + "\r\n"
)


def assemble(kavri, work):
    """Assembles the sources; returns name -> .A01 text."""
    objects = {}
    for name, text in SOURCES.items():
        path = work / name
        path.write_text(text, encoding="latin-1")
        subprocess.run([kavri, "asm", str(path)], check=True, cwd=work)
        objects[name] = (work / (name.split(".")[0] + ".A01")).read_text(encoding="latin-1")
    return objects


def object_bytes(a01):
    """(start, bytes) of the first record run of an object file."""
    start = None
    data = bytearray()
    for line in a01.splitlines():
        if not line.startswith(":") or line == ":00000001FF":
            continue
        n = int(line[1:3], 16)
        addr = int(line[3:7], 16)
        if start is None:
            start = addr
        elif addr != start + len(data):
            break
        data += bytes.fromhex(line[9 : 9 + 2 * n])
    return start or 0, bytes(data)


def board_frames():
    """Monitor frames as the host sends them, in the board target's chunk form."""

    def run(*b):
        return bytes([len(b)]) + bytes(b)

    def mem(*b):
        return bytes([0x80 | len(b)]) + bytes(b)

    def lohi(v):
        return [v & 0xFF, v >> 8]

    program = [0x3E, 0x05, 0xD3, 0x10, 0x3C, 0x18, 0xFB]  # LD A,5; OUT (10H),A; INC A; JR -5
    breakpoint = [0x00, 0x00, 0xCF, 0x76]  # NOP; NOP; RST 08H; HALT
    reset = run(0x00, 0x03)
    block = 0x8105
    seeds = {
        "reset": reset,
        "read-id": reset + run(0x01, 0x01, 0x00, 0x00) + mem(0x08, 0x00, 0x00),
        "step": reset
        + mem(0x0B, *lohi(0x8200), *lohi(len(program)), *program)
        + mem(0x07, *lohi(block), 0x00)
        + mem(0x07, *lohi(block + 1), 0x82)
        + run(0x03)
        + run(0x03)
        + mem(0x0C, *lohi(block), 26, 0),
        "go-stop": reset
        + run(0x01, 0x00, *lohi(0x8200), *lohi(len(program)), *program)
        + run(0x01, 0x02, *lohi(block), 0x00)
        + run(0x01, 0x02, *lohi(block + 1), 0x82)
        + run(0x07)
        + mem(0x0C, 0x00, 0x82, 0x10, 0x00)
        + run(0x55)
        + run(0x01, 0x03, *lohi(block), 26, 0),
        "breakpoint": reset
        + mem(0x0B, *lohi(0x8300), *lohi(len(breakpoint)), *breakpoint)
        + mem(0x07, *lohi(block), 0x00)
        + mem(0x07, *lohi(block + 1), 0x83)
        + run(0x06),
        "real-time": reset
        + mem(0x07, *lohi(0x8120), 0x00)
        + mem(0x07, *lohi(0x8121), 0x82)
        + mem(0x0B, *lohi(0x8200), *lohi(len(program)), *program)
        + run(0x04)
        + run(0x05)
        + run(0x55),
        "mailbox": mem(0x07, *lohi(0x7F91), 0x10)
        + mem(0x07, *lohi(0x7F92), 0x04)
        + mem(0x07, *lohi(0x7F90), 0xFC)
        + mem(0x06, 0x00)
        + mem(0x06, 0x01)
        + mem(0x08, *lohi(0x7F90))
        + mem(0x0C, *lohi(0x7D00), 4, 0)
        + mem(0x07, *lohi(0x7F90), 0xFD)
        + mem(0x06, 0x00)
        + mem(0x06, 0x01),
    }
    return seeds


def key_seeds():
    esc = "\x1b"
    F8, F9, FA, FB, FC, FD, FE = "\xf8", "\xf9", "\xfa", "\xfb", "\xfc", "\xfd", "\xfe"
    return {
        "typing": "Hello, 123!\r",
        "arrows": esc + "[A" + esc + "[B" + esc + "OC" + esc + "[1;5D" + FC,
        "function-keys": esc + "OP" + esc + "[15~" + esc + "[24;2~" + esc + "[[A" + FC,
        "esc-alone": esc + F8 + "x" + esc + esc + F8,
        "alt": esc + "f" + esc + "\r" + esc + "1" + esc + "[" + F8 + esc + "O" + F8,
        "chord": "\x1c1" + "\x1cs" + esc + "OQ" + "\x1c" + esc + "[5~" + "\x1c\x1c" + FC,
        "curses-keys": F9 + "\x09\x01\x00" + F9 + "\x03\x01\x00" + F9 + "\x30\x02\x01" + F9
        + "\x52\x01\x00" + esc + F9 + "\x06\x01\x00" + FC,
        "bound": FA + "\x00" + FA + "\x10" + esc + FA + "\x30" + FC,
        "unicode": FB + "\x00\x00\xe9" + FB + "\x00\x25\x91" + FB + "\x01\xf6\x00" + FC,
        "partial": esc + "[1;" + F8 + esc + "[12" + "z" + esc + "O5" + F8,
        "held-modifiers": FD + "\x02" + esc + "[18~" + esc + "[[B" + FD + "\x04" + esc + "[15~"
        + FD + "\x08" + esc + "[20~" + "\x1c7" + FC,
        "description-keys": FE + "\x03\x00" + "99~" + FE + "\x02\x04" + "1A" + esc + "[99~"
        + esc + esc + "[99~" + esc + esc + "[A" + esc + "[1A" + FC,
    }


ASM_LINES = [
    " LD A,(IX+5)",
    "LOOP JR NZ,LOOP",
    "L DEFB 10+2",
    " DEFW 1234H",
    " ORG 100H",
    "X = 5-3-1",
    " LD (HL),0FFH",
    " BIT 7,(IY+0)",
    " OUT (0FEH),A",
    " IM 2",
    " EX AF,AF'",
    " DEFM 'abc'",
    " JP DATA+START-1",
    " LD BC,10110B",
    " LD A,300",
]


# File names as the disk has them, after a byte whose low bit says whether names are UTF-8.
SHOWN_NAMES = {
    "ascii": b"\x01PROGRAM.MSA",
    "utf8-letters": b"\x01n\xc3\xa9.msa caf\xc3\xa9 \xe2\x96\x91",
    "utf8-not-in-code-page": b"\x01\xe4\xb8\xad\xf0\x9f\x98\x80.msa",
    "broken-utf8": b"\x01\xc3b\xe0\x80\x80\xed\xa0\x80\xff\xc3",
    "one-byte-set": b"\x00n\xe9.msa\x09\x7f",
    # U+2302 is code page 437's 7Fh, DEL's place: found by the fuzzer shown as DEL.
    "house-sign": b"\x01\xe2\x8c\x82.msa",
}


def cut_help(text, topics):
    """The file's preamble and its first `topics` topics."""
    lines = text.split("\r\n")
    out, seen = [], 0
    for line in lines:
        out.append(line)
        if line == "#.":
            seen += 1
            if seen == topics:
                break
    return "\r\n".join(out) + "\r\n"


# Sources for the importer: the main file, then after a NUL byte what every included file reads.
IMPORT_SOURCES = {
    "pasmo-style.asm": (
        "; a program in pasmo's style\n"
        "CR      EQU 0Dh\nsize    DEFL 4\n        ORG 8000h\n"
        "print   MACRO text, len\n        LOCAL again\n        ld hl, text\n        ld b, len\n"
        "again:  ld a, (hl)\n        djnz again\n        ENDM\n"
        "start:  print msg, 5 ; greet\n        ld a, HIGH(table) + 1\n        ld (ix-3), 0FFh\n"
        "        IF size > 2\n        rept size\n        rlca\n        endm\n        ELSE\n"
        "        halt\n        ENDIF\n        jr $\nmsg:    DB \"Hello\", CR, 10, 0\n"
        "table:  DW start, $, msg + 1\n        DS 8\n        DS 2, ' '\n        END\n"),
    "z80asm-style.asm": (
        "\tinclude \"bios.asm\"\n\torg 0x4000\n\tdb \"AB\"\n\tdw start\n"
        "print:\tmacro string\n\tld hl, string\n.start:\tld a, (hl)\n\tand a\n"
        "\tjr z, .finish\n\tcall CHPUT\n\tinc hl\n\tjr .start\n.finish:\tendm\n"
        "start:\tprint text\n\tld a, 1 << (3 + 1)\n\tld b, '\\n'\n\tld c, %1010\n"
        "text:\tdb \"text\\r\\n\", 0\n\tds 0x4080 - $\n"
        "\0CHPUT:\tequ 0x00a2\n"),
    "not-converted.asm": (
        "\torg 100h\nstart:\tsll b\n\tld a,ixh\n\tld hl,missing\n\tld a,1 << 3 + 1\n"
        "\trept count\n\tnop\n\tendm\n\tirp x,1,2\n\tdb x\n\tendm\n\tfrobnicate\n"
        "\tif undefined\n\tnop\n\tendif\n\tld a,(ix+300)\n\tdb 300, 'a\\tb'\n"
        "long_label_name: jp long_label_name\n#if 1\n\tnop\n#endif\n"),
    "incbin.asm": "\torg 100h\n\tincbin 'data.bin'\n\tnop\n\0Hi\1\2\377there",
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    kavri = os.path.abspath(sys.argv[1])
    data = ROOT / "data"
    with tempfile.TemporaryDirectory() as tmp:
        objects = assemble(kavri, pathlib.Path(tmp))
    for name, text in SOURCES.items():
        put("source_file", name, text)
        put("object_file", name.split(".")[0] + ".A01", objects[name])
        start, code = object_bytes(objects[name])
        put("disasm", name.split(".")[0] + ".bin", struct.pack("<H", start) + code)
    put("source_file", "AWKWARD.MSA", AWKWARD)
    put("object_file", "odd.a01", ":0380000001\r\n:10800000\r\n:02c00000aabb99\r\nno colon\r\n"
        ":00000001FF\r\n:0290000011223344\r\n")
    put("disasm", "prefixes.bin", struct.pack("<H", 0x8000) + bytes(
        [0xCB, 0x11, 0xED, 0xB0, 0xDD, 0x21, 0x34, 0x12, 0xFD, 0xCB, 0x05, 0xC6,
         0xDD, 0x7E, 0xFB, 0x10, 0xFE, 0xED, 0xFF, 0xC3]))
    put("disasm", "every-byte.bin", struct.pack("<H", 0xFF00) + bytes(range(256)))

    db = (data / "mnemcom.z80").read_bytes()
    put("database", "mnemcom.z80", db)
    put("database", "truncated.z80", b"\n".join(db.split(b"\n")[:400]) + b"\n")
    put("database", "tiny.z80", "2\r\nNOP\r\nLD\r\n1\r\nA ,\r\n2\r\n1\r\n0\r\n0\r\n00\r\n1\r\n"
        "2\r\n1\r\n1\r\n3E NN\r\n2\r\n")
    help_text = (data / "KAVRI.HLP").read_bytes().decode("latin-1")
    put("help_file", "first-topics.hlp", cut_help(help_text, 3))
    put("help_file", "small.hlp", "outside\r\n#:Edit\r\nEditing\r\n" + "".join(
        f"line {i}\r\n" for i in range(1, 30)) + "#.\r\n#:File\r\nFiles\r\n#.\r\n#:\r\n")
    cfg = (data / "KAVRI.CFG").read_bytes()
    put("config_file", "KAVRI.CFG", cfg)
    put("config_file", "run-options.cfg", cfg[:2580])
    put("config_file", "before-devices.cfg", cfg[:8256])
    put("config_file", "cut-in-a-label.cfg", cfg[:3000])
    # PBufReg (Configuration record 4) as a hex reference whose reference bytes point somewhere.
    ref = bytearray(cfg)
    ref[2580 + 3 * 516 + 259:2580 + 3 * 516 + 265] = bytes([3, 0x34, 0x12, 0x00, 0xB8, 4])
    put("config_file", "hex-reference.cfg", bytes(ref))
    for name, frames in board_frames().items():
        put("board", name, frames)
    for name, seq in key_seeds().items():
        put("key_decoder", name, seq)
    for i, line in enumerate(ASM_LINES):
        put("asm_line", f"line{i:02}", line + "\r\n")
    for name, text in IMPORT_SOURCES.items():
        put("import_source", name, text)
    put("console_text", "hello", "HELLO\r\n")
    put("console_text", "controls", "\x05tab\there\bX\rY\n\x00\x7f\xff" + "w" * 200 + "\n")
    put("console_text", "many-lines", "".join(f"{i}\n" for i in range(600)))
    for name, text in {"plain": "9000:3:1", "top": "FFFF:7:0", "bad-bit": "9000:8:1",
                       "no-value": "9000:3"}.items():
        put("stuck_bit", name, text)
    # The symbol files of tests/symbols, each behind the byte that picks its format.
    fixtures = ROOT / "tests" / "symbols" / "fixtures"
    for fmt, name, path in [(0, "label.lbl", None), (1, "sdcc.map", "sdcc/prog.map"),
                            (2, "sdcc.noi", "sdcc/prog.noi"), (3, "z88dk.map", "z88dk/prog.map")]:
        body = (fixtures / path).read_bytes() if path else (
            b"_MAIN        = 0200H\r\n_RESULT      = 9000H\r\nBAD LINE\r\n")
        put("symbol_file", name, bytes([fmt]) + body)
    for name, text in STOP_CONDITIONS.items():
        put("stop_condition", name, text)
    for name, data in SHOWN_NAMES.items():
        put("shown_name", name, data)


if __name__ == "__main__":
    main()
