#!/usr/bin/env python3
"""Writes data/KAVRI.HLP, the help file of KAVRI, and checks it.

The help file is a code page 437 text file with CR LF line ends. A topic is a
header line ("#:" and the topic name), a title line (shown on the hint line),
the page lines (one screen row each, at most 78 characters) and a line "#.".
Only the first 50 topics feed the hint line of the menus, so the topics of the
menu bar entries and pull-down items come first.

Usage: data/make_help.py [OUTPUT]   (default: KAVRI.HLP beside this script)
"""
import os
import sys

WIDTH = 78          # columns of the help window
PAGE_MAX = 199      # page lines the viewer keeps
INDEXED = 50        # topics that the hint-line index holds (HelpViewer::kIndexedTopics)
RULE = "\u2500" * WIDTH


def heading(left, right):
    gap = WIDTH - len(left) - len(right)
    assert gap >= 2, (left, right)
    return [left + " " * gap + right, RULE]


def editor_row(number, address, label, instruction, comment):
    """One editor row as the editor lays it out: line number, address and
    code, label, instruction, comment."""
    cells = [" "] * 79

    def put(column, text):
        for i, ch in enumerate(text):
            cells[column - 1 + i] = ch

    put(1, number)
    put(6, address)
    put(20, label)
    put(30, instruction)
    put(46, comment)
    return "".join(cells).rstrip()


TOPICS = []


def topic(name, title, left, right, body):
    lines = body.strip("\n").split("\n")
    TOPICS.append((name, title, heading(left, right) + lines))


ABOUT = "\u2261"   # the first menu bar entry, code 0xF0 in code page 437

# --------------------------------------------------------------------------
# Menu bar entries and pull-down items, in menu order (hint-line topics).
# --------------------------------------------------------------------------

topic(ABOUT, "About KAVRI: the screen, getting help, a quick start",
      "KAVRI", "\u2261  About", """
KAVRI is an integrated environment for writing, assembling and debugging
programs for the Z80 processor. You write the source in a structured editor,
assemble it with F9 and run it on a Z80 target board, which KAVRI drives over
a serial line through the board's resident monitor. On Linux the target is
the built-in simulated Z80 board unless you attach a real one when you start
KAVRI, e.g.  kavri --com1 /dev/ttyUSB0 --com2 /dev/ttyUSB1  (see Config.).

The screen
  Row 1       the menu bar:  \u2261  File  Run  Compile  Options  Watch  Reset
              Convers
  Editor      the source program; its title is the source file name
  Registers   the Z80 registers and flags                  (top right)
  Memory      40 bytes of target memory                    (bottom left)
  I/O Ports   40 I/O ports of the target                   (bottom middle)
  Stack       8 bytes around the stack pointer             (bottom right)
  Row 25      the status line with the keys that work at the moment; while
              a menu is open it is the hint line, which describes the
              highlighted item
The four debugger windows appear after Options/Initialize. Until then the
commands that need the target are dimmed and do nothing.

Getting help
  F1 shows help on what you are doing: in the editor, on the highlighted
  item of a menu, in a window or form (on the command that opened it), in
  the converter, and in every error box (on its message).
  In the help window Up and Down scroll, PgUp and PgDn turn the page, Esc
  closes it.
  A key your terminal or desktop keeps for itself (F10, Alt-F4, Ctrl-F7,
  Alt+letter ...) can be typed as Ctrl-\\ and then a key: Ctrl-\\ 0 is F10,
  Ctrl-\\ a 4 Alt-F4, Ctrl-\\ c 7 Ctrl-F7, Ctrl-\\ a f Alt-F. F1 in the editor
  lists them all.

A quick start
  1. Options/Initialize connects the target (once per session).
  2. On line 1 type ORG and the address of your code in the instruction
     field, e.g. ORG 9000H: an address in the target's RAM that the monitor
     does not use.
  3. Type the program, one instruction per line, e.g. LD A,5. Each line is
     assembled as soon as you leave it; "*" after its address marks an
     error.
  4. F9 compiles the whole program and reports the first error.
  5. F7 steps one instruction, F8 steps continuously, Ctrl-F8 sets a
     breakpoint on the cursor line and Ctrl-F7 runs up to it.
  6. F2 saves the source, Alt-X leaves KAVRI.

In the About box: Esc closes it, F1 shows this page.
""")

topic("File", "Load, save, import sources; objects, labels, lists; Quit",
      "File menu", "Alt-F", """
  Load-Mnem     F3      load a source file (.MSA) into the editor
  Save-Mnem     F2      save the source file
  Load-Intel            load an Intel-HEX object file (.A01) into the target
  Save-Intel            write the object code as an Intel-HEX file (.A01)
  Save-Label            write the labels beginning with "_" to a file (.LBL)
  Save-List             write a listing with addresses and code (.LST)
  Quit          Alt-X   leave KAVRI (asks first if the source has changed)
  Import-Asm            convert a source of another Z80 assembler (.ASM) into
                        the editor's source
  Load Symbols          take the names of addresses from a label file (.LBL),
                        an SDCC map or NoICE file, or a z88dk map

The file dialogs
Every file is named in a small window, Load or Save, with "File name:".
  Enter        takes the name shown
  typing       the first character replaces the name; Left, Right, Home
               and End as the first key keep it for editing; Backspace and
               Ins (insert or overwrite) work as usual
  no dot       a name without "." gets the command's default extension
  wildcards    a name with * or ? lists the matching files, four to a row:
               choose with the arrow keys, PgUp and PgDn, take it with
               Enter; Esc goes back to the name
  Esc          cancels (press it twice when it is the first key)
A name without a directory means the current directory. If a directory
cannot be searched, a window asks "<ESC> abandon, <R> retry".

The menus
F10 opens the menu bar; Alt and the highlighted letter of a title opens its
menu. Left and Right change menu, Up and Down choose an item, Enter or the
highlighted letter runs it, Esc closes. The keys shown beside the items
(F3, Alt-X ...) work at any time in the editor, without opening the menu.
""")

topic("Load-Mnem", "Load a source file into the editor (F3)",
      "Load-Mnem", "F3   File menu", """
Loads a source file (default extension .MSA) into the editor, in place of
the program there.

  1. The Load dialog offers the current source file name: press Enter, or
     type another name, or a pattern such as *.MSA to choose from a list.
  2. If the program in the editor has changed since it was last written,
     the Warning window asks "Save editor file? (Y/N)": N drops the changes,
     Esc cancels the load, any other key saves first (with the Save dialog).
  3. The file is read, at most 3000 lines; its name becomes the title.

A name that matches no file starts a new, empty program of that name, which
the next Save-Mnem (F2) creates. A file that cannot be read gives "Dos
Error". Loading removes all breakpoints but keeps the execution line: press
Prog Reset (Ctrl-F2) before you step the new program.

The file is plain text: the label from column 1, a blank, the instruction,
then ";" and the comment, or for DEFM the text in apostrophes ('Hello').
Written with another editor, a line without a label must begin with a
blank, or its first word is taken as the label.
""")

topic("Save-Mnem", "Save the source file (F2)",
      "Save-Mnem", "F2   File menu", """
Saves the whole program as a source text file (default extension .MSA).

The Save dialog offers the current source file name:
  Enter        saves under that name at once, replacing the file
  a name       saves under the name typed; when such a file exists, the
               Warning window asks "Overwrite file ? (Y/N)": Y replaces it,
               N brings back the offered name
  Esc          cancels
An empty name is refused. The name you save under becomes the source file
name and the title of the editor.

Each line is written as the label (9 columns), the instruction (13 columns)
and ";" with the comment, or the text of a DEFM line in apostrophes. The
addresses and the object code are not saved; Compile makes them again.

Afterwards the program counts as saved, so Quit and Load-Mnem no longer ask.
If the file cannot be created (no such directory, no permission, disk full)
"Dos Error" is shown and nothing is written.
""")

topic("Load-Intel", "Load an Intel-HEX object file into target memory",
      "Load-Intel", "File menu", """
Reads an object file in Intel-HEX format (default extension .A01) and writes
its records straight into the target's memory. The Loading window shows
" Load objet to memory" and the address of each record as it is sent.

Watch out: afterwards the instruction of the LAST line of the source is
replaced by JP nnnnH, where nnnn is the address of the first data record of
the file, so that your program can jump into the loaded code. Add an empty
line at the end of the program first if its last line holds something you
want to keep. The source then needs a Compile, which the next run does by
itself.

Records are written as they stand: their type and checksum are not checked,
the end record and records of length 00 are skipped. The file must exist;
for a name that matches no file nothing happens. A file that cannot be read
gives "Dos Error".

The target must be connected (Options/Initialize). To load such a file each
time your program is written into the target, use the EXTOGG directive in
the source instead (see Compile).
""")

topic("Save-Intel", "Write the object code to an Intel-HEX file (.A01)",
      "Save-Intel", "File menu", """
Writes the assembled program as an object file in Intel-HEX format (default
extension .A01). The name offered is the source file name with .A01; the
Save dialog works as in Save-Mnem.

The program is compiled first if it has changed. Nothing is written when the
compile stops at an error, or when line 1 has no instruction (begin the
program with ORG).

The " Writing A01 File " window counts the lines. The file holds data
records of up to 16 bytes: ":", length, address, type 00, the data and a
checksum. Every ORG line closes the record in progress and starts the next
one at its address. The file ends with the end record ":00000001FF". DEFM
texts are written as their character codes. EXTOGG lines add nothing: an
external object file stays a file of its own.

If the file cannot be created, "Dos Error" is shown.
""")

