#!/usr/bin/env python3
"""Builds the instruction database mnemcom.z80 from a compact description of the Z80
instruction set and checks every rule the assembler and the disassembler rely on.

    python3 data/gen_mnemcom.py            rewrite data/mnemcom.z80 beside this script
    python3 data/gen_mnemcom.py --stdout   write the file to standard output

File layout: the mnemonic count and names, the operand template count and templates, the
entry count and five lines per entry (mnemonic number, first and second template number,
opcode template, one element of the sorted index). Lines end with CR LF.

Opcode placeholders: dd = index displacement, NN = 8-bit value, NNNN = 16-bit value (low
byte first), dj = relative jump displacement. Operand templates hold one blank where an
8-bit value or jump target stands and two blanks for a 16-bit value; "(" plus blanks is
a value in parentheses whose closing ")" is left out.
"""

import sys
from pathlib import Path

MNEMONIC_CAPACITY = 70
TEMPLATE_CAPACITY = 310
ENTRY_CAPACITY = 700
TEMPLATE_NUMBER_LIMIT = 255

V8 = " "      # 8-bit value or relative target
V16 = "  "    # 16-bit value
M16 = "(  "   # (nn)
M8 = "( "     # (n)
IX = "(IX+ )"
IY = "(IY+ )"

REGS = ["B", "C", "D", "E", "H", "L", "(HL)", "A"]        # register code = position
REG8 = [r for r in REGS if r != "(HL)"]                   # B C D E H L A
CONDS = ["NZ", "Z", "NC", "C", "PO", "PE", "P", "M"]      # condition code = position
RST_TARGETS = ["00H", "08H", "10H", "18H", "20H", "28H", "30H", "38H"]

# Encodings that duplicate a form listed before them: the assembler always picks the first,
# these exist so that their bytes disassemble instead of showing "?????".
ALTERNATES = {"ED6BNNNN", "ED63NNNN"}


def h(byte):
    return "%02X" % byte


def code(r):
    return REGS.index(r)


