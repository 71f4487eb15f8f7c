/*
 * Parses shortcut texts into a KeyCombination and checks the three forms made from it: a GTK
 * accelerator, a desktop portal trigger and a Qt key code. The remaining tests cover refused texts
 * with their messages, equality, and the trimming that both the parser's input and its error
 * messages rely on.
 */
#include "platform/key_combination.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

// Serves two tables: `accelerator` holds the expected GTK text in one test and the expected portal
// trigger in the other.
struct ParsedCase {
  std::string_view text;
  std::string_view accelerator;
};

TEST(KeyCombinationTest, TextsOfTheSettingsViewBecomeGtkAccelerators) {
  // The output order is fixed at Super, Control, Alt, Shift, whatever order the text uses:
  // "Shift+Option+Command+B" gives "<Super><Alt><Shift>b". Letters come out in lower case,
  // function keys in upper case.
  const ParsedCase cases[] = {
      {"Command+Option+B", "<Super><Alt>b"},
      {"Ctrl+Shift+F5", "<Control><Shift>F5"},
      {"Alt+Space", "<Alt>space"},
      {"Command+Ctrl+Alt+Shift+Z", "<Super><Control><Alt><Shift>z"},
      {"Ctrl+7", "<Control>7"},
      {"Ctrl+F12", "<Control>F12"},
      {"F1", "F1"},  // a function key may stand alone
      {"Shift+ArrowDown", "<Shift>Down"},
      {"Ctrl+ArrowLeft", "<Control>Left"},
      {"Ctrl+ArrowRight", "<Control>Right"},
      {"Ctrl+ArrowUp", "<Control>Up"},
      {"Alt+Backspace", "<Alt>BackSpace"},
      {"Alt+Delete", "<Alt>Delete"},
      {"Alt+End", "<Alt>End"},
      {"Alt+Enter", "<Alt>Return"},
      {"Alt+Escape", "<Alt>Escape"},
      {"Alt+Home", "<Alt>Home"},
      {"Alt+Insert", "<Alt>Insert"},
      {"Alt+PageDown", "<Alt>Page_Down"},
      {"Alt+PageUp", "<Alt>Page_Up"},
      {"Alt+Tab", "<Alt>Tab"},
      // Other spellings of the same thing.
      {"cmd+option+b", "<Super><Alt>b"},
      {"Super+Control+b", "<Super><Control>b"},
      {"Meta+ALT+f5", "<Super><Alt>F5"},
      {"Shift+Option+Command+B", "<Super><Alt><Shift>b"},
      {"Ctrl + Alt + K", "<Control><Alt>k"},
      {" \t\u00a0Command+Option+B\u3000\n", "<Super><Alt>b"},
  };
  for (const ParsedCase& c : cases) {
    Result<KeyCombination> parsed = parse_key_combination(c.text);
    // ASSERT leaves the whole test on a failed parse, so `*parsed` below is never read without a
    // value, but later rows then go unchecked.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(gtk_accelerator(*parsed), c.accelerator) << c.text;
  }
}