topic("Save-Label", "Write the labels beginning with _ to a file (.LBL)",
      "Save-Label", "File menu", """
Writes a label file (default extension .LBL; the name offered is the source
file name without its extension). It holds one line for each label whose
name begins with "_", sorted by name, for example

  """ + "_START".ljust(13) + """= 0100H

Labels that do not begin with "_" are left out: the names you give your
labels decide which of them other programs get to see.

Save-Label does not compile: it writes the values of the last Compile (F9),
so compile after your last change first. Without such labels the file is
created empty. If it cannot be created, "Dos Error" is shown.
""")

topic("Save-List", "Compile and write a listing file (.LST)",
      "Save-List", "File menu", """
Compiles the program if it has changed, then writes a listing: each source
line preceded by its line number, its address and its object code, e.g.

""" + "   2 0100:3E05     START    LD A,5       ;load" + """
""" + "   3 0102:                  DEFM         'Hello'" + """

Nothing is written when the compile stops at an error, or when line 1 has
no instruction. The name offered is the source file name with .LST.

Watch out:
  - The dialog adds .MSA, not .LST, to a name typed without a dot. If you
    type another name, type the extension .LST too, or you may overwrite a
    source file (for an existing file the Warning window asks "Overwrite
    file ? (Y/N)").
  - Writing the listing counts as saving: Quit and Load-Mnem will not ask
    to save the source afterwards. Save it with F2 as well.
""")

topic("Quit", "Leave KAVRI (Alt-X)",
      "Quit", "Alt-X   File menu", """
Ends the program.

If the source has changed since it was last written, the Warning window asks
"Save editor file? (Y/N)":
  N          quit without saving
  Esc        stay in KAVRI
  other key  save first (the Save dialog offers the source file name), then
             quit

On leaving, KAVRI sends an attention byte to the target so that its monitor
waits for the next session. If the serial line is not ready, the message
"Failure in RS232 interface" may appear first; Esc then ends the program.

Settings are not saved by themselves: keep them with Options/Save Cfg.
Note that inserting or deleting lines alone (Ctrl-N, Ctrl-Y) does not count
as a change; save with F2 when in doubt.
""")

topic("Import-Asm", "Convert a source of another Z80 assembler (.ASM)",
      "Import-Asm", "File menu", """
Reads a source written for one of the common Zilog-syntax assemblers (pasmo,
z80asm and the like) and makes it the editor's source, converted line by line
into the label, instruction and comment fields.

  1. The Load dialog offers *.ASM: Enter lists the files, or type a name.
  2. If the program in the editor has changed, the Warning window asks
     "Save editor file? (Y/N)", as Load-Mnem does.
  3. The converted program replaces it, under the file's name with .MSA.
     Nothing is written to the disk until you save it (F2).
  4. A box sums up: lines read and written, labels renamed, lines not
     converted, warnings. The cursor stands on the first line that needs you.

What is converted
  - one line per instruction, in capitals; DEFB, DB, .BYTE, DEFW, DW, .WORD
    with several values become one DEFB or DEFW line per value; strings
    (escapes such as \\n included) become DEFM lines
  - labels with ":" and labels longer than 8 characters: a longer name is cut
    to 8 characters, with a number where two would be the same; the renames
    stand in comment lines after line 1
  - numbers such as 0x41, $41, #41, %101 and 17o are written as KAVRI reads
    them (41H, 101B, 0FH); a value KAVRI cannot write as a sum of labels and
    numbers ('A', *, /, <<, HIGH, LOW, $ ...) is worked out and written as a
    number, with the source's text in the comment
  - EQU, = and DEFL; IF, ELSE, ENDIF and #if, #ifdef whose condition can be
    worked out; INCLUDE (looked for beside the including file, then beside
    the imported one); MACRO ... ENDM and REPT, written out at each use
  - DEFS becomes an ORG past the space, which is left as it is (the other
    assemblers fill it with zeros); DEFS with a fill byte gives the bytes
  - comments stay where the line has room; the comment of a message goes on
    a line of its own before it

What is not converted
  Each line the import cannot convert becomes a comment line that begins
  "not converted:". Where its size is known, an ORG after it keeps the
  addresses of the lines that follow. Among them: instructions KAVRI's
  instruction set has not (SLL, IXH ...), names that are not defined, IRP,
  and values the assemblers work out differently: 1 << 3 + 1 is 16 in
  z80asm and 9 in pasmo. Write parentheses in the source and import again.
  On the command line, kavri import FILE.asm lists them all with their lines.

Too large
  The editor holds 3000 lines and 400 labels. A program that needs more is not
  imported and nothing changes (the box gives its numbers): drop comment lines
  from the source, or split it into sources of their own and join their
  object files with EXTOGG.
""")

topic("Load Symbols", "Names of addresses from label, SDCC and z88dk files",
      "Load Symbols", "File menu", """
Reads the names a program's addresses have from a file and uses them wherever
an address is shown or typed. The Load dialog offers the source's label file
(.LBL); type any name. The format is found by the file:
  .LBL   a label file, as Save-Label writes it:  _MAIN        = 0200H
  .NOI   SDCC's NoICE file:                      DEF _main 0x21B
  .MAP   SDCC's linker map (its first line names the linker), or z88dk's
         map:  _main = $021B ; addr, public, , prog_c, code_compiler, ...
Several files may be loaded; loading a file again replaces what it gave.

A box sums up: the names taken; names already known, which keep the value
they had (a label of your program, or a name an earlier file gave); values
that are no addresses and are left out (SDCC's area lengths l__CODE,
z88dk's constants); and the bad lines, counted, the first named with its
line number and what is wrong. Nothing on a bad line is guessed.

Where the names are used
  Decompile Mem., Decompile Disk and Auto-Decompile: a line at a named
    address is labelled with the name, CALL, JP, JR and 16-bit operands that
    point at a line use its label (CALL _main). A name the line cannot take
    (longer than 8 characters, no label the assembler reads, already a
    label, or outside the lines written) goes into the line's comment, so
    the lines still assemble to the same bytes; a CALL to such a line uses
    its L label and names the routine in its comment (CALL L5 _count_table).
  Edit Brk-Ptr: type a name instead of the hex address (_main).
  Ed Memory: type a name on a row's address.
  Watchpoints: type a name for an address of a row (_result-9001 W).
  Registers: the bottom edge shows the routine the PC is in, as the name at
    or below it and the distance (_sum_to+0006).
  The editor: Ctrl-K G goes to the line a label stands on.
Your program's own labels count first, once it is compiled. On the command
line, kavri disasm --symbols FILE takes the same files.
""")

topic("Run", "Run the program on the target: step, go, real time",
      "Run menu", "Alt-R", """
  Prog Reset      Ctrl-F2   start again from the cursor line
  Step            F7        execute one instruction
  Go slow         F8        step again and again until a key is pressed
  Go Fast         Ctrl-F7   run at full speed up to a breakpoint or Esc
  Real time       Ctrl-F9   run freely; Enter captures registers, Esc ends
  Toggle Brk-Ptr  Ctrl-F8   set or clear a breakpoint on the cursor line
  Edit Brk-Ptr              list and edit the breakpoints (up to 9)
  Step Over       Alt-F7    step, running a CALL, RST or loop through
  Step Out        Alt-F8    run until the routine returns to its caller
  Run to Cursor   Ctrl-F4   Go Fast up to the line under the cursor
  Zero T-states   Ctrl-F3   start the T-state total from 0
  Step Back                 take the last step back
  NMI                       a non-maskable interrupt (built-in board)

Before every run the program is compiled if it has changed, and its code
is written into the target when the target may not hold it; nothing runs
while line 1 has no instruction (begin with ORG). A run always starts at
the address of a source line, never at the PC of the register window.

The first Step, Go slow, Go Fast, Step Over, Step Out or Run to Cursor
starts at the cursor line; the line where it stops becomes the execution
line (white on cyan), and the next run goes on from there wherever the
cursor is. Prog Reset returns to the cursor
line; Real time always starts there. The run commands are dimmed until
Options/Initialize.
""")

topic("Prog Reset", "Forget the execution line: next run starts at cursor",
      "Prog Reset", "Ctrl-F2   Run menu", """
Forgets the execution line, the line where the last Step, Go slow or Go Fast
stopped. The PC colour disappears from the editor, and the next Step, Go
slow or Go Fast starts at the line under the cursor.

Nothing is sent to the target: registers, memory and breakpoints stay as
they are. To restart the board itself, use Reset on the menu bar.

Use it to start the program again: put the cursor on the first line of the
code (or wherever you want to begin) and press Ctrl-F2, then F7. Use it also
after loading another program and whenever the execution line no longer
fits the program you have changed.
""")

topic("Step", "Execute one instruction on the target (F7)",
      "Step", "F7   Run menu", """
Executes one instruction of your program on the target and shows the result.
  1. If the program has changed, it is compiled and its code is written
     into the target. A compile error stops here; so does a line 1 without
     instruction (begin the program with ORG).
  2. The start line is the cursor line for the first Step (and after Prog
     Reset), otherwise the execution line, where the last run stopped. PC
     is set to the address of that line.
  3. The registers go to the target, the monitor executes one instruction
     and sends the registers back.
  4. The line at the new PC becomes the current line and the execution
     line (white on cyan). The register and stack windows are redrawn, the
     memory and port windows too when Refr.Memory and Refr.Port are set.

On the built-in board an interrupt that waits (the timer's, Options/Config.
Timer T, or NMI) is taken by a Step of its own: no instruction runs, the
cursor goes to the handler and the Registers window's frame names it,
" INT IM 2 9100 " or " NMI 0066 ". After EI one more instruction runs first.

If the new PC is the address of no source line: with Auto-Decompile on, the
instruction there is disassembled into a new line at the end of the source;
with it off, the execution line is forgotten and the next Step starts at
the cursor line. Registers changed with Ed Registers are used by the next
Step, except PC, which always comes from the start line.

What the step changed is drawn in the changed colour: registers and flags,
stack bytes, and memory bytes when Refr.Memory reads the window again. The
empty row of the Registers window counts T-states (see Zero T-states).
""")