def build_runs():
    """Returns the runs: (mnemonic, [(first, second, opcode), ...]) with each run's
    entries in the order the assembler tries them (fixed operands before value forms)."""
    runs = []

    def run(name, entries):
        runs.append((name, entries))

    # 8-bit loads
    ld = []
    order_a = ["B", "C", "D", "E", "H", "L", "A", "(HL)", "(BC)", "(DE)", "I", "R"]
    for r in ["A"] + [x for x in REG8 if x != "A"]:
        for s in (order_a if r == "A" else REG8 + ["(HL)"]):
            if s in REGS:
                ld.append((r, s, h(0x40 + 8 * code(r) + code(s))))
            elif s == "(BC)":
                ld.append((r, s, "0A"))
            elif s == "(DE)":
                ld.append((r, s, "1A"))
            elif s == "I":
                ld.append((r, s, "ED57"))
            elif s == "R":
                ld.append((r, s, "ED5F"))
        ld.append((r, IX, "DD" + h(0x46 + 8 * code(r)) + "dd"))
        ld.append((r, IY, "FD" + h(0x46 + 8 * code(r)) + "dd"))
        if r == "A":
            ld.append((r, M16, "3ANNNN"))
        ld.append((r, V8, h(0x06 + 8 * code(r)) + "NN"))
    ld.append(("I", "A", "ED47"))
    ld.append(("R", "A", "ED4F"))
    for s in REG8:
        ld.append(("(HL)", s, h(0x70 + code(s))))
    ld.append(("(HL)", V8, "36NN"))
    ld.append(("(BC)", "A", "02"))
    ld.append(("(DE)", "A", "12"))
    for pre, t in (("DD", IX), ("FD", IY)):
        for s in REG8:
            ld.append((t, s, pre + h(0x70 + code(s)) + "dd"))
        ld.append((t, V8, pre + "36ddNN"))
    # 16-bit loads
    ld.append(("BC", M16, "ED4BNNNN"))
    ld.append(("BC", V16, "01NNNN"))
    ld.append(("DE", M16, "ED5BNNNN"))
    ld.append(("DE", V16, "11NNNN"))
    ld.append(("HL", M16, "2ANNNN"))
    ld.append(("HL", M16, "ED6BNNNN"))
    ld.append(("HL", V16, "21NNNN"))
    ld.append(("SP", "HL", "F9"))
    ld.append(("SP", "IX", "DDF9"))
    ld.append(("SP", "IY", "FDF9"))
    ld.append(("SP", M16, "ED7BNNNN"))
    ld.append(("SP", V16, "31NNNN"))
    ld.append(("IX", M16, "DD2ANNNN"))
    ld.append(("IX", V16, "DD21NNNN"))
    ld.append(("IY", M16, "FD2ANNNN"))
    ld.append(("IY", V16, "FD21NNNN"))
    ld.append((M16, "A", "32NNNN"))
    ld.append((M16, "HL", "22NNNN"))
    ld.append((M16, "HL", "ED63NNNN"))
    ld.append((M16, "BC", "ED43NNNN"))
    ld.append((M16, "DE", "ED53NNNN"))
    ld.append((M16, "SP", "ED73NNNN"))
    ld.append((M16, "IX", "DD22NNNN"))
    ld.append((M16, "IY", "FD22NNNN"))
    run("LD", ld)

    # 8-bit arithmetic and logic: ADD/ADC/SBC name A first, the others take one operand
    def alu_sources(base, imm):
        out = []
        for s in REGS:
            out.append((s, h(base + code(s))))
        out.append((IX, "DD" + h(base + 6) + "dd"))
        out.append((IY, "FD" + h(base + 6) + "dd"))
        out.append((V8, h(imm) + "NN"))
        return out

    for name, base, imm, pair16 in (("ADD", 0x80, 0xC6, ("HL", ["09", "19", "29", "39"])),
                                    ("ADC", 0x88, 0xCE, ("HL", ["ED4A", "ED5A", "ED6A", "ED7A"])),
                                    ("SBC", 0x98, 0xDE, ("HL", ["ED42", "ED52", "ED62", "ED72"]))):
        entries = [("A", s, c) for s, c in alu_sources(base, imm)]
        for s, c in zip(["BC", "DE", "HL", "SP"], pair16[1]):
            entries.append(("HL", s, c))
        if name == "ADD":
            for pre, rr in (("DD", "IX"), ("FD", "IY")):
                for s, op in (("BC", "09"), ("DE", "19"), (rr, "29"), ("SP", "39")):
                    entries.append((rr, s, pre + op))
        run(name, entries)
    for name, base, imm in (("SUB", 0x90, 0xD6), ("AND", 0xA0, 0xE6), ("XOR", 0xA8, 0xEE),
                            ("OR", 0xB0, 0xF6), ("CP", 0xB8, 0xFE)):
        run(name, [(s, "", c) for s, c in alu_sources(base, imm)])

    for name, r8, m8, p16, d16 in (("INC", 0x04, 0x34, ["03", "13", "23", "33"], "23"),
                                   ("DEC", 0x05, 0x35, ["0B", "1B", "2B", "3B"], "2B")):
        entries = [(r, "", h(r8 + 8 * code(r))) for r in REGS]
        entries.append((IX, "", "DD" + h(m8) + "dd"))
        entries.append((IY, "", "FD" + h(m8) + "dd"))
        for rr, c in zip(["BC", "DE", "HL", "SP"], p16):
            entries.append((rr, "", c))
        entries.append(("IX", "", "DD" + d16))
        entries.append(("IY", "", "FD" + d16))
        run(name, entries)

    # rotates and shifts through CB
    for name, base in (("RLC", 0x00), ("RRC", 0x08), ("RL", 0x10), ("RR", 0x18),
                       ("SLA", 0x20), ("SRA", 0x28), ("SRL", 0x38)):
        entries = [(r, "", "CB" + h(base + code(r))) for r in REGS]
        entries.append((IX, "", "DDCBdd" + h(base + 6)))
        entries.append((IY, "", "FDCBdd" + h(base + 6)))
        run(name, entries)

    for name, base in (("BIT", 0x40), ("RES", 0x80), ("SET", 0xC0)):
        entries = []
        for b in range(8):
            for r in REGS:
                entries.append((str(b), r, "CB" + h(base + 8 * b + code(r))))
            entries.append((str(b), IX, "DDCBdd" + h(base + 8 * b + 6)))
            entries.append((str(b), IY, "FDCBdd" + h(base + 8 * b + 6)))
        run(name, entries)

    # jumps, calls, returns
    jp = [("(HL)", "", "E9"), ("(IX)", "", "DDE9"), ("(IY)", "", "FDE9")]
    jp += [(c, V16, h(0xC2 + 8 * i) + "NNNN") for i, c in enumerate(CONDS)]
    jp.append((V16, "", "C3NNNN"))
    run("JP", jp)
    run("JR", [("NZ", V8, "20dj"), ("Z", V8, "28dj"), ("NC", V8, "30dj"), ("C", V8, "38dj"),
               (V8, "", "18dj")])
    run("DJNZ", [(V8, "", "10dj")])
    run("CALL", [(c, V16, h(0xC4 + 8 * i) + "NNNN") for i, c in enumerate(CONDS)]
        + [(V16, "", "CDNNNN")])
    # RET alone stands between the conditions so that the run neither starts nor ends with the
    # empty template (see arrange()).
    ret = [(c, "", h(0xC0 + 8 * i)) for i, c in enumerate(CONDS)]
    run("RET", ret[:4] + [("", "", "C9")] + ret[4:])
    run("RST", [(t, "", h(0xC7 + 8 * i)) for i, t in enumerate(RST_TARGETS)])

    # stack and exchanges
    for name, base in (("PUSH", 0xC5), ("POP", 0xC1)):
        entries = [(rr, "", h(base + 16 * i)) for i, rr in enumerate(["BC", "DE", "HL", "AF"])]
        entries.append(("IX", "", "DD" + h(base + 0x20)))
        entries.append(("IY", "", "FD" + h(base + 0x20)))
        run(name, entries)
    run("EX", [("AF", "AF'", "08"), ("DE", "HL", "EB"), ("(SP)", "HL", "E3"),
               ("(SP)", "IX", "DDE3"), ("(SP)", "IY", "FDE3")])

    # input and output
    inp = [(r, "(C)", "ED" + h(0x40 + 8 * code(r))) for r in REG8 if r != "A"]
    inp += [("A", "(C)", "ED78"), ("A", M8, "DBNN")]
    run("IN", inp)
    out = [("(C)", r, "ED" + h(0x41 + 8 * code(r))) for r in REG8]
    out.append((M8, "A", "D3NN"))
    run("OUT", out)

    run("IM", [("0", "", "ED46"), ("1", "", "ED56"), ("2", "", "ED5E")])

    # forms without operands
    for name, c in (("NOP", "00"), ("HALT", "76"), ("DI", "F3"), ("EI", "FB"), ("EXX", "D9"),
                    ("DAA", "27"), ("CPL", "2F"), ("NEG", "ED44"), ("CCF", "3F"), ("SCF", "37"),
                    ("RLCA", "07"), ("RLA", "17"), ("RRCA", "0F"), ("RRA", "1F"),
                    ("RLD", "ED6F"), ("RRD", "ED67"), ("RETI", "ED4D"), ("RETN", "ED45"),
                    ("LDI", "EDA0"), ("LDIR", "EDB0"), ("LDD", "EDA8"), ("LDDR", "EDB8"),
                    ("CPI", "EDA1"), ("CPIR", "EDB1"), ("CPD", "EDA9"), ("CPDR", "EDB9"),
                    ("INI", "EDA2"), ("INIR", "EDB2"), ("IND", "EDAA"), ("INDR", "EDBA"),
                    ("OUTI", "EDA3"), ("OTIR", "EDB3"), ("OUTD", "EDAB"), ("OTDR", "EDBB")):
        run(name, [("", "", c)])
    return runs