TEST(KeyCombinationTest, TheDesktopPortalGetsTheSameCombinationAsATrigger) {
  // The portal form has its own order, CTRL, ALT, SHIFT, LOGO, with Command written as LOGO at the
  // end of the modifiers, so it can't be made by rewriting the GTK text piece by piece.
  const ParsedCase cases[] = {
      {"Command+Option+B", "ALT+LOGO+b"},
      {"Command+Ctrl+Alt+Shift+Z", "CTRL+ALT+SHIFT+LOGO+z"},
      {"Ctrl+Shift+F5", "CTRL+SHIFT+F5"},
      {"Alt+Space", "ALT+space"},
      {"Alt+PageDown", "ALT+Page_Down"},
      {"Ctrl+7", "CTRL+7"},
      {"F1", "F1"},
  };
  for (const ParsedCase& c : cases) {
    Result<KeyCombination> parsed = parse_key_combination(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(desktop_trigger(*parsed), c.accelerator) << c.text;
  }
}

TEST(KeyCombinationTest, KdeGetsTheCombinationAsAQtKeyCode) {
  // The code is the modifier bits ORed with one key value. For "Ctrl+Shift+F5" the modifiers give
  // 0x04000000 | 0x02000000 = 0x06000000, and F5 lies four past F1, 0x01000030 + 4 = 0x01000034.
  // Letters and digits use their ASCII values, so B is 0x42 and 7 is 0x37.
  struct QtCase {
    std::string_view text;
    int32_t code;
  };
  // Qt::META 0x10000000, Qt::ALT 0x08000000, Qt::CTRL 0x04000000, Qt::SHIFT 0x02000000.
  const QtCase cases[] = {
      {"Command+Option+B", 0x10000000 | 0x08000000 | 0x42},
      {"command+option+b", 0x10000000 | 0x08000000 | 0x42},  // letters are upper case
      {"Command+Ctrl+Alt+Shift+Z", 0x1e000000 | 0x5a},
      {"Ctrl+7", 0x04000000 | 0x37},
      {"Ctrl+0", 0x04000000 | 0x30},
      {"F1", 0x01000030},
      {"Ctrl+Shift+F5", 0x06000000 | 0x01000034},
      {"Alt+F10", 0x08000000 | 0x01000039},
      {"Alt+F12", 0x08000000 | 0x0100003b},
      {"Alt+Space", 0x08000000 | 0x20},
      {"Alt+Enter", 0x08000000 | 0x01000004},  // Qt::Key_Return, not the keypad's Enter
      {"Alt+Escape", 0x08000000 | 0x01000000},
      {"Alt+Tab", 0x08000000 | 0x01000001},
      {"Alt+Backspace", 0x08000000 | 0x01000003},
      {"Alt+Insert", 0x08000000 | 0x01000006},
      {"Alt+Delete", 0x08000000 | 0x01000007},
      {"Alt+Home", 0x08000000 | 0x01000010},
      {"Alt+End", 0x08000000 | 0x01000011},
      {"Ctrl+ArrowLeft", 0x04000000 | 0x01000012},
      {"Ctrl+ArrowUp", 0x04000000 | 0x01000013},
      {"Ctrl+ArrowRight", 0x04000000 | 0x01000014},
      {"Ctrl+ArrowDown", 0x04000000 | 0x01000015},
      {"Alt+PageUp", 0x08000000 | 0x01000016},
      {"Alt+PageDown", 0x08000000 | 0x01000017},
  };
  for (const QtCase& c : cases) {
    Result<KeyCombination> parsed = parse_key_combination(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(qt_key_code(*parsed), c.code) << c.text;
  }
}

TEST(KeyCombinationTest, TextsThatNameNoCombinationAreRefusedByName) {
  // These share one message that quotes the text. Function keys end at F12, and a repeated
  // modifier is an error instead of being merged.
  const std::string_view unrecognized[] = {
      "Command+Option",      // no key
      "Command+Option+B+C",  // two keys
      "Ctrl+Ctrl+B",         // a modifier twice
      "Ctrl++B",
      "Ctrl+B+",
      "+B",
      "Ctrl+F13",
      "Ctrl+F0",
      "Ctrl+Fx",
      "Hyper+B",
      "Ctrl+Ä",
      "Ctrl+KeyB",
      "Ctrl+\u00a0",
  };
  for (std::string_view text : unrecognized) {
    Result<KeyCombination> parsed = parse_key_combination(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), "无法识别的快捷键：" + trim_unicode_white_space(text)) << text;
  }
  EXPECT_EQ(parse_key_combination(" Foo+B ").error(), "无法识别的快捷键：Foo+B");
  // Text that is empty after trimming has its own message, and so does a known key without a
  // modifier. "B" and "Space" are therefore refused here although F1 alone is accepted.
  EXPECT_EQ(parse_key_combination(" \u3000").error(), "快捷键不能为空");
  EXPECT_EQ(parse_key_combination("B").error(), "快捷键至少需要一个修饰键：B");
  EXPECT_EQ(parse_key_combination("Space").error(), "快捷键至少需要一个修饰键：Space");
}

TEST(KeyCombinationTest, DifferentSpellingsOfOneCombinationAreEqual) {
  // Option and Alt are the same modifier, so the pair on the next line differs only in its key, B
  // against N.
  EXPECT_EQ(*parse_key_combination("Command+Option+B"), *parse_key_combination("option+cmd+b"));
  EXPECT_NE(*parse_key_combination("Command+Option+B"), *parse_key_combination("Command+Alt+N"));
}

TEST(KeyCombinationTest, TrimmingRemovesOnlyUnicodeWhiteSpaceAtTheEnds) {
  // Spaces inside the text stay; the parser has to accept them around each plus sign itself.
  EXPECT_EQ(trim_unicode_white_space("\u2003 Ctrl + B \u2029"), "Ctrl + B");
  EXPECT_EQ(trim_unicode_white_space("\u200bCtrl+B"), "\u200bCtrl+B");  // zero width: not white space
  EXPECT_EQ(trim_unicode_white_space(""), "");
}

}  // namespace
}  // namespace nimbra