topic("Go slow", "Step again and again until a key is pressed (F8)",
      "Go slow", "F8   Run menu", """
Repeats Step: it waits Speed milliseconds (Options/Run modes, default 200),
executes one instruction and updates the editor and the windows, again and
again, so that you can watch the program run line by line.

It stops
  - when you press a key,
  - when the current line reaches the last line of the source,
  - when the registers could not be read back over the serial line.

It starts like Step: at the cursor line the first time and after Prog
Reset, otherwise at the execution line; the program is compiled and written
to the target first when needed. A smaller Speed runs faster; with
Refr.Memory and Refr.Port off every step takes less time.
""")

topic("Go Fast", "Run at full speed to a breakpoint; Esc stops (Ctrl-F7)",
      "Go Fast", "Ctrl-F7   Run menu", """
Runs the program at full speed on the target, from the cursor line the first
time (and after Prog Reset), otherwise from the execution line. The
" Fast Step " window shows " Running" while the program runs.

The program runs until it reaches a breakpoint (Toggle Brk-Ptr, Ctrl-F8, or
Edit Brk-Ptr) or until you press Esc. Then the registers are read back, the
line at the PC becomes the current line and the execution line, and the
windows are brought up to date as after a Step.

How breakpoints work: before the run the first byte at each breakpoint
address is replaced by the instruction RST 08H (CFH), and put back when the
run ends. So set breakpoints only on lines that begin an instruction, in
RAM, and do not use RST 08H in your program. A run that starts on a
breakpoint first steps off it.

Without breakpoints the I register is loaded with Id Board (Options/Config.)
before the run, and only Esc stops the program. If the target does not
answer while the breakpoints are being set, the run is abandoned and the
registers are not read back.
""")

topic("Real time", "Run freely; Enter captures, Esc ends (Ctrl-F9)",
      "Real time", "Ctrl-F9   Run menu", """
Starts the program at the address of the cursor line and lets it run at
full speed, without breakpoints. The "Real-Time" window shows "Running".
Keys while the program runs:
  Enter      Capture: read the registers as they are at this moment and
             update the register and stack windows (and memory and ports
             when Refr.Memory and Refr.Port are set)
  F4, F5     Ed Memory, Ed Port: look at and change memory and ports
  Alt-F4     read the memory window again
  Alt-F5     read the I/O port window again
  F1         this help
  Esc        stop the program and end Real time
  other keys typed to the program on the built-in board's console
             (letters, digits, Ctrl-keys; see Console)
The menus open as usual, but only the commands above, Watch/Console and
Run/NMI are carried out.

Before the start KAVRI checks that the monitor answers, and resets the
target first if it does not; leaving that reset with Esc ends Real time
before the program starts. The start address is handed to the monitor at
the Addr Rtg address (Options/Config.). When Real time ends, the target is
reset if Auto-Reset is set (Options/Run modes). Real time moves neither the
cursor nor the execution line.
""")

topic("Toggle Brk-Ptr", "Set or clear a breakpoint on the cursor line",
      "Toggle Brk-Ptr", "Ctrl-F8   Run menu", """
Sets a breakpoint at the address of the line under the cursor, or clears it
when that address has one already. Lines at a breakpoint address are drawn
white on red. Go Fast (Ctrl-F7) stops when the program reaches one.

  - There are at most 9 breakpoints; a tenth is not accepted.
  - A breakpoint belongs to an address, not to a line: when the code
    moves, the breakpoint stays at the old address.
  - Use it on a line that holds an instruction, after a Compile, so that
    the address of the line is right. On a line without an address it
    sets a breakpoint at 0000H.
  - After every Compile a breakpoint set here is removed when no source
    line (before the END line) begins at its address any more, and any
    breakpoint inside an instruction of the program; a message names the
    addresses removed ("Compile removed Break-Points 8001 8004").
  - Loading a source file removes all breakpoints.

Edit Brk-Ptr lists the breakpoints and lets you type addresses.
""")

topic("Edit Brk-Ptr", "List, add, change and delete breakpoints",
      "Edit Brk-Ptr", "Run menu", """
Opens the "Break-Points" window with the list of breakpoints: one address a
row, up to 9, and an empty row after the last one.

  Up, Down   choose a row
  Enter      edit the address of the row, or on the empty row type a new
             one: four hex digits without H; Enter accepts, Esc cancels
  Del        delete the breakpoint of the row ("Canc" on the status line)
  F2         give the breakpoint of the row a condition (see below)
  Esc        close the window
  F1         this help

Go Fast uses all breakpoints in the list. An address typed twice is removed
by one Del. Breakpoints are not saved in any file, and loading a source
file removes them all. Lines at a breakpoint address are drawn white on red
in the editor.

An address typed here may lie outside the program, in code that Load-Intel
or EXTOGG wrote into the target, or in the monitor: a Compile keeps it. A
Compile removes a typed address only when it falls inside an instruction of
the program (a breakpoint there would change the instruction), and one set
with Toggle Brk-Ptr also when no line of the program begins at its address
any more. The message "Compile removed Break-Points ..." names every
address removed.

Conditions. F2 opens a line under the window for the row's condition; the
row shows it after the address (cut with » when it does not fit). Each
time the program reaches the breakpoint KAVRI works the condition out on the
registers and memory; when it is false the program goes on by itself.
  A=5   BC<>0   HL=_table   SP<9F00H   AF'=0     a register and a value
  Z  NZ  C  NC  PE  PO  M  P                     a flag (C alone: carry)
  (9000H)>=3   (COUNT+1)=0   (HL)<>0   (IX-2)=1  the byte at an address
  A=5 AND NZ OR (HL)=0                           AND goes before OR
  #3   A=0 #3                                    stop at the 3rd time true
Comparisons are = <> < <= > >=; numbers are decimal, hex with H (0FFH) or
binary with B. A name is a label of the program. The hits are counted from
the start of each Go Fast, Step Over, Step Out or Run to Cursor. A condition
with a mistake is refused with its place ("Condition: ... at column 5") and
comes back to be put right; Esc keeps the old one, and an empty line removes
it. When a condition cannot be worked out (an unknown name, memory that
cannot be read) the program stays stopped and a message says why.
Conditions live with the list: they are not saved in any file.
""")

topic("Step Over", "Step, running a CALL, RST or loop through (Alt-F7)",
      "Step Over", "Alt-F7   Run menu", """
Like Step (F7), but a routine and a loop run through at full speed. On
  CALL nn, CALL cc,nn   when the call is made
  RST n                 all but RST 08H, the monitor's breakpoint
  DJNZ                  when it loops back
  LDIR LDDR CPIR CPDR   when they repeat
  INIR INDR OTIR OTDR   when they repeat
the program runs until it reaches the instruction after it with the stack
as deep as before or less: a routine that calls itself comes back to its
own caller first. Any other instruction, a CALL cc whose condition fails,
a DJNZ on its last round and a block instruction on its last byte are
executed as by Step.

While the program runs a window says "Running, Esc stops". It stops
earlier at a breakpoint the program reaches, and when you press Esc; then
the line at the PC becomes the current line and the execution line, and
the windows are brought up to date as after a Step.

It runs as Go Fast does, with one more breakpoint (RST 08H) on the
instruction after the call. Every byte replaced is put back however the
run ends, after a failure of the line too (by the next exchange that gets
through). A routine that does not come back to the instruction after its
call (one that reads data placed after the CALL, or leaves by a jump) runs
on until a breakpoint or Esc, and finds RST 08H in that byte meanwhile.
""")

topic("Step Out", "Run until the routine returns to its caller (Alt-F8)",
      "Step Out", "Alt-F8   Run menu", """
Runs until the routine the program is in returns to its caller. It steps
the routine's own instructions and stops after the first return (RET, RET
cc, RETI, RETN) that takes the stack above where it was when you pressed
Alt-F8: so data the routine pushed and pops again does not end it early.
The line after the CALL becomes the current line and the execution line.

Calls, RSTs and repeating block instructions inside the routine run through
at full speed, as with Step Over, so the routines it calls are not stepped.
A DJNZ loop is stepped, since a loop may return from inside.

It stops earlier at a breakpoint, when you press Esc, and at a HALT (the
program waits for an interrupt; a box says so). Each instruction stepped
is an exchange with the monitor: on a real board at 9600 baud about a
tenth of a second, so a routine that loops many times at its own level is
slow to step out of; press Esc and use Run to Cursor or a breakpoint after
the loop. A routine that takes its return address off the stack and
leaves by a jump is not seen returning: press Esc.
""")

topic("Run to Cursor", "Go Fast up to the line under the cursor (Ctrl-F4)",
      "Run to Cursor", "Ctrl-F4   Run menu", """
Go Fast with one more breakpoint, at the address of the line under the
cursor. The program runs from the execution line (the first time and after
Prog Reset from the cursor line, as Go Fast) until it reaches the cursor
line, a breakpoint, or you press Esc. Then the line at the PC becomes the
current line and the execution line, and the windows are brought up to
date. Started on the cursor line itself, the program runs until it comes
back to it.

A line with no address (after an END line) cannot be run to: a box says so
and nothing runs. A comment or label line shows the address of the next
instruction, and the program stops there. The byte under the cursor line
is put back however the run ends, after a failure of the line too.
""")