def arrange(runs):
    """Orders the runs so that no run starts with the first template its predecessor ends
    with. The 34 runs without operands (their boundaries are the empty template) need a run
    with operands between each two of them, and there are exactly 33 such runs."""
    remaining = list(runs)
    ordered = []
    prev_last = None
    while remaining:
        allowed = [r for r in remaining if r[1][0][0] != prev_last]
        if not allowed:
            raise SystemExit("cannot order the runs: every remaining run starts with %r" % prev_last)
        # Prefer runs that start with the empty template (the scarce neighbours), then the
        # original order.
        allowed.sort(key=lambda r: (r[1][0][0] != "", remaining.index(r)))
        choice = allowed[0]
        ordered.append(choice)
        remaining.remove(choice)
        prev_last = choice[1][-1][0]
    return ordered


def fail(msg):
    raise SystemExit("mnemcom: " + msg)


def build():
    runs = arrange(build_runs())
    mnemonics = [name for name, _ in runs]
    templates = []
    for _, entries in runs:
        for first, second, _ in entries:
            for t in (first, second):
                if t and t not in templates:
                    templates.append(t)
    entries = []
    for name, es in runs:
        for first, second, op in es:
            entries.append((mnemonics.index(name) + 1,
                            templates.index(first) + 1 if first else 0,
                            templates.index(second) + 1 if second else 0, op))
    order = sorted(range(1, len(entries) + 1), key=lambda k: (entries[k - 1][3], k))
    check(mnemonics, templates, entries, order)
    return mnemonics, templates, entries, order


