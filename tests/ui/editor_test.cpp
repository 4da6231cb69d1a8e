/*
 * Drives the source editor with scripted keys and checks the outcome in the line table, on the
 * text screen and in files written and read back. A test typically starts the application, fills
 * in a program, queues keys and runs the main loop until the script is used up; then it inspects
 * the state at that point. The line table is shared: tests also change it directly, past the
 * editor, to set up marks, blocks or comments, and must reposition or redraw where the page
 * matters. start() has to come before the program is filled in. Cases whose script ends with a
 * message box open begin with a fresh start().
 */
#include "editor/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/source_file.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

using KeyList = std::vector<KeyCode>;

// The parentheses pick vector's count-and-value constructor, so repeat(key::kDown, 3) is three
// Downs; the cast matches its unsigned count, so n must not be negative.
KeyList repeat(KeyCode k, int n) {
  return KeyList(static_cast<std::size_t>(n), k);
}
// Takes the left list by value, extends that copy and returns it, so chains such as repeat(...) +
// repeat(...) + KeyList{...} keep the keys in reading order. A bare brace list cannot be an
// operand of +, which is why single keys are wrapped in KeyList{...}.
KeyList operator+(KeyList a, const KeyList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// A block command is two separate keys, Ctrl-K and then a plain character, so it can be joined
// with other lists by operator+.
KeyList ctrlK(char c) {
  return {key::ctrl('k'), key::forChar(c)};
}

// Keys go in through the fixture's script; results are read either from app->lines() or from the
// screen cells. The helpers below translate between page rows and screen positions, so a change to
// the window's place or size has to be made here as well.
class EditorTest : public testing::AppFixture {
 protected:
  // A program of n lines labelled L1 ... Ln, unmodified, the cursor on line 1 of the page.
  void numbered(int n) {
    // Each label carries the line's original number, so after a delete, move or copy order() tells
    // where every line went.
    std::vector<std::string> text;
    for (int i = 1; i <= n; ++i) text.push_back("L" + std::to_string(i) + " NOP");
    // A fatal assertion leaves just the function it stands in. Callers therefore wrap numbered()
    // in ASSERT_NO_FATAL_FAILURE too, or they would go on with a program that was not set up.
    ASSERT_NO_FATAL_FAILURE(program(text));
    // Both flags are cleared after the program is filled in, so a flag found set later comes from
    // the keys under test.
    app->lines().setModified(false);
    app->lines().setNeedsCompile(false);
    app->editor().goToLine(1);
  }
  // The labels of lines 1 to the line count, joined by blanks.
  std::string order() const {
    // A line without a label adds nothing between its blanks: an unlabelled line between L1 and L2
    // gives two blanks in a row.
    std::string s;
    for (int i = 1; i <= app->lines().lineCount(); ++i) {
      if (i > 1) s += ' ';
      s += app->lines().line(i).label();
    }
    return s;
  }
  // Queues the whole list before the loop runs, because the loop ends when the script has no key
  // left. A list that stops at a message box therefore leaves the box on the screen to be checked.
  void keys(const KeyList& k) {
    for (KeyCode c : k) p.keys.press(c);
    runMainLoop();
  }
  // Row r of the editor's page (1 = the first), as wide as the normal window.
  std::string row(int r) const { return text(2, 2 + r, 56); }
  // Reads the four-column line number on the page's first row; stoi skips the blanks it is padded
  // with.
  int firstShown() const { return std::stoi(text(2, 3, 4)); }
  int current() const { return app->lines().currentLine(); }
  // Gives the bounds even while the block is hidden, so tests that care check block().hidden
  // separately.
  std::pair<int, int> block() const {
    return {app->lines().block().start, app->lines().block().end};
  }
};

TEST_F(EditorTest, PageKeysMoveTheCurrentLineAndThePage) {
  struct Case {
    const char* what;
    int lines;
    KeyList keys;
    int line, row, first;
  };
  const Case cases[] = {
      {"Ctrl-PgDn, 28 lines", 28, {key::kCtrlPgDn}, 28, 14, 15},
      {"Ctrl-PgDn, 30 lines", 30, {key::kCtrlPgDn}, 30, 2, 29},
      {"PgDn near the end", 20, repeat(key::kDown, 18) + repeat(key::kUp, 9) + KeyList{key::kPgDn},
       20, 10, 11},
      {"PgDn a whole page", 40, {key::kDown, key::kDown, key::kPgDn}, 17, 3, 15},
      {"PgDn on the last line", 5, {key::kCtrlPgDn, key::kPgDn}, 5, 5, 1},
      {"PgUp near the top", 20, repeat(key::kDown, 4) + KeyList{key::kPgUp}, 1, 1, 1},
      {"PgUp a whole page", 40, {key::kCtrlPgDn, key::kPgUp}, 26, 12, 15},
      {"Ctrl-PgUp", 40, {key::kPgDn, key::kPgDn, key::kCtrlPgUp}, 1, 1, 1},
      {"Down scrolls on the last row", 20, repeat(key::kDown, 14), 15, 14, 2},
      {"Up scrolls on the first row", 20, KeyList{key::kCtrlPgDn} + repeat(key::kUp, 6), 14, 1, 14},
      {"Down stops at the last line", 3, repeat(key::kDown, 5), 3, 3, 1},
      {"Up stops at line 1", 3, repeat(key::kUp, 2), 1, 1, 1},
      {"Enter in the middle moves down", 5, {key::kEnter, key::kEnter}, 3, 3, 1},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(numbered(c.lines));
    keys(c.keys);
    EXPECT_EQ(current(), c.line);
    EXPECT_EQ(app->editor().windowRow(), c.row);
    EXPECT_EQ(firstShown(), c.first);
    EXPECT_EQ(app->lines().lineCount(), c.lines);
  }
}

// Detects drawing by planting a character straight in video memory: it survives as long as nobody
// draws that row again.
TEST_F(EditorTest, MovesOnThePageDrawNothingAndAScrollRedraws) {
  start();
  ASSERT_NO_FATAL_FAILURE(numbered(30));
  keys({key::kDown});
  // A reference, so that the write below reaches the screen, while the old cell is kept as a copy.
  // Column 40 lies behind the text NOP, so the cell is blank on either page and before.ch is also
  // right after the scroll.
  Cell& marked = app->video().at(40, 11);  // page row 9, far from the lines the cursor visits
  const Cell before = marked;
  marked.ch = 'X';
  keys({key::kDown, key::kDown, key::kUp, key::kRight, key::kLeft});
  EXPECT_EQ(app->video().at(40, 11).ch, 'X') << "a move on the page redrew it";
  keys({key::kPgDn});
  EXPECT_EQ(app->video().at(40, 11).ch, before.ch) << "a page that scrolls is drawn again";
}

// The label and the instruction are typed to exactly their full lengths, 8 and 15 characters,
// which must still be accepted. Right moves on to the next field because the cursor stands behind
// the text.
TEST_F(EditorTest, FieldsTakeTheirLengthsAndUpperCaseLabelAndInstruction) {
  start();
  p.keys.type("abcdefgh");
  p.keys.press(key::kRight).type("ld a,1234567890");
  p.keys.press(key::kRight).type("Loop counter, kept");
  p.keys.press(key::kEnter);
  runMainLoop();
  const SourceLine& l = app->lines().line(1);
  EXPECT_EQ(l.label(), "ABCDEFGH");
  EXPECT_EQ(l.instruction(), "LD A,1234567890");
  EXPECT_EQ(l.extension(), "Loop counter, kept") << "the comment keeps its case";
  // The row shows 11 characters of the comment, while the line table keeps all 18.
  EXPECT_EQ(row(1).substr(18), " ABCDEFGH  LD A,1234567890 Loop counte");
  EXPECT_EQ(current(), 2);
}

// A character a field cannot take is refused with a message, never dropped or put over another:
// one past a full field (typed at its end or inserted) and one code page 437 lacks. The field
// keeps what it had.
TEST_F(EditorTest, ACharacterAFieldCannotTakeIsRefusedWithAMessage) {
  // One character more than the eight typed into the label, so it has to be refused both at the
  // end and when inserted at the front.
  const KeyCode x = key::forChar('x');
  const struct {
    KeyList keys;
    const char* message;
    std::string label, instruction, comment;
  } cases[] = {
      {{x}, "The label holds 8 characters at most", "ABCDEFGH", "", ""},
      {{key::kHome, key::kIns, x}, "The label holds 8 characters at most", "ABCDEFGH", "", ""},
      {{key::kRight, key::kNotInCodePage}, "not in code page 437", "ABCDEFGH", "", ""},
      {{key::kRight, key::forChar('n'), key::kNotInCodePage},
       "not in code page 437",
       "ABCDEFGH",
       "N",
       ""},
      {KeyList{key::kRight} + repeat(key::forChar('n'), 16), "The instruction holds 15", "ABCDEFGH",
       std::string(15, 'N'), ""},
      {KeyList{key::kRight, key::kRight} + repeat(key::forChar('c'), 71), "The comment holds 70",
       "ABCDEFGH", "", std::string(70, 'c')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    start();
    p.keys.type("abcdefgh");
    for (KeyCode k : c.keys) p.keys.press(k);
    runMainLoop();
    EXPECT_TRUE(screenShows(c.message));
    p.keys.press(key::kEsc).press(key::kUp);
    runMainLoop();
    const SourceLine& l = app->lines().line(1);
    EXPECT_EQ(l.label(), c.label);
    EXPECT_EQ(l.instruction(), c.instruction);
    EXPECT_EQ(std::string(l.extension()), c.comment);
  }
}

// A line typed in the editor reads back as typed after F2 and F3: what the source file cannot
// hold is refused in its field with a message (the line keeps its text), and blanks before the
// instruction, which the file drops, are not stored.
TEST_F(EditorTest, TypedLinesReadBackAsTypedOrAreRefused) {
  // A case with a refusal has no stored instruction, and the other way round; the loop branches on
  // which pointer is set.
  struct Case {
    const char* label;
    const char* instruction;
    const char* comment;
    const char* refusal;  // the message, or none when the line is stored
    const char* stored;   // the instruction stored
  };
  const Case cases[] = {
      {"a b", "nop", "", "A label holds no blank", nullptr},
      {";x", "org 8000h", "", "A label holds no blank and no", nullptr},
      {"l", "nop;x", "c", "starts the comment", nullptr},
      {"", "defm 'a'", "b", "The message of DEFM goes into the comment field", nullptr},
      {"", "  nop", "", nullptr, "NOP"},
      {"m", "defm", "A' 'B ;c'", nullptr, "DEFM"},
      {"x'", "ex af,af'", "a;b'c", nullptr, "EX AF,AF'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + "|" + c.instruction + "|" + c.comment);
    start();
    // Gives the instruction field a text that a refusal must preserve. The stored cases type at
    // least four characters over it, so nothing of RET can remain behind them.
    app->lines().line(1).setInstruction("RET");
    const SourceLine& l = app->lines().line(1);
    // The refused field ends the script at the message's box.
    const bool labelRefused = c.refusal && labelFileProblem(c.label) != "";
    p.keys.type(c.label).press(key::kRight);
    // A field is checked when the cursor leaves it, so a bad label already opens the box at the
    // first Right. Later text must not be queued then, as its keys would go to the box instead of
    // the field.
    if (!labelRefused) p.keys.type(c.instruction).press(key::kRight);
    if (!c.refusal) p.keys.type(c.comment).press(key::kUp);
    runMainLoop();
    if (c.refusal) {
      EXPECT_TRUE(screenShows(c.refusal));
      p.keys.press(key::kEsc);
      runMainLoop();
      // The label was empty before the typing and the instruction was RET, so these are the texts
      // to find after a refusal.
      EXPECT_EQ(labelRefused ? l.label() : l.instruction(), labelRefused ? "" : "RET")
          << "the line keeps its text";
      continue;
    }
    ASSERT_EQ(l.instruction(), c.stored);
    // Copies, because F3 reads the program in anew and l refers to a line from before that.
    const std::string label = l.label(), extension(l.extension());
    p.keys.press(key::kF2).type("t").press(key::kEnter);
    p.keys.press(key::kF3).type("t").press(key::kEnter);
    runMainLoop();
    const SourceLine& back = app->lines().line(1);
    EXPECT_EQ(back.label(), label);
    EXPECT_EQ(back.instruction(), c.stored);
    EXPECT_EQ(back.extension(), extension);
  }
}

// Only typing marks a field as changed; passing through it does not. A false code on the line
// shows the difference, since assembling NOP would replace EE by 00.
TEST_F(EditorTest, AFieldLeftWithoutTypingIsNotAssembledAgain) {
  useShippedDatabase();
  start();
  ASSERT_NO_FATAL_FAILURE(program({" ORG 100H", "HERE NOP", " NOP"}));
  app->lines().setModified(false);
  app->lines().setNeedsCompile(false);
  app->lines().line(2).setCode("EE");  // what a reassembly would put right
  app->editor().goToLine(2);
  // Right leaves a field from behind its text, Left from before it.
  keys(repeat(key::kRight, 5) + repeat(key::kRight, 4) + KeyList{key::kLeft, key::kDown, key::kUp});
  // The nine Rights are 4 across HERE and 1 into the instruction, then 3 across NOP and 1 into the
  // comment. Left at the comment's start goes back to the instruction, and Down and Up keep that
  // field.
  EXPECT_EQ(app->editor().currentField(), EditorView::kInstruction);
  EXPECT_EQ(app->lines().line(2).code(), "EE");
  EXPECT_FALSE(app->lines().modified());
  EXPECT_FALSE(app->lines().needsCompile());
  EXPECT_FALSE(app->objects().objectTransfer());
  // Typing and taking the character back is a change: the line is assembled.
  p.keys.type("x").press(key::kBackspace).press(key::kDown);
  runMainLoop();
  // The text is NOP again, yet the line was assembled: the editor goes by the typing, not by
  // comparing old and new text.
  EXPECT_EQ(app->lines().line(2).code(), "00");
  EXPECT_EQ(app->lines().line(2).instruction(), "NOP");
  EXPECT_TRUE(app->lines().modified());
  EXPECT_TRUE(app->lines().needsCompile());
  EXPECT_TRUE(app->objects().objectTransfer());
}

TEST_F(EditorTest, AnErrorLineShowsItsMarkUntilItIsFixed) {
  useShippedDatabase();
  start();
  p.keys.press(key::kRight).type("org 8000h").press(key::kEnter);
  // No Right is needed here: Enter keeps the field, so the cursor is already in the instruction of
  // the line it added.
  p.keys.type("ld a,300").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(row(1).substr(0, 12), "   1 8000:  ");
  // The mark takes the place of the colon behind the address, so the row keeps its width.
  EXPECT_EQ(row(2).substr(0, 10), "   2 8000*") << "LD A,300: the number is out of range";
  EXPECT_TRUE(app->lines().line(2).errorMark());
  // Back on the line, in the same field; End puts the cursor behind the text: 300 becomes 30.
  p.keys.press({key::kUp, key::kEnd, key::kBackspace, key::kBackspace}).type("0");
  p.keys.press(key::kDown);
  runMainLoop();
  // 30 is 1E hexadecimal, the operand byte behind the opcode 3E; the colon is back in place of the
  // mark.
  EXPECT_EQ(row(2).substr(0, 36), "   2 8000:3E1E               LD A,30");
  EXPECT_FALSE(app->lines().line(2).errorMark());
}

TEST_F(EditorTest, BlockBoundsFollowInsertAndDelete) {
  struct Case {
    KeyCode key;
    int line;
    std::pair<int, int> block;
  };
  const Case cases[] = {
      {key::ctrl('y'), 3, {4, 7}}, {key::ctrl('y'), 6, {5, 7}}, {key::ctrl('y'), 5, {5, 7}},
      {key::ctrl('y'), 8, {5, 7}}, {key::ctrl('y'), 9, {5, 8}}, {key::ctrl('n'), 5, {6, 9}},
      {key::ctrl('n'), 6, {5, 9}}, {key::ctrl('n'), 8, {5, 9}}, {key::ctrl('n'), 9, {5, 8}},
      {key::ctrl('n'), 1, {6, 9}},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE((c.key == key::ctrl('y') ? "Ctrl-Y on line " : "Ctrl-N on line ") +
                 std::to_string(c.line));
    ASSERT_NO_FATAL_FAILURE(numbered(10));
    app->lines().markBlock(5, 8);
    app->editor().goToLine(c.line);
    keys({c.key});
    EXPECT_EQ(block(), c.block);
    EXPECT_EQ(current(), c.line);
    EXPECT_TRUE(app->lines().needsCompile());
    EXPECT_TRUE(app->lines().modified()) << "insert and delete change the program";
    if (c.key == key::ctrl('y')) {
      EXPECT_EQ(app->lines().lineCount(), 9);
      EXPECT_EQ(app->lines().line(c.line).label(), "L" + std::to_string(c.line + 1));
    } else {
      EXPECT_EQ(app->lines().lineCount(), 11);
      EXPECT_EQ(app->lines().line(c.line).label(), "") << "the new line takes the place";
      EXPECT_EQ(app->lines().line(c.line + 1).label(), "L" + std::to_string(c.line));
    }
  }
}

// Deleting on the last line is a no-op that must not set the modified flag either; Enter there is
// the one place where it extends the program instead of just moving.
TEST_F(EditorTest, TheLastLineIsNotDeletedAndEnterAddsALineThere) {
  start();
  ASSERT_NO_FATAL_FAILURE(numbered(3));
  keys({key::kCtrlPgDn, key::ctrl('y')});
  EXPECT_EQ(order(), "L1 L2 L3");
  EXPECT_FALSE(app->lines().modified()) << "nothing was deleted";
  keys({key::kEnter});
  EXPECT_EQ(app->lines().lineCount(), 4);
  EXPECT_EQ(current(), 4);
  EXPECT_EQ(row(4).substr(0, 6), "   4 :") << "the new line is drawn";
  EXPECT_TRUE(app->lines().modified()) << "a line was added";
}

// Every key that changes the program sets the modified flag, so Quit asks before the change
// is lost; a key that only moves (Enter inside the program) leaves it.
TEST_F(EditorTest, LineKeysThatChangeTheProgramMakeQuitAsk) {
  struct Case {
    KeyList keys;
    bool changes;
  };
  const Case cases[] = {
      {{key::ctrl('y'), key::ctrl('y'), key::ctrl('y')}, true},
      {{key::ctrl('n')}, true},
      {{key::kCtrlPgDn, key::kEnter}, true},
      {{key::kEnter}, false},
  };
  for (const Case& c : cases) {
    // Starts again for each case, since Alt-X either ends the program or leaves its question open.
    start();
    ASSERT_NO_FATAL_FAILURE(numbered(5));
    KeyList k = c.keys;
    k.push_back(key::kAltX);
    keys(k);
    EXPECT_EQ(screenShows("Save editor file? (Y/N)"), c.changes) << c.keys.size();
  }
}

// Ctrl-K B and Ctrl-K K set one bound each, so the block shows only once the end is not before the
// start. Screen row 2 + r is page row r.
TEST_F(EditorTest, BlockMarksShowTheBlockInItsColour) {
  start();
  ASSERT_NO_FATAL_FAILURE(numbered(10));
  const Colours& c = app->screen().colours();
  app->editor().goToLine(3);
  keys(ctrlK('b'));
  EXPECT_TRUE(app->lines().block().hidden) << "the end (1) is still before the start";
  app->editor().goToLine(5);
  keys(ctrlK('K'));  // upper case works as well
  EXPECT_EQ(block(), std::make_pair(3, 5));
  EXPECT_FALSE(app->lines().block().hidden);
  EXPECT_EQ(attr(10, 2 + 2), c.editorText);
  for (int r = 3; r <= 5; ++r) EXPECT_EQ(attr(10, 2 + r), c.editorBlock) << r;
  EXPECT_EQ(attr(10, 2 + 6), c.editorText);
  keys(ctrlK('h'));
  EXPECT_TRUE(app->lines().block().hidden);
  EXPECT_EQ(attr(10, 2 + 4), c.editorText);
  // The key after Ctrl-K is taken whatever it is: a letter does not reach the label.
  keys(ctrlK('x'));
  EXPECT_EQ(app->lines().line(5).label(), "L5");
}

// The block moves in place, without new lines. Moved down it ends at the current line: 3 to 4
// moved to 7 becomes 6 to 7. Moved up it starts there: 5 to 6 moved to 2 becomes 2 to 3. The
// current line then is the block's first, except that a target inside the block changes nothing.
TEST_F(EditorTest, BlockMoveRotatesTheLines) {
  struct Case {
    const char* what;
    std::pair<int, int> block;
    int line;
    const char* order;
    std::pair<int, int> moved;
    int current;
  };
  const Case cases[] = {
      {"to a line after it", {3, 4}, 7, "L1 L2 L5 L6 L7 L3 L4 L8 L9", {6, 7}, 6},
      {"to a line before it", {5, 6}, 2, "L1 L5 L6 L2 L3 L4 L7 L8 L9", {2, 3}, 2},
      {"to a line inside it", {3, 6}, 4, "L1 L2 L3 L4 L5 L6 L7 L8 L9", {3, 6}, 4},
      {"to the last line", {1, 2}, 9, "L3 L4 L5 L6 L7 L8 L9 L1 L2", {8, 9}, 8},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(numbered(9));
    app->lines().markBlock(c.block.first, c.block.second);
    app->editor().goToLine(c.line);
    keys(ctrlK('v'));
    EXPECT_EQ(order(), c.order);
    EXPECT_EQ(block(), c.moved);
    EXPECT_EQ(current(), c.current);
    EXPECT_EQ(row(app->editor().windowRow()).substr(0, 4),
              std::string(4 - 1, ' ') + std::to_string(c.current))
        << "the cursor's row shows the current line";
  }
  // A hidden block does not move.
  ASSERT_NO_FATAL_FAILURE(numbered(9));
  // Hiding keeps the bounds 3 and 4, so this checks that the move looks at the hidden flag and not
  // just at the bounds.
  app->lines().markBlock(3, 4);
  app->lines().hideBlock();
  app->editor().goToLine(7);
  keys(ctrlK('v'));
  EXPECT_EQ(order(), "L1 L2 L3 L4 L5 L6 L7 L8 L9");
  EXPECT_FALSE(app->lines().modified());
}

TEST_F(EditorTest, BlockCopyInsertsACopyThatBecomesTheBlock) {
  struct Case {
    const char* what;
    std::pair<int, int> block;
    int line;
    const char* order;
  };
  const Case cases[] = {
      {"before the block", {4, 5}, 2, "L1 L4 L5 L2 L3 L4 L5 L6"},
      {"after the block", {2, 3}, 5, "L1 L2 L3 L4 L2 L3 L5 L6"},
      {"on the block's first line", {2, 3}, 2, "L1 L2 L3 L2 L3 L4 L5 L6"},
      // Inside the block the copy still holds the block's lines in their order.
      {"inside the block", {2, 4}, 3, "L1 L2 L2 L3 L4 L3 L4 L5 L6"},
      {"on the block's last line", {2, 4}, 4, "L1 L2 L3 L2 L3 L4 L4 L5 L6"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(numbered(6));
    app->lines().markBlock(c.block.first, c.block.second);
    app->editor().goToLine(c.line);
    keys(ctrlK('c'));
    EXPECT_EQ(order(), c.order);
    const int length = c.block.second - c.block.first;
    EXPECT_EQ(block(), std::make_pair(c.line, c.line + length));
    EXPECT_TRUE(app->lines().modified());
    EXPECT_TRUE(app->lines().needsCompile());
  }
}

TEST_F(EditorTest, ACopiedLineHasItsOwnRecordAndComment) {
  start();
  ASSERT_NO_FATAL_FAILURE(program({"A NOP ;first", "B NOP", "C NOP"}));
  app->lines().markBlock(1, 1);
  app->editor().goToLine(3);
  // Measured after the program is set up, so the difference below is the copy alone: one record
  // and one comment block. Sharing the comment between the two lines would show as a smaller
  // growth.
  const std::size_t used = app->heap().usedBytes();
  keys(ctrlK('c'));
  ASSERT_EQ(order(), "A B A C");
  EXPECT_EQ(app->heap().usedBytes(), used + LineTable::kRecordSize + LineTable::kExtensionSize);
  ASSERT_TRUE(app->lines().setExtension(3, "changed"));
  app->lines().line(3).setLabel("Z");
  EXPECT_EQ(app->lines().line(1).extension(), "first");
  EXPECT_EQ(app->lines().line(1).label(), "A");
}

// The heap runs out part-way: " Out of Memory " is shown and the copy is taken back whole, so no
// slot below the line count is left without a record and nothing is shared.
TEST_F(EditorTest, ABlockCopyThatRunsOutOfHeapIsTakenBack) {
  struct Case {
    const char* what;
    std::size_t room;  // bytes left free before the copy
  };
  const Case cases[] = {
      {"the third record", 2 * LineTable::kRecordSize + 10},
      {"the comment's block", 3 * LineTable::kRecordSize + 10},
  };
  for (const Case& c : cases) {
    // Runs twice: once with the script ending at the box, to see it, and once with Esc behind the
    // command, to see what is left after it.
    for (const bool answered : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (answered ? ", box answered" : ", box shown"));
      start();
      ASSERT_NO_FATAL_FAILURE(
          program({"L1 NOP", "L2 NOP", "L3 NOP ;third", "L4 NOP", "L5 NOP", "L6 NOP"}));
      app->lines().setModified(false);
      app->lines().markBlock(1, 4);
      app->editor().goToLine(6);
      keys({key::kDown});  // the page drawn as it stands
      Heap& heap = app->heap();
      // Takes everything except c.room bytes, and the level noted next is the one the failed copy
      // has to return to.
      ASSERT_TRUE(heap.take(heap.freeBytes() - c.room));
      const std::size_t used = heap.usedBytes();
      if (!answered) {
        keys(ctrlK('c'));
        EXPECT_EQ(text(33, 19, 15), " Out of Memory ");
        continue;
      }
      keys(ctrlK('c') + KeyList{key::kEsc});
      EXPECT_EQ(order(), "L1 L2 L3 L4 L5 L6");
      for (int i = 1; i <= app->lines().lineCount(); ++i) EXPECT_TRUE(app->lines().hasLine(i)) << i;
      EXPECT_FALSE(app->lines().hasLine(7)) << "no record left behind above the program";
      EXPECT_EQ(heap.usedBytes(), used) << "every record taken was given back";
      EXPECT_EQ(block(), std::make_pair(1, 4));
      EXPECT_FALSE(app->lines().modified());
      EXPECT_EQ(text(2, 25, 7), "F1 Help") << "the editor's status line is back after the box";
      EXPECT_EQ(row(3).substr(0, 32), "   3 :             L3        NOP") << "the page as it was";
    }
  }
}

TEST_F(EditorTest, ZoomUsesTheWholeScreenAndACommandLeavesIt) {
  start();
  ASSERT_NO_FATAL_FAILURE(numbered(30));
  // The comment has 23 characters and starts at screen column 47. The normal window shows 11 of
  // them; zoomed, END stands at 47 + 20 = column 67.
  ASSERT_TRUE(app->lines().setExtension(1, std::string(20, 'c') + "END"));
  // The comment was set in the line table directly, so the page has to be drawn by hand before the
  // screen is read.
  app->editor().redrawLines();
  EXPECT_EQ(text(47, 3, 11), std::string(11, 'c')) << "cut to 56 columns";
  EXPECT_EQ(text(58, 3, 1), "║");
  keys({key::kCtrlF5});
  EXPECT_TRUE(app->editor().zoomed());
  EXPECT_EQ(text(1, 2, 1), "╔");
  EXPECT_EQ(text(80, 24, 1), "╝");
  EXPECT_EQ(text(2, 3 + 20, 4), "  21") << "21 rows";
  EXPECT_EQ(text(67, 3, 3), "END") << "78 columns";
  keys({key::kCtrlPgDn});
  // The rule of the 14-row page with 21 rows: (30 - 1) % 21 + 1 = row 9, which also fits the
  // normal page and so stays when the zoom ends.
  EXPECT_EQ(app->editor().windowRow(), (30 - 1) % 21 + 1);
  keys({key::kCtrlF5});
  EXPECT_FALSE(app->editor().zoomed());
  EXPECT_EQ(text(59, 2, 1), "░") << "the screen beneath is back";
  EXPECT_EQ(text(58, 17, 1), "╝");
  EXPECT_EQ(text(47, 3, 11), std::string(11, ' ')) << "line 1 is off the page";
  EXPECT_EQ(app->editor().windowRow(), 9) << "the row kept within the normal page";
  EXPECT_EQ(app->screen().openWindows(), 0u);
  // A menu command returns the editor to its window before it runs, and the frame is single
  // while it runs: here Compile's error box for line 1 waits for its key.
  keys({key::kCtrlF5, key::kF9});
  EXPECT_FALSE(app->editor().zoomed());
  EXPECT_EQ(text(58, 17, 1), "┘");
}

// The colours in their order: the block, the program counter's line, a breakpoint's, the text.
TEST_F(EditorTest, LineColoursTakeTheBlockThenThePcLineThenBreakpoints) {
  // Answers from plain fields, so the test sets the program counter and breakpoints at will
  // without running a program.
  struct Host final : EditorHost {
    bool assembleLine(int) override { return false; }
    void objectChanged() override {}
    void showHelp(std::string_view) override {}
    std::optional<std::uint16_t> programCounter() const override { return pc; }
    std::span<const std::uint16_t> breakpoints() const override { return bps; }
    void writeBlock(int, int) override {}
    std::optional<int> readBlock(int) override { return std::nullopt; }
    std::optional<std::uint16_t> pc;
    std::vector<std::uint16_t> bps;
  } host;
  start();
  ASSERT_NO_FATAL_FAILURE(numbered(5));
  // Addresses are matched as the text in the line, so the table includes an empty one and one of
  // three digits, neither of which may match.
  const char* addresses[] = {"0100", "0101", "0102", "", "1A0"};
  for (int i = 1; i <= 5; ++i) app->lines().line(i).setAddress(addresses[i - 1]);
  // A view of its own on the application's line table, with the stub as host. The host is declared
  // first and therefore outlives the view that points to it.
  EditorView view(app->screen(), app->keyboard(), app->menus(), app->lines());
  view.setHost(&host);
  const Colours& c = app->screen().colours();
  EXPECT_EQ(view.lineColour(1), c.editorText);
  host.bps = {0x0101, 0x0102, 0x01A0};
  host.pc = 0x0101;
  EXPECT_EQ(view.lineColour(1), c.editorText);
  EXPECT_EQ(view.lineColour(2), c.editorPcLine) << "the PC line before its breakpoint";
  EXPECT_EQ(view.lineColour(3), c.editorBreakpoint);
  EXPECT_EQ(view.lineColour(4), c.editorText) << "no address, no match";
  EXPECT_EQ(view.lineColour(5), c.editorText) << "1A0 is not 01A0";
  app->lines().markBlock(2, 3);
  EXPECT_EQ(view.lineColour(2), c.editorBlock);
  EXPECT_EQ(view.lineColour(3), c.editorBlock);
  host.pc.reset();
  app->lines().hideBlock();
  EXPECT_EQ(view.lineColour(2), c.editorBreakpoint) << "without an execution line";
}

TEST_F(EditorTest, BlockReadMarksWhatTheHostReadIn) {
  // Records what the editor asks for and replies with a preset line count; it inserts no lines, so
  // the test sees just what the editor does with the reply.
  struct Host final : EditorHost {
    bool assembleLine(int) override { return false; }
    void objectChanged() override {}
    void showHelp(std::string_view) override {}
    std::optional<std::uint16_t> programCounter() const override { return std::nullopt; }
    std::span<const std::uint16_t> breakpoints() const override { return {}; }
    void writeBlock(int first, int last) override { written = {first, last}; }
    std::optional<int> readBlock(int at) override {
      readAt = at;
      return read;
    }
    std::pair<int, int> written{};
    int readAt = 0;
    // None stands for nothing read in, which must change nothing; 0 is a file without lines and
    // still moves the block.
    std::optional<int> read;
  } host;
  start();
  ASSERT_NO_FATAL_FAILURE(numbered(9));
  app->editor().setHost(&host);
  app->lines().markBlock(2, 3);
  app->lines().hideBlock();
  app->editor().goToLine(5);
  keys(ctrlK('w'));
  EXPECT_EQ(host.written, std::make_pair(2, 3)) << "a hidden block is written too";
  keys(ctrlK('r'));
  EXPECT_EQ(host.readAt, 5);
  EXPECT_TRUE(app->lines().block().hidden) << "nothing read in: nothing changes";
  EXPECT_FALSE(app->lines().modified());
  host.read = 3;
  keys(ctrlK('r'));
  EXPECT_EQ(block(), std::make_pair(5, 7));
  EXPECT_FALSE(app->lines().block().hidden);
  EXPECT_TRUE(app->lines().modified());
  EXPECT_TRUE(app->lines().needsCompile());
  host.read = 0;
  keys(ctrlK('r'));
  EXPECT_EQ(block(), std::make_pair(5, 4)) << "an empty file: an empty block";
}

TEST_F(EditorTest, CtrlKWWritesTheBlockAndCtrlKRReadsItInAsTheBlock) {
  start();
  ASSERT_NO_FATAL_FAILURE(program({"A NOP", "B NOP", "C NOP", "D NOP"}));
  app->lines().setModified(false);
  app->editor().goToLine(2);
  keys(ctrlK('b') + KeyList{key::kDown} + ctrlK('k'));
  p.keys.press({key::ctrl('k'), key::forChar('w')}).type("part").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(dir.read("PART.MSA"), "B        NOP          \r\nC        NOP          \r\n");
  EXPECT_EQ(text(2, 25, 7), "F1 Help") << "the editor's status line after the dialog";
  // The load dialog offers the block file name; the lines read in before line 4 are the block.
  keys(KeyList{key::kCtrlPgDn} + ctrlK('r') + KeyList{key::kEnter});
  EXPECT_EQ(order(), "A B C B C D");
  EXPECT_EQ(block(), std::make_pair(4, 5));
  EXPECT_FALSE(app->lines().block().hidden);
  EXPECT_EQ(current(), 4);
  EXPECT_TRUE(app->lines().modified());
  EXPECT_EQ(attr(10, 2 + 4), app->screen().colours().editorBlock);
  EXPECT_EQ(text(2, 25, 7), "F1 Help");
  // A cancelled dialog reads nothing and leaves the block alone.
  keys(KeyList{key::kUp} + ctrlK('r') + KeyList{key::kEsc});
  EXPECT_EQ(order(), "A B C B C D");
  EXPECT_EQ(block(), std::make_pair(4, 5));
}

TEST_F(EditorTest, EnterAndInsertWithoutHeapShowOutOfMemoryAndKeepTheProgram) {
  // Leaves the cursor on the last line, where Enter would have to add one, and then takes every
  // free byte. It is run again after the first check, because that script stops with the box open.
  auto fullHeap = [this] {
    start();
    ASSERT_NO_FATAL_FAILURE(numbered(2));
    keys({key::kDown});
    ASSERT_TRUE(app->heap().take(app->heap().freeBytes()));
  };
  ASSERT_NO_FATAL_FAILURE(fullHeap());
  keys({key::kEnter});
  EXPECT_EQ(text(33, 19, 15), " Out of Memory ");
  ASSERT_NO_FATAL_FAILURE(fullHeap());
  keys({key::kEnter, key::kEsc});
  // Neither the line count nor the cursor may move ahead of the record that could not be taken.
  EXPECT_EQ(app->lines().lineCount(), 2);
  EXPECT_EQ(current(), 2);
  EXPECT_EQ(app->editor().windowRow(), 2);
  EXPECT_EQ(text(2, 25, 7), "F1 Help") << "the editor's status line is back after the box";
  keys({key::ctrl('n'), key::kEsc});
  EXPECT_EQ(order(), "L1 L2");
  EXPECT_FALSE(app->lines().hasLine(3));
  EXPECT_EQ(app->screen().openWindows(), 0u);
}

TEST_F(EditorTest, ACommentWithoutHeapIsReportedAndTheLineStaysAsItWas) {
  start();
  ASSERT_NO_FATAL_FAILURE(program({"", ""}));
  app->lines().setModified(false);
  // Leaves room for one record's size, too little for a comment block. Two Rights reach the
  // comment, as the empty fields before it have no text to cross.
  ASSERT_TRUE(app->heap().take(app->heap().freeBytes() - LineTable::kRecordSize));
  p.keys.press({key::kRight, key::kRight}).type("a comment");
  p.keys.press({key::kDown, key::kEsc});
  runMainLoop();
  EXPECT_FALSE(app->lines().line(1).hasExtension());
  EXPECT_FALSE(app->lines().modified());
  EXPECT_EQ(row(1).substr(45, 9), "         ") << "the typed text is not left on the row";
  EXPECT_EQ(text(2, 25, 7), "F1 Help");
  EXPECT_EQ(current(), 1) << "the box's Esc took the place of Down in the last key";
}

// The program can shrink without the editor being told. The next key first brings the current line
// back to the end, 5 to 3, and then acts from there, so Up gives 2.
TEST_F(EditorTest, ACurrentLineBehindAShortenedProgramComesBackToItsEnd) {
  start();
  ASSERT_NO_FATAL_FAILURE(numbered(5));
  app->editor().goToLine(5);
  // The records above the new end are freed before the count is lowered, so that none is left
  // behind beyond the program.
  app->lines().freeLine(5);
  app->lines().freeLine(4);
  app->lines().setLineCount(3);
  keys({key::kUp});
  EXPECT_EQ(current(), 2);
}

}  // namespace
}  // namespace kavri