topic("Zero T-states", "Start the T-state total from 0 (Ctrl-F3)",
      "Zero T-states", "Ctrl-F3   Run menu", """
The empty row of the Registers window counts T-states, the clock cycles of
the Z80, after every run:
  T=17 1234      the last run took 17 T-states, 1234 ran since the total
                 was zeroed or the target was reset
Zero T-states starts the total from 0 again; the last run's count stays.
Ctrl-F3 works in Ed Registers too. A reset starts from 0 and clears the row.

On the built-in board the count is exact: the board counts every T-state
the program runs (not the monitor's RST 08H at a breakpoint; a HALT once,
not while it waits, unless the timer runs: then the wait counts, as the
Z80 spends it). A board on a serial device cannot say: a Step (and
each step of Go slow and Step Out) counts the instruction's documented
timing, taken or not from the flags and registers before it, and a run at
full speed (Go Fast, Real time, Run to Cursor, a call under Step Over) is
not known:
  T=? 1234+      the last run is not known; at least 1234 ran in all
Counts too long for the row are rounded down to thousands (k), millions
(M) and so on.
""")

topic("Step Back", "Take the last step back: registers, memory and ports",
      "Step Back", "Run menu", """
Takes the last step of the program back, as if it had not run, and can do
so again as long as the history holds steps. Every window follows: the
registers, the memory and port windows, the stack, the PC line in the
editor (the execution line) and the T-state count, where the step taken
back shows with a minus and comes off the total:
  T=-11 1234     the step taken back took 11 T-states; 1234 remain

On the built-in board the history holds the last steps the board ran,
whatever ran them: Step, Go slow, Go Fast, Real time. A step is an
instruction, one round of a repeating block instruction (LDIR, OTIR ...)
or the taking of an interrupt; for each the board keeps the registers
before it and every byte of memory, port latch and serial input it
changed, so the step is undone exactly. After a Go Fast the history holds
the run's last steps. History in Run modes says how many (10000 at
first; 10000 steps take under 1 MB); it starts afresh at every
Reset. A step that reached a device's port (the timer, the console) is
taken back on the board, but what the device did stays: a box says so.
Bytes you wrote with Ed Memory or Ed Port stay as you wrote them unless a
step taken back had written them itself.

On a board behind a serial device nothing but the registers can be had:
Step Back puts back the registers of the stop before the last run, and a
box says the board's memory and ports stay as they are.
""")

topic("NMI", "A non-maskable interrupt on the built-in board",
      "NMI", "Run menu", """
Pulls the NMI line of the built-in board's Z80. The CPU takes it after the
instruction in progress, whatever the interrupt flip-flops say: it pushes
the PC and goes on at 0066H with IFF1 clear; RETN there returns and puts
IFF1 back from IFF2.

While Real time runs, the program takes it at once and runs on. When the
program is stopped, NMI takes it with one Step: the cursor goes to the line
at 0066H and the Registers window's frame shows " NMI 0066 ". Right after
an EI the CPU takes no interrupt for one instruction, so that Step runs the
instruction and the next Step takes the NMI.

A board on a serial device (--comN) has its own NMI button: KAVRI cannot
reach its NMI line and says so.
""")

topic("Compile", "Compile menu; Compile (F9) assembles the whole program",
      "Compile", "F9   Compile menu", """
The Compile menu (Alt-C):
  Compile          F9   assemble the whole program
  Decompile Mem.        disassemble target memory into the source
  Decompile Disk        disassemble a binary file into the source
  Trasf Ogg             write the object code into the target now

Compile assembles the whole program in the "Compiling" window: a label pass
("Making Buf Lab") and two assembly passes ("Step:" 1 and 2), counting the
lines. Every line gets its address and object code, and the "*" marks of
the editor are cleared. Assembly ends at a line whose instruction is END.

At the first error of the second pass the error box shows its message (F1
there explains it) and the line becomes the current line. A key pressed
during Compile (F9) interrupts it; the program then counts as not compiled,
and the key does what it does after Compile. The Compile that Step, Go,
Real time, Save-List and Save-Intel do by themselves is not interrupted:
keys typed meanwhile wait and act afterwards, in order (F7 F7 steps twice).
A program of a single line is not compiled at all.

Afterwards breakpoints the new code makes wrong are removed and named in a
message (see Edit Brk-Ptr), and the code is written into the target before
the next run. Step,
Go, Real time, Save-List and Save-Intel compile by themselves when the
source has changed.

The source language
  label        up to 8 characters; the label gets the address of its line
               (on a "=" line, the value)
  instruction  the mnemonic, ONE blank, the operands separated by "," and
               without blanks:  LD A,(IX+5)   JR NZ,LOOP   OUT (10H),A
               All Z80 instructions are known, in Zilog's notation.
  comment      free text; on a DEFM line the text to store

Numbers        decimal 255; hexadecimal ending in H and beginning with a
               digit: 0FFH (FFH would be a label); binary ending in B:
               1010B
Expressions    numbers and labels joined by + and -: TABLE+2, ENDE-START.
               No parentheses (other than those of the operand itself, as
               in (HL) or (1234H)), no other operators, no characters in
               quotes, no blanks, no symbol for the current address. A
               leading minus is not allowed (write 0-5); avoid several -
               in a row (A-B-C), use an equate instead. Values have 16
               bits and wrap around.

Directives
  ORG expr     the code of the following lines starts at that address.
               Line 1 must hold an ORG: an instruction there is refused.
  END          ends the assembly; the lines after it are not assembled.
  DEFB expr    one byte (only the low byte of the value is kept)
  DEFW expr    one word, low byte first
               DEFB and DEFW take one value: use one line per value.
  DEFM         a text: DEFM in the instruction field and the text itself,
               without quotes, in the comment field; one byte a character
  EXTOGG name  when the program is written into the target, the object
               file name.A01 in the folder of the source file is loaded
               into the target as well
  label = expr gives the label that value (an equate); takes no space

Errors of Compile: "Ist. code", "1st operand", "2nd operand", "1st and 2nd
operand", "Num. range" and "Duplicate Label".
""")

topic("Decompile Mem.", "Disassemble target memory into the source",
      "Decompile Mem.", "Compile menu", """
Reads a range of the target's memory and turns it back into source lines.

The "Decompile" form asks for
  Start     the first address, four hex digits
  Length    the number of bytes, four hex digits
Up and Down choose the field, Enter edits it, F9 (Execute) starts, Esc
closes the form without doing anything. The values are kept for next time.

Watch out: the lines are written from the CURSOR LINE on. The cursor line
keeps its label and comment but gets the first instruction, the following
lines are replaced, and the program ends after the last line written, with
one empty line. Put the cursor on the empty last line of the program unless
you mean to replace lines, and save the program first if in doubt.

Each line gets its address, code and instruction, e.g. LD A,05H; a byte that
begins no instruction gives a DEFB line marked "?????". The targets of CALL,
JP and JR that are lines of the program get labels: their own, or new ones
named L1, L2 ... The lines carry no ORG: put one on line 1 before compiling.

At most 8000 bytes (1F40H) are decompiled at a time: a longer Length is cut
to the first 8000 bytes. If the line to the target fails during the read,
only the bytes that arrived become lines. A note says what was left out.
""")

topic("Decompile Disk", "Disassemble the bytes of a binary file into source",
      "Decompile Disk", "Compile menu", """
Reads bytes from a binary file and turns them into source lines, as
Decompile Mem. does with target memory.

  1. The Load dialog asks for the file (default extension .BIN); Esc
     cancels.
  2. The "Decompile" form asks for Start and Length (four hex digits each).
     F9 (Execute) starts, Esc closes the form.

The file is taken as an image of memory from address 0000H: the byte at
offset n of the file stands for address n. Start is therefore both the
position in the file and the address of the first line. If the file ends
before Start+Length, only the bytes present are used. If the file cannot be
opened, "Dos Error" is shown and the form stays open.

As with Decompile Mem., the lines are written from the cursor line on and
the program ends after them; the targets of CALL, JP and JR get labels (L1,
L2 ...); a Length over 8000 bytes (1F40H) is cut to the first 8000, and a
note says so.
""")

topic("Trasf Ogg", "Write the object code into the target memory now",
      "Trasf Ogg", "Compile menu", """
Writes the object code of the program into the target's memory at once (the
name means object transfer), even when KAVRI believes that the target holds
it already. The program is compiled first if it has changed.

The " Writing Obj to memory " window counts the lines. The code from one ORG
line to the next is sent as one block of at most 7999 bytes; a longer block
gives "Trabocco". EXTOGG lines load their object files at their place.

Use it when the target's memory may have changed behind KAVRI's back: your
program overwrote itself, you changed bytes with Ed Memory or loaded a file
with Load-Intel, or the board was switched off and on. Otherwise Step, Go
and Real time write the code by themselves after every change of the
source, every Compile and every Reset.
""")

topic("Options", "Run options, configuration, Initialize",
      "Options menu", "Alt-O", """
  Run modes    the "Option-Run" form: speed of Go slow, window refresh,
               Auto-Reset, Auto-Decompile
  Config.      the "Configuration" form: serial port, speed, time-out,
               monitor addresses, ports not to read, colours
  Save Cfg.    save both forms in a configuration file (.CFG)
  Load Cfg.    load a configuration file
  Initialize   set up the serial port, reset the target, open the debugger
               windows and enable every command
  Compare Board  run a board behind a device and the built-in board side by
               side, comparing them at every stop

At start KAVRI loads KAVRI.CFG from the current directory; without it the
built-in values are used (after a "Dos Error" message). Changes take effect
at once or at their next use, but they are kept only if you save them with
Save Cfg.

In both forms Up and Down (or Left and Right) choose a field, Enter edits it
(a check box flips between [X] and [ ]), Alt-N opens the converter on a hex
field, Esc closes the form. A number outside its limits is refused and the
field asks again.
""")