def check(mnemonics, templates, entries, order):
    if len(mnemonics) > MNEMONIC_CAPACITY:
        fail("%d mnemonics" % len(mnemonics))
    if len(templates) > TEMPLATE_NUMBER_LIMIT:
        fail("%d templates, entries can use only 1..255" % len(templates))
    if len(entries) > ENTRY_CAPACITY:
        fail("%d entries" % len(entries))
    if len(set(mnemonics)) != len(mnemonics) or len(set(templates)) != len(templates):
        fail("duplicate mnemonic or template")
    for m in mnemonics:
        if len(m) > 4 or m != m.upper():
            fail("mnemonic %r" % m)
    for t in templates:
        if len(t) > 10 or t != t.upper():
            fail("template %r" % t)
    seen_runs = []
    for k, (m, f, s, op) in enumerate(entries):
        if len(op) > 8 or len(op) % 2:
            fail("opcode template %r" % op)
        pairs = [op[i:i + 2] for i in range(0, len(op), 2)]
        for p in pairs:
            if p not in ("dd", "NN", "dj") and not all(c in "0123456789ABCDEF" for c in p):
                fail("pair %r in %r" % (p, op))
        if op.count("NNNN") > 1 or op.count("dd") > 1 or op.count("dj") > 1:
            fail("placeholders of %r" % op)
        if "NNNN" not in op and op.count("NN") > 1:
            fail("placeholders of %r" % op)
        if "NNNN" in op and op.replace("NNNN", "", 1).count("NN"):
            fail("NN beside NNNN in %r" % op)
        values = (op.count("dd") + ("NNNN" in op) + (op.count("NN") if "NNNN" not in op else 0)
                  + op.count("dj"))
        blanks = sum(1 for t in (f, s) if t and " " in templates[t - 1])
        if values != blanks:
            fail("entry %d: %d placeholders for %d value operands" % (k + 1, values, blanks))
        # Rule 1: runs unbroken.
        if not seen_runs or seen_runs[-1] != m:
            if m in seen_runs:
                fail("run of %s is broken" % mnemonics[m - 1])
            seen_runs.append(m)
    # Rule 4: every mnemonic has entries.
    if len(seen_runs) != len(mnemonics):
        fail("a mnemonic without entries")
    # Rule 2: first-template groups unbroken within a run.
    groups = []
    for k, (m, f, _, _) in enumerate(entries):
        if k and entries[k - 1][0] == m and entries[k - 1][1] == f:
            continue
        if (m, f) in groups:
            fail("entry %d: group %s %r is broken" % (k + 1, mnemonics[m - 1], f))
        groups.append((m, f))
    # Rule 7: no run starts with the first template its predecessor ends with.
    for k in range(1, len(entries)):
        if entries[k][0] != entries[k - 1][0] and entries[k][1] == entries[k - 1][1]:
            fail("entries %d and %d share a first template across runs" % (k, k + 1))
    # Rule 5: the sorted index is a permutation in ascending template order.
    if sorted(order) != list(range(1, len(entries) + 1)):
        fail("sorted index is not a permutation")
    for a, b in zip(order, order[1:]):
        if entries[a - 1][3] > entries[b - 1][3]:
            fail("sorted index out of order at entry %d" % b)
    # Every opcode template once, so the disassembler's choice is never a tie.
    ops = [e[3] for e in entries]
    if len(set(ops)) != len(ops):
        fail("duplicate opcode template")
    # Alternates are exactly the entries that repeat the forms before them.
    forms = set()
    for m, f, s, op in entries:
        shadowed = (m, f, s) in forms
        if shadowed != (op in ALTERNATES):
            fail("entry %s: unexpected %s" % (op, "shadowed form" if shadowed else "alternate"))
        forms.add((m, f, s))


def render():
    mnemonics, templates, entries, order = build()
    lines = [str(len(mnemonics))] + mnemonics + [str(len(templates))] + templates
    lines.append(str(len(entries)))
    for k, (m, f, s, op) in enumerate(entries):
        lines += [str(m), str(f), str(s), op, str(order[k])]
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def main():
    data = render()
    if "--stdout" in sys.argv[1:]:
        sys.stdout.buffer.write(data)
    else:
        (Path(__file__).resolve().parent / "mnemcom.z80").write_bytes(data)


if __name__ == "__main__":
    main()