topic("Run modes", "Options for Go slow, refresh, Auto-Reset, Auto-Decompile",
      "Run modes", "Options menu", """
The "Option-Run" form (defaults in brackets):

  Speed           pause between two steps of Go slow, in milliseconds,
                  1 to 32767                                          [200]
  Refr.Memory     read the memory window again after every Step, Go Fast
                  and Capture                                         [off]
  Refr.Port       the same for the I/O port window                    [off]
  Auto-Reset      reset the target when Real time ends                [off]
  Auto-Decompile  when a run stops at an address that is no line of the
                  source, disassemble the instruction there into a new
                  line at the end of the source; when off, the next Step
                  starts at the cursor line again                     [off]
  History         steps of the built-in board that Step Back can take
                  back, 0 to 32767; 0 keeps none                     [10000]

Up and Down choose, Enter edits the number or flips the box, Esc closes.
The values take effect at once; Options/Save Cfg. keeps them for the next
session. With the refresh options off every step takes less time; the
window left alone then says "not current" on its frame until it is read
again (Vis Memory, Vis Port).
""")

topic("Config.", "Serial port, time-out, monitor addresses, colours",
      "Config.", "Options menu", """
The "Configuration" form (defaults in brackets):

  Com-Port   serial port of the target: 0 = COM1 ... 3 = COM4         [1]
  Baud.Rate  divisor of the line speed, speed = 115200 / value: 12 =  [12]
             9600 baud, 6 = 19200, 3 = 38400, 1 = 115200 (never 0)
  TimeOut    how long to wait for a reply, in polls, 1 to 32000     [1000]
  PBufReg    target address of the register block (hex)            [8105]
  SP         stack pointer after a reset and after Azzera (hex)     [9FF0]
  Lo Port    first I/O port that is never read (hex)                  [04]
  Hi Port    last I/O port that is never read (hex)                   [07]
  Addr Rtg   target address of the Real time start address (hex)   [8120]
  Ld Par     X: do not initialise at start; blank: reset the target  [X]
             and open the debugger windows when KAVRI starts
  Id Board   loaded into register I before a Go Fast without          [04]
             breakpoints (hex)
  Color      X: colours; blank: monochrome                            [X]
  Timer T    the built-in board's timer: its period in T-states,       [0]
             0 = off; it raises the maskable interrupt every period
  Int Bus    the byte the timer's interrupt puts on the data bus:     [FF]
             the opcode in IM 0 (FF = RST 38H), the low byte of the
             vector address in IM 2 (the high byte is register I)
  Con.Data   the built-in board's console: data port (hex)            [06]
  Con.Stat   the console's status port (hex); not 04 or 05, which     [07]
             are the board's serial channel, nor Con.Data

PBufReg and Addr Rtg must match the monitor of your board; your program must
leave these areas, the stack and 7D00H-7F92H (used for port access) free.
Com-Port, Baud.Rate, TimeOut, SP, Timer T, Int Bus, Con.Data and Con.Stat
take effect at the next Reset or Initialize, Lo Port and Hi Port at the
next read of the port window, Ld Par at the next start. A change of Color
redraws the screen and runs Initialize at once.

On Linux the target is the built-in simulated Z80 board. To work with a real
board, attach its serial devices to port numbers when you start KAVRI:
    kavri --com1 /dev/ttyUSB0 --com2 /dev/ttyUSB1
--com1 ... --com4 stand for COM1 ... COM4 (Com-Port 0 ... 3). Run, step and
the register block go through the port Com-Port names (COM2 at first);
memory, ports, the stack and the object code always go through COM1. The
lines run with 8 data bits, no parity and 2 stop bits.
""")

topic("Save Cfg.", "Save the run options and configuration to a file",
      "Save Cfg.", "Options menu", """
Saves the settings of both forms, Option-Run and Configuration, in a
configuration file (default extension .CFG). The Save dialog offers the
current configuration file name, at first KAVRI.CFG.

KAVRI loads KAVRI.CFG from the current directory when it starts, so saving
under that name makes your settings the starting values of every session
begun there. Files of other names can be loaded with Load Cfg.

If the file cannot be created, "Dos Error" is shown and nothing is written.
Nothing is ever saved by itself.
""")

topic("Load Cfg.", "Load run options and configuration from a file",
      "Load Cfg.", "Options menu", """
Loads the settings of both forms from a configuration file written by Save
Cfg. (default extension .CFG). Choose the file in the Load dialog; Esc
cancels. A name that matches no file, or a file that cannot be read, gives
"Dos Error", and the settings stay as they were.

The loaded values take effect like typed ones, with two exceptions:
  - Com-Port, Baud.Rate, TimeOut and SP are used from the next Reset or
    Initialize on; run Options/Initialize to apply them at once.
  - Color takes effect at the next start of KAVRI, or when you change it in
    the Configuration form.
""")

topic("Initialize", "Set up the serial port, reset the target, open windows",
      "Initialize", "Options menu", """
Connects KAVRI to the target board:
  1. sets up the serial port given by Com-Port with the speed Baud.Rate
     (Options/Config.);
  2. resets the target: the " Reset " window shows "Press Reset button of
     emulator" until the monitor answers, then "Reset OK"; Esc gives up;
  3. opens the debugger windows: Registers, Memory, I/O Ports and Stack;
  4. enables every command. Until the first Initialize the commands that
     need the target (Step, Go, Real time, Trasf Ogg, Decompile, the Watch
     windows ...) are dimmed and do nothing.

The commands are enabled even when the reset was given up with Esc. When the
Ld Par option of Options/Config. is off, KAVRI initialises by itself at
start. Run Initialize again after changing Com-Port or Baud.Rate.

On Linux the target is the built-in simulated Z80 board unless KAVRI was
started with a real serial device attached to a port, for example
    kavri --com1 /dev/ttyS0       (COM1, that is Com-Port 0)
A board that does not answer keeps the Reset window waiting: check power,
cable and port, press the board's reset button, or press Esc.
""")

topic("Compare Board", "Run the board and the built-in board side by side",
      "Compare Board", "Options menu", """
Compares a board behind a serial device with the built-in board, stop by
stop. While it is on, everything KAVRI sends to the board goes to the
built-in board too: the object, the registers, every Step, Go and
breakpoint. At every stop the registers (all but R, which a real board's
monitor changes), the 40 bytes of the Memory window and the ports of the
I/O Ports window are read from both, and the first difference is shown:
  Compare Board: memory 9000H is 08H on the board, 00H on the built-in
  one; last instruction 8005H LD (HL),A
the last instruction being the last one the built-in board ran (from its
history, see Step Back). A faulty board, a timing-dependent bug or a device
the program relies on shows up this way.

Choose Compare Board again to turn it off; a box says which. It needs a
board behind a device (kavri --com1 ... --com2 ...); with the built-in
board alone a box says so. Turned on, it writes the object to both boards
at the next run; a Reset then starts both alike. The built-in board runs as
fast as it can meanwhile, so that it reaches each stop first; one that has
not reached the board's stop within 2 seconds is stopped, and a box says
so. Place the Memory and I/O Ports windows
(Vis Memory, Vis Port) on what the program changes. A Go that Esc stops is
not compared: Esc finds each board at its own place in the program, and a
box says so. Stop at a breakpoint to compare.

To try it, run a board with a planted fault in another terminal:
    kavri board --stuck-bit=9000:3:1
(bit 3 of the byte at 9000H stays 1 whenever the program writes it) and
start KAVRI on its two pseudo-terminals as its last line says: --com1 the
memory-access one, --com2 the run-control one.
""")

topic("Watch", "Windows on memory, I/O ports, registers and stack",
      "Watch menu", "Alt-W", """
  Ed Memory     F4        move through target memory and change bytes
  Ed Port       F5        read and write the target's I/O ports
  Ed Registers  F6        change the registers and flags for the next run
  Vis Stack     Ctrl-F6   scroll through the stack
  Vis Memory    Alt-F4    read the memory window again from the target
  Vis Port      Alt-F5    read the I/O port window again from the target
  Watchpoints             stop a run when memory or a port is touched
  Console                 what the program printed on the built-in board

The windows are opened by Options/Initialize and stay on the screen. The Ed
commands and Vis Stack make one of them the active window (double frame)
until you press Esc; its keys are shown on the status line, and F1 explains
them. Memory and ports are read from the target only when their window is
refreshed: by these commands, and after every run when Refr.Memory or
Refr.Port is set (Options/Run modes).
""")

topic("Ed Memory", "Show and change target memory (F4)",
      "Ed Memory", "F4   Watch menu", """
Makes the Memory window active: 40 bytes of target memory in five rows of
eight, with the address, the bytes in hex and the same bytes as characters.

  arrow keys  move over addresses and bytes; past the first or the last row
              the window scrolls by eight bytes
  Enter       on an address: type an address (hex); the window then shows
              memory from there, the row keeping its place
              on a byte: type the new value (two hex digits) and Enter; it
              is written into the target at once. Enter without typing
              reads the byte again from the target
  Alt-N       the converter; on an address it moves the window, on a byte
              it changes only the value shown (nothing is written)
  Alt-F4      read the 40 bytes again
  F1          this help
  Esc         back to the editor

The window keeps its address between uses. A byte changed inside your
program's code stays so in the target until the code is written again
(after a change of the source, a Compile, a Reset or Trasf Ogg).
""")

topic("Ed Port", "Read and write the target's I/O ports (F5)",
      "Ed Port", "F5   Watch menu", """
Makes the I/O Ports window active. It shows the values of 40 I/O ports in
five rows of eight, each row beginning with the number of its first port.

  arrow keys  move over port numbers and values; past the first or the last
              row the window scrolls by eight ports (after FF comes 00)
  Enter       on a port number: type the port to show there (hex)
              on a value: type a value (two hex digits) and Enter to write
              it to the port; Enter without typing reads the port again
  Alt-N       the converter (on a value it changes only what is shown)
  Alt-F5      read the ports again
  F1          this help
  Esc         back to the editor

The ports from Lo Port to Hi Port (Options/Config., default 04 to 07) are
never read, because reading some devices changes their state: they show XX
and cannot be edited. The PC cannot reach the ports itself; the monitor of
the board does every port access, through an exchange area in target memory
(7D00H to 7F92H) that your program must leave free.
""")

topic("Ed Registers", "Change the Z80 registers and flags (F6)",
      "Ed Registers", "F6   Watch menu", """
Makes the Registers window active. It shows AF BC DE HL, the second set AF'
BC' DE' HL', IX IY I R SP PC, and the flags as 1 or 0: Carry, Zero, Sign,
Par/Ow (parity/overflow), HalfC (half carry) and Subctr (subtract).

  arrow keys  choose a field; Up and Down go to the row above or below
  Enter       edit the register (hex digits), or flip the flag
  Alt-N       the converter on the register
  Alt-F6      Azzera (clear): every register 0000, SP the SP value of
              Options/Config., all flags 0
  F1          this help
  Esc         back to the editor

The values go to the target at the start of the next run and are read
back at its end (Real time does not use them); a value the run changed is
drawn in the changed colour until the next stop. The row under SP and PC
counts T-states; Ctrl-F3 starts the total from 0 (see Zero T-states). F is
always made from the six flag boxes: a value typed into the low byte of AF
is replaced. PC is set to the address of the start line at every run, and I
to Id Board before a Go Fast without breakpoints, so typing them does not
change where the program starts. The stack window follows SP.
""")

topic("Vis Stack", "Scroll through the stack bytes (Ctrl-F6)",
      "Vis Stack", "Ctrl-F6   Watch menu", """
Makes the Stack window active. It shows eight bytes of target memory, one a
row with its address, at first from SP-4 to SP+3; the row at the stack
pointer SP is highlighted.

  Up      one byte lower in memory
  Down    one byte higher
  F1      this help
  Esc     back to the editor

The window is drawn again from SP-4 after every run and Capture and while
you edit the registers; a byte that changed since the window last showed
it is drawn in the changed colour. A word on the stack is stored low byte
first, at the lower address; PUSH and CALL move SP down.
""")

topic("Vis Memory", "Read the memory window again (Alt-F4)",
      "Vis Memory", "Alt-F4   Watch menu", """
Reads the 40 bytes of the Memory window again from the target and shows
them. The window keeps its address; choose the address with Ed Memory (F4).

Alt-F4 works during Real time as well, to watch memory while the program
runs, and inside Ed Memory.

To have the window read again after every Step, Go Fast and Capture, set
Refr.Memory in Options/Run modes.
""")

topic("Vis Port", "Read the I/O port window again (Alt-F5)",
      "Vis Port", "Alt-F5   Watch menu", """
Reads the 40 ports of the I/O Ports window again from the target and shows
them; the ports from Lo Port to Hi Port (Options/Config.) are skipped and
show XX. Choose the first port with Ed Port (F5).

Alt-F5 works during Real time as well, and inside Ed Port.

To have the window read again after every Step, Go Fast and Capture, set
Refr.Port in Options/Run modes.
""")

topic("Watchpoints", "Stop a run when memory or a port is touched",
      "Watchpoints", "Watch menu", """
Opens the "Watchpoints" window: up to 8 ranges, one a row, each watched for
some kinds of access by the program:
  R   a read of memory in the range (code fetched from it included)
  W   a write to memory in the range
  I   an IN from a port in the range (ports 00 to FF)
  O   an OUT to a port in the range
Type a row as the first address, an optional last one after "-", and the
kinds: "9000 W", "9000-900F RW", "80-81 IO". An address may be a name, as
typed: a label of the program or one Load Symbols gave ("_result W"); hex
digits are read as an address first. Enter edits the row, Del removes it,
Esc closes the window. A row with a mistake is refused with its place
("Watchpoint: ... at column 6") and comes back to be put right.

Go Fast, Go slow, Real time, Step Over, Step Out and Run to Cursor stop
right after the instruction that touched a watched range. The editor shows
the next instruction as the PC line, as after a breakpoint, and a message
names the watchpoint, the address, the old and new byte and the PC of the
instruction, for instance
  Watchpoint 1: 9000 written 00->05 by the instruction at PC 8005
A single Step shows no message: it stops after every instruction anyway.
LDIR and the other repeating instructions stop after the round that
touched the range, with the PC still on the instruction.

Watchpoints need the built-in board, which sees every access of its CPU.
The monitor of an external board cannot watch memory or ports, so with one
KAVRI refuses them ("External board: ..."), and a run with watchpoints set
earlier says that they are not watched. The list is kept for the session
only.
""")

topic("Console", "What the program printed on the built-in board's console",
      "Console", "Watch menu", """
The built-in board has a console: a program prints a character by writing
it to the console's data port and reads a typed one from the same port.
The status port reads bit 0 set while a typed character waits and bit 2
set when a character may be written (always), as on the board's serial
channel at 04H/05H. The ports are Con.Data [06] and Con.Stat [07] of
Options/Config.; inside Lo Port to Hi Port, so the I/O Ports window does
not read them and takes no character away from the program.

    WAIT: IN   A,(07H)          ; a key typed?
          AND  01H
          JR   Z,WAIT
          IN   A,(06H)          ; the key
          OUT  (06H),A          ; printed back

Console opens the " Console " window over the editor with the last lines
the program printed (CR goes to the start of the line, LF to the next,
Backspace back one column, other control characters show as "."). Keys
typed in the window go to the program: at once while Real time runs (the
window then follows the output as it comes), else they wait until the
program reads them. Esc closes the window. In Real time itself every key
that is not a command (Enter captures, Esc ends) is typed to the program
too. The last 500 lines are kept; the frame says how many older ones were
dropped.

kavri board offers the same console on a third pseudo-terminal.
""")

topic("Reset", "Reset the target board and its monitor",
      "Reset", "Alt-S", """
Resets the target. KAVRI sets up the serial port (Com-Port, Baud.Rate and
TimeOut of Options/Config.), puts the SP value into the register block, and
calls the monitor until it answers.

The " Reset " window shows "Press Reset button of emulator" while the board
is silent: press the reset button of the board, or check power, cable and
port. It shows "Reset OK" when the monitor answers. Esc gives up; other keys
are ignored.

After a reset the code is written into the target again before the next
run. The source, the execution line and the breakpoints are not changed:
use Prog Reset (Ctrl-F2) to start the program again from the cursor line.

Reset does not enable the commands that need the target; use
Options/Initialize the first time.
""")

topic("Convers", "Number converter: hexadecimal, binary, decimal",
      "Convers", "Alt-N", """
The "Conversioni" window shows one value at the same time in three forms:

  Esadecimale   hexadecimal, 4 digits (2 for a byte)
  Binario       binary, 16 digits (8 for a byte)
  Decimale      decimal, without sign

  Up, Down   choose a row (its name is highlighted)
  Enter      edit the value of the row (the first character typed replaces
             it); Enter accepts, Esc keeps the old value
  Esc        close the window (F1 shows this help)

The other rows follow each change at once. The Decimale row also takes a
sign and a "$" for hex: -1 gives FFFF, $1F gives 31, -$10 gives FFF0. Only
the low 16 bits are kept, and text that is not a number gives 0.

From the menu bar it works on a value of its own, as a calculator. With
Alt-N on a register, a hex field of a form, or in the memory and port
windows it works on that value and leaves the result there (in the memory
and port windows on the screen only: nothing is written to the target).
""")

# --------------------------------------------------------------------------

topic("Edit", "The source editor: fields, keys and blocks",
      "Edit", "the source editor", """
Every line of the editor has fixed columns:

""" + editor_row(" No.", "addr:code", "label", "instruction", "comment") + """
""" + editor_row("   3", "9002:3E05", "START", "LD A,5", "load the counter") + """

Line number, address and object code are written by the assembler; you type
into three fields:
  label        up to 8 characters, turned into capitals
  instruction  up to 15 characters, turned into capitals: the mnemonic, one
               blank, the operands without blanks (LD A,(HL), not LD A, (HL))
  comment      up to 70 characters, as typed, without ";". On a DEFM line
               it holds the text to store.

Every changed line is assembled as soon as you leave the field and shows
its address and code. A "*" in place of ":" after the address marks a line
that cannot be assembled; F9 (Compile) shows the message. Colours: white on
cyan the line at the PC (the execution line), white on red a breakpoint,
dark on light the marked block.

Moving
  Left, Right        inside the field; at its edge on to the previous or
                     next field (label, instruction, comment)
  Home, End          beginning or end of the field
  Up, Down           previous or next line, same field
  PgUp, PgDn         one page up or down
  Ctrl-PgUp          first line;   Ctrl-PgDn  last line
  Enter              next line; on the last line it adds a new empty line
Typing
  characters         overwrite (underline cursor) or, after Ins, are
                     inserted (tall cursor); Ins switches between the two
  Backspace          deletes the character left of the cursor
  Ctrl-N             inserts an empty line at the cursor; the current line
                     moves down
  Ctrl-Y             deletes the current line (the last line cannot be
                     deleted)
Blocks: Ctrl-K, then a letter
  Ctrl-K B           the current line becomes the first line of the block
  Ctrl-K K           the current line becomes the last line of the block
  Ctrl-K H           hide the block
  Ctrl-K C           copy the block before the current line; the copy
                     becomes the block
  Ctrl-K V           move the block: up to before the current line, or
                     down to after it
  Ctrl-K G           go to the line a label stands on (Load Symbols)
  Ctrl-K W           write the block to a source file (.MSA)
  Ctrl-K R           read a source file in before the current line; the
                     lines read become the block
Other keys
  Ctrl-F5            zoom: the editor takes the whole screen; again: back
  F1                 this help
  F2, F3, F7, F9     Save-Mnem, Load-Mnem, Step, Compile
  F10, Alt+letter    the menus

Keys the terminal or desktop keeps
  Many terminals and desktops take F10, Alt-F keys, Ctrl-F keys, Alt+letter
  or Ctrl-PgUp/PgDn for themselves. Press Ctrl-\\ and then:
  1 ... 9, 0         F1 ... F10
  c, then 1 ... 9, 0 Ctrl-F1 ... Ctrl-F10   (Ctrl-\\ c 7 is Go Fast)
  a, then 1 ... 9, 0 Alt-F1 ... Alt-F10     (Ctrl-\\ a 4 is Vis Memory)
  s, then 1 ... 9, 0 Shift-F1 ... Shift-F10
  c, a or s, then an F key   that F key with Ctrl, Alt or Shift
  a, then a letter   Alt+letter   (Ctrl-\\ a f opens File, Ctrl-\\ a x Quit)
  PgUp, PgDn, Home, End, an arrow   its Ctrl form (Ctrl-\\ PgUp: first line)
  Ctrl-\\ again       Ctrl-\\ itself
  Any other key, Esc included, cancels the chord. Alt+key can also be typed
  as Esc followed at once by the key.

Good to know
  - Line 1 cannot hold an instruction: begin with ORG and the address of
    the code.
  - The program has at most 3000 lines.
  - Inserting and deleting lines alone (Ctrl-N, Ctrl-Y) do not count as a
    change for the question "Save editor file? (Y/N)"; save with F2.
""")

# --------------------------------------------------------------------------
# Messages of the error box (Esc closes it, Enter retries where offered).
# --------------------------------------------------------------------------

topic("Database codici mnemonici non trovato",
      "The instruction database mnemcom.z80 was not found",
      '"Database codici mnemonici non trovato"', "message", """
The instruction database, the file mnemcom.z80, could not be opened when
KAVRI started. The assembler and the disassembler take the whole Z80
instruction set from this file, so KAVRI cannot work without it: the
program ends when you close this message.

What to do
  - Make sure that mnemcom.z80 is there: in the directory from which you
    start KAVRI, or in the program's data directory, where it is installed
    together with KAVRI.HLP.
  - Check that you may read the file.
  - If it has been lost or damaged, install KAVRI again.
""")

topic("Dos Error in Help file", "The help file KAVRI.HLP cannot be opened",
      '"Dos Error in Help file"', "message", """
The help file KAVRI.HLP could not be opened. The message appears when KAVRI
starts (the program then works without help and the hint line stays empty)
and again each time help is asked for with F1.

What to do: put KAVRI.HLP into the directory from which you start KAVRI or
into the program's data directory, and check that you may read it. Then
start KAVRI again.
""")

topic("Dos Error", "A file could not be opened, created or read",
      '"Dos Error"', "message", """
A file could not be opened, created or read. Where the message comes from:

  at start          KAVRI.CFG is not in the current directory; the built-in
                    settings are used. Normal at the first start: save your
                    settings with Options/Save Cfg. and it goes away.
  Load-Mnem         the source file cannot be read
  Save-Mnem, Save-List, Save-Label, Save-Intel, Save Cfg., Ctrl-K W
                    the file cannot be created: the directory does not
                    exist or is write-protected, the disk is full, or the
                    name is not allowed
  Load-Intel, EXTOGG
                    the object file (.A01) is missing or cannot be read;
                    for EXTOGG it must be in the folder of the source file
  Decompile Disk    the binary file cannot be read
  Load Cfg., Ctrl-K R
                    the file is missing or cannot be read

Check the name, the directory and your permissions, then try again. Esc
closes the message; where the status line offers Retry, Enter tries again.
""")

topic("Lines cut or left out", "A file held more than the program can keep",
      '"Text cut in line ...", "Only the first 3000 lines were loaded"', "message", """
The file was read, but not all of it fits the program's source lines:

  Text cut in line N        a line of the file is longer than its field:
  Text cut in N lines, ...  a label over 8 characters, an instruction over
                            15, a message or comment over 255, or a line
                            longer than KAVRI ever writes. What did not fit
                            is lost; a line whose label or instruction was
                            cut never assembles (Compile marks it).
  Only the first 3000 lines were loaded
                            the program holds at most 3000 lines; the rest
                            of the file was not read.
  N lines inserted, the rest left out
                            a block read (Ctrl-K R) stopped at 3000 lines
                            or when memory ran out.

The file on disk is unchanged. Save under another name if you want to keep
the file as it is, and split long files into parts.
""")

topic("Not a hex number", "A hex field takes only the digits 0-9 and A-F",
      '"... is not a hex number", "No hex digits typed"', "message", """
What was typed into a hex field is not a hexadecimal number: it holds a
character other than 0 to 9 and A to F (a blank between the digits counts
as such), or no digit at all. Blanks before and after the digits are fine.

Nothing was taken: the field, the byte or port of the Memory and I/O Ports
windows, the register or the breakpoint keeps the value it had, and nothing
was written to the target. Close the message with Esc and type the value
again.

The hex fields are those of Ed Memory and Ed Port (a value or the address
at the start of a row), the registers, Edit Brk-Ptr, the Decompile and
Options forms and the first row of the converter.
""")

topic("Serial devices", "A serial device named with --com1 ... --com4",
      '"COMn: cannot open ...", "... is busy ..."', "message", """
A serial device named on the command line (kavri --com2 /dev/ttyUSB0) could
not be opened. Its port number then reaches nothing (the links say "Failure
in RS232 interface") until the device can be opened.

  cannot open ...: No such file or directory
        the device is not there: plug in the adapter, check the name
  ... is busy: another program has it open
        KAVRI holds its devices for itself, and so do other programs:
        close the other program (or the other KAVRI) that uses it
  cannot open ...: Permission denied; the group G may open it ...
        add your user to the group G that owns the device (for USB
        adapters usually dialout: sudo usermod -aG dialout USER), then
        log out and in again
  ... is already the device of COMn
        one device serves one port number; use Com-Port 0 to let both
        links share COM1

The device is looked for again by its name at every Initialize and Reset
(Alt-S): one that was missing at start, or that went away and came back
(a USB adapter when the board is power-cycled), is opened then, without a
restart. A device that works is left as it is.
""")

topic("No listing: line 1 has no instruction", "Save-List needs an instruction on line 1",
      '"No listing: line 1 has no instruction"', "message", """
Save-List writes a listing only of a program whose first line holds an
instruction (usually its ORG). Line 1 is empty or holds only a label or a
comment, so no listing was written.

Put the program's ORG (or its first instruction) on line 1 and choose
Save-List again.
""")

topic(" Out of Memory ", "No memory left for another source line",
      '" Out of Memory "', "message", """
KAVRI has no memory left for another source line. The operation stops at
that line: the lines made so far stay, and the program stays consistent.

It can appear when you add lines (Enter on the last line, Ctrl-N), copy a
block (Ctrl-K C), load or read in a source file, or decompile. The limit of
3000 lines is another matter: lines beyond it are refused without a
message.

What to do: save the program (F2). Then make room: delete lines, blocks and
long comments you no longer need, split a large program into parts (an
EXTOGG line can load the object of another part), or start KAVRI again.
""")

topic("TimeOut", "The target board did not answer in time",
      '"TimeOut"', "message", """
KAVRI sent a request to the target board over the serial line and no answer
came back in time.

Likely causes
  - the board is switched off, not connected, or connected to another port
    than Com-Port (Options/Config.);
  - the line speed does not match the board (Baud.Rate);
  - the monitor is not running: press the reset button of the board and
    choose Reset on the menu bar;
  - your program has run away or overwritten the monitor or its memory, so
    the monitor cannot answer any more;
  - TimeOut (Options/Config.) is too small for a slow board.

Esc closes the message and abandons the exchange. Then check the board and
use Reset or Options/Initialize. On Linux a real board answers only if KAVRI
was started with kavri --comN DEVICE for the port used; otherwise the
built-in simulated board is the target.
""")

topic("Failure in RS232 interface", "The serial line to the target is not ready",
      '"Failure in RS232 interface"', "message", """
The serial port does not see the target board: the board does not signal
that it is ready (the DSR line of the RS-232 interface is off).

Likely causes
  - the cable is not plugged in, or the board is switched off;
  - Com-Port in Options/Config. names another port than the one the board
    is connected to (0 = COM1 ... 3 = COM4);
  - the cable does not carry DSR (some three-wire cables do not);
  - on Linux: the device attached with kavri --comN DEVICE cannot be used,
    for example because you lack permission for it (often the dialout
    group), or it is a different port; e.g. kavri --com2 /dev/ttyUSB0
    goes with Com-Port 1.

Enter (Retry, where the status line offers it) checks the line again after
you have fixed the connection; Esc gives up the exchange. The message can
also appear when you quit, because KAVRI says goodbye to the monitor; Esc
then ends the program.
""")

topic("Ist. code", "Unknown instruction code (mnemonic)",
      '"Ist. code"', "assembler message", """
The assembler does not know the mnemonic of the line: the word before the
first blank of the instruction field is neither a Z80 instruction nor a
directive.

Likely causes
  - a typing error, or a name from another processor: JMP for JP, MOV for
    LD;
  - a directive of another assembler: write DEFB for DB, DEFW for DW, DEFM
    for a text, "=" for EQU (label in the label field, = and the value in
    the instruction field);
  - a label typed into the instruction field: labels belong in the label
    field, left of the instruction;
  - something other than one blank between mnemonic and operands, as in
    LD,A or LD(HL),A.

The line becomes the current line. Correct the mnemonic and compile again
(F9).
""")

topic("1st operand", "The first operand does not fit the instruction",
      '"1st operand"', "assembler message", """
The mnemonic is known, but none of its forms accepts the first operand (or
the only operand) as it is written.

Likely causes
  - a register or condition the instruction does not take: PUSH SP (PUSH
    takes AF, BC, DE, HL, IX and IY);
  - an undefined or misspelt label: JP LOPP when the label is LOOP;
  - a number not written by the rules: hexadecimal needs a leading digit
    and H (0FFH, not FFH, $FF or 0xFF); binary ends in B;
  - a blank inside the operands, or parentheses where they do not belong;
  - a missing operand: LD alone, JR without a target.

The rules: numbers are decimal, hex with H, binary with B; expressions join
numbers and labels with + and - only, without parentheses or blanks. The
line becomes the current line; correct it and compile again (F9).
""")

topic("2nd operand", "The second operand does not fit the instruction",
      '"2nd operand"', "assembler message", """
The first operand is accepted, but no form of the instruction with that
first operand accepts the second one.

Likely causes
  - a blank after the comma: LD A, 5 must be written LD A,5;
  - a combination the Z80 does not have: LD B,(DE) (only A is loaded from
    (BC) or (DE)), ADD HL,IX;
  - an undefined or misspelt label: LD HL,TABEL;
  - a number not written by the rules (0FFH, not FFH);
  - a second operand where there is none: INC A,1.

The line becomes the current line; correct it and compile again (F9).
""")

topic("1st and 2nd operand", "Neither operand fits the instruction",
      '"1st and 2nd operand"', "assembler message", """
The mnemonic is known, but neither the first nor the second operand fits
any of its forms.

Likely causes
  - operands in the wrong order: the destination comes first, as in
    OUT (10H),A, not OUT A,(10H); LD A,B loads B into A;
  - misspelt register names or labels in both operands (LD Q,Z).

Check both operands against the Z80 instruction set; numbers and labels
follow the rules given under "1st operand". The line becomes the current
line; correct it and compile again (F9).
""")

topic("Num. range", "A value is out of range, or an instruction on line 1",
      '"Num. range"', "assembler message", """
A value does not fit where it stands, or the line cannot have an address.

Likely causes
  - an instruction on line 1. Line 1 has no address of its own: begin the
    program with ORG and the address of the code on line 1, and move the
    instruction to the next line. (An instruction typed on line 1 is also
    marked with "*".)
  - a byte value above 255 (0FFH): LD A,300, OUT (256),A, or an index
    displacement such as (IX+300);
  - a relative jump too far: JR and DJNZ reach only from 128 bytes before
    to 127 bytes after the end of the instruction. Use JP instead.
  - a directive whose value cannot be worked out: ORG, DEFB, DEFW or "="
    with an undefined label, a wrongly written number, a blank, no value at
    all, or a list (DEFB 1,2: write one DEFB per value).

The line becomes the current line; correct it and compile again (F9).
""")

topic("Duplicate Label", "A label is defined twice, or too many labels",
      '"Duplicate Label"', "assembler message", """
Compile found a label that an earlier line defines already. The line with
the second definition becomes the current line.

Likely causes
  - the same name in the label field of two lines, often after copying a
    block (Ctrl-K C) or reading a file in (Ctrl-K R);
  - a label of your own with a name such as L1 or L2, which Decompile gives
    to the targets of jumps and calls;
  - more than 400 labels in the program: the table is full, and the box
    says "(the label table holds 400 labels)";
  - no memory left for one more.

What to do: rename one of the two labels and the references to it, or
remove it, then compile again (F9).
""")

topic("a label ends in ':'", "A label stored with its colon",
      '"a label ends in \':\'"', "assembler warning", """
Compile found a label whose last character is ":". KAVRI writes labels
without a colon: LOOP in the label field, not LOOP:. A label typed or loaded
as LOOP: is kept as it is, so JP LOOP finds no label of that name and
reports "1st operand" there, not here. The box names the line.

What to do: remove the ":" from the label field and compile again (F9). The
warning does not stop the compile; kavri asm prints it for every such line.
""")

topic("a message holds a doubled apostrophe", "DEFM 'it''s' gives both apostrophes",
      '"a message holds a doubled apostrophe"', "assembler warning", """
A DEFM message holds two apostrophes in a row. KAVRI writes every character
of the message as it stands, so DEFM 'it''s' gives the five bytes it''s,
where other assemblers give the four of it's. The box names the line.

What to do: write one apostrophe (DEFM 'it's' gives it's), unless both are
meant. The warning does not stop the compile.
""")

topic("Trabocco", "Overflow: a block of code longer than 7999 bytes",
      '"Trabocco"', "message", """
"Trabocco" means overflow. When the program is written into the target, the
code from line 1 or from an ORG line up to the next ORG line is gathered in
a buffer of 7999 bytes and sent as one block. This block is longer: the
bytes that do not fit are left out and are not written into the target.
The message comes once for every byte left out (once for a whole DEFM
text), so press Esc until it stops.

What to do: split the block. Insert an ORG line inside it, before the code
grows past 7999 bytes, with the address that the following line has now
(shown in its address column): the code stays where it is, but is sent as
two blocks. Save-Intel is not affected.
""")

topic("<ESC> abandon, <R> retry", "A directory could not be searched",
      '"<ESC> abandon, <R> retry"', "message", """
The " Dos Error " window of the file dialogs asks this when the directory or
drive of the name you typed cannot be searched: the directory does not
exist, a drive or medium is missing, or you may not read it.

  Esc         abandon the search; the dialog asks for the name again
  other key   search again (for example after inserting the medium)

Check the path you typed. A name without a directory is looked up in the
current directory.
""")


# --------------------------------------------------------------------------

HEADER = [
    "KAVRI help file. Each topic: a header line with the topic name, a title",
    "line for the hint line, the page lines, and an end line. The first 50",
    "topics feed the hint line of the menus: keep the menu topics first.",
    "",
]

# The menu bar's titles and items in the order of the command table (shell/commands.cpp); the ui
# tests check the file's first topics against the table, so a new item is named there first.
MENU_TOPICS = [
    ABOUT, "File", "Load-Mnem", "Save-Mnem", "Load-Intel", "Save-Intel",
    "Save-Label", "Save-List", "Quit", "Import-Asm", "Load Symbols",
    "Run", "Prog Reset", "Step", "Go slow", "Go Fast", "Real time",
    "Toggle Brk-Ptr", "Edit Brk-Ptr", "Step Over", "Step Out", "Run to Cursor",
    "Zero T-states", "Step Back", "NMI",
    "Compile", "Decompile Mem.", "Decompile Disk", "Trasf Ogg",
    "Options", "Run modes", "Config.", "Save Cfg.", "Load Cfg.", "Initialize",
    "Compare Board",
    "Watch", "Ed Memory", "Ed Port", "Ed Registers", "Vis Stack",
    "Vis Memory", "Vis Port", "Watchpoints", "Console",
    "Reset", "Convers",
]
# The editor's page follows them. No menu item shows its title on the hint line (F1 reads the
# whole file), so the hint index need not hold it.
EDITOR_TOPICS = ["Edit"]

MESSAGE_TOPICS = [
    "Database codici mnemonici non trovato", "Dos Error in Help file",
    "Dos Error", " Out of Memory ", "TimeOut", "Failure in RS232 interface",
    "Ist. code", "1st operand", "2nd operand", "1st and 2nd operand",
    "Num. range", "Duplicate Label", "a label ends in ':'",
    "a message holds a doubled apostrophe", "Trabocco",
]


def check(lines):
    problems = []
    names = [name for name, _, _ in TOPICS]
    for required in MENU_TOPICS + EDITOR_TOPICS + MESSAGE_TOPICS:
        if names.count(required) != 1:
            problems.append("topic %r appears %d times" % (required, names.count(required)))
    leading = MENU_TOPICS + EDITOR_TOPICS
    if names[:len(leading)] != leading:
        problems.append("the menu topics are not first, in menu order, then the editor's")
    # Every menu title and item shows its topic's title on the hint line.
    if len(MENU_TOPICS) > INDEXED:
        problems.append("%d menu topics: the hint line indexes only the first %d"
                        % (len(MENU_TOPICS), INDEXED))
    for name, title, page in TOPICS:
        if len(title) >= 60:
            problems.append("title of %r is %d characters" % (name, len(title)))
        if len(page) > PAGE_MAX:
            problems.append("page of %r has %d lines" % (name, len(page)))
        for text in page:
            if len(text) > WIDTH:
                problems.append("%r: line of %d characters: %s" % (name, len(text), text))
            if "#:" in text or text == "#." or text != text.rstrip():
                problems.append("%r: bad line %r" % (name, text))
        if "#:" in title or len("#:" + name) > 80:
            problems.append("%r: bad header or title" % name)
    for text in HEADER:
        if "#:" in text:
            problems.append("file header mentions a topic start")
    return problems


def build():
    lines = list(HEADER)
    for name, title, page in TOPICS:
        lines.append("#:" + name)
        lines.append(title)
        lines.extend(page)
        lines.append("#.")
    return lines


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "KAVRI.HLP")
    problems = check(build())
    if problems:
        for p in problems:
            print(p, file=sys.stderr)
        return 1
    data = ("\r\n".join(build()) + "\r\n").encode("cp437")
    with open(out, "wb") as f:
        f.write(data)
    print("%s: %d topics, %d bytes" % (out, len(TOPICS), len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
