// Tests of the console user interface.
//
// In-process: labelled lines in every style, headers and message blocks,
// the text display (tagged lines, usage mode, "@"), progress marks, dumps,
// error records and the process name, all written to a string stream.
//
// Whole program: the test program cos_consoleui_prog runs with a table of
// command lines (standard input from a pipe); its standard output, standard
// error and exit code are compared with the transcripts in
// tests/cos/data/consoleui (<case>.out, <case>.err). The library's compile
// date appears in them as "@LIBDATE@". TI_UPDATE_TRANSCRIPTS=1 rewrites the
// transcripts from the program's output (review them before keeping them).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cos_consoleui.hpp"
#include "cos_envvar.hpp"

namespace {

// The 74-dash rule that starts every header and message block in the expected texts below;
// formatHeader's underline is 72 dashes after a two-space indent, so it ends in the same column.
std::string const kRule(74, '-');

// A console user interface over a program path whose output goes to a
// string stream; init() without a title writes nothing.
struct Console {
  // argv must stay declared before ui: members are built in declaration order, and ui is built
  // from argv.data() in the initializer list.
  std::vector<char const*> argv;
  CosClConsoleUI ui;
  std::ostringstream out;
  // The default path gives the process name "tool", which every expected header below shows as
  // "tool: ...". setOutputStream runs in the body, after all members exist, so only what follows
  // init goes to out.
  explicit Console(char const* program = "/opt/x/tool.bin")
      : argv{program}, ui((int)argv.size(), argv.data()) {
    ui.init(nullptr);
    ui.setOutputStream(out);
  }
  // Returns what has been written so far and empties the stream, so one Console can be checked
  // after each step.
  std::string take() {
    std::string s = out.str();
    out.str("");
    return s;
  }
};

// Traced cases: "/opt/x/tool.bin" loses its directory and is cut at its first dot, giving "tool".
// "./a.b.c" gives "a". The 30-character base name is cut to its first 25 characters. A path ending
// in "/" gives an empty name.
TEST(ConsoleUI, ProcessNameIsTheBaseNameCutAtItsDotAnd25Characters) {
  struct Case {
    char const* path;
    char const* name;
  } const cases[] = {
      {"/opt/x/tool.bin", "tool"},
      {"tool", "tool"},
      {"./a.b.c", "a"},
      {"/x/abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxy"},
      {"/x/", ""},
  };
  for (auto const& c : cases) {
    Console console(c.path);
    EXPECT_STREQ(console.ui.getProcessName(), c.name) << c.path;
  }
}

// Only LEFT pads with the fill character; RIGHT and CENTERED pad with blanks. With five spare
// columns, width 8 puts three blanks before "abc" but width 9 puts two before "abcd". A label as
// wide as the field gets no padding, and a longer one is written whole in every style.
TEST(ConsoleUI, LabelFieldsInEveryStyle) {
  struct Case {
    CosClConsoleUI::CosEnFormatStyle style;
    unsigned width;
    char fill;
    char const* label;
    char const* expected;
  } const cases[] = {
      {CosClConsoleUI::LEFT, 36, '.', "0123456789",
       "  0123456789..........................: x\n"},
      {CosClConsoleUI::LEFT, 8, '_', "abc", "  abc_____: x\n"},
      {CosClConsoleUI::RIGHT, 8, '.', "abc", "       abc: x\n"},
      {CosClConsoleUI::CENTERED, 8, '.', "abc", "     abc  : x\n"},
      {CosClConsoleUI::CENTERED, 9, '.', "abcd", "    abcd   : x\n"},
      {CosClConsoleUI::CENTERED, 36, '.', nullptr, nullptr},  // 36 "L": no blanks
      {CosClConsoleUI::LEFT, 4, '.', "longer", "  longer: x\n"},
      {CosClConsoleUI::RIGHT, 4, '.', "longer", "  longer: x\n"},
      {CosClConsoleUI::CENTERED, 4, '.', "longer", "  longer: x\n"},
  };
  for (auto const& c : cases) {
    Console console;
    console.ui.setFormatStyle(c.style);
    console.ui.setFormatWidth(c.width);
    console.ui.setFormatFillChar(c.fill);
    // With no expected text, the label is 36 'L's, exactly the field width, and the expected line
    // is built from it.
    std::string label = c.expected ? c.label : std::string(36, 'L');
    console.ui.format(label.c_str(), "x");
    std::string expected = c.expected ? c.expected : "  " + label + ": x\n";
    EXPECT_EQ(console.take(), expected) << c.style << " " << label;
  }
}

// The quote variable is given no value here, so text is written without the quotes the next test
// expects.
TEST(ConsoleUI, LabelledValuesStartInColumn41) {
  CosClEnvironmentVariable quote("COS_CONSOLEUI_QUOTE_STRINGS", nullptr);
  Console console;
  CosClConsoleUI& ui = console.ui;
  ui.format("Text", "value");
  ui.format("Part", "value", 3);
  ui.format("Char", 'c');
  ui.format("Int", (int32_t)-42);
  ui.format("Unsigned", (uint32_t)42);
  ui.format("Wide", (int64_t)-5000000000);
  ui.format("Short", (int16_t)-7);
  ui.format("Double", 2.5);
  ui.formatBool("Yes", true);
  ui.formatBool("No", false);
  ui.format(17u, "by number");  // message 17 is "Usage"
  ui.format("Open");
  // The two-space indent, the 36-column label and ": " take 40 columns, so every value starts at
  // offset 40. A length of 3 writes "val". A message number is replaced by its text. A label alone
  // writes no value and no end of line.
  std::string expected =
      "  Text................................: value\n"
      "  Part................................: val\n"
      "  Char................................: c\n"
      "  Int.................................: -42\n"
      "  Unsigned............................: 42\n"
      "  Wide................................: -5000000000\n"
      "  Short...............................: -7\n"
      "  Double..............................: 2.5\n"
      "  Yes.................................: YES\n"
      "  No..................................: NO\n"
      "  Usage...............................: by number\n"
      "  Open................................: ";
  EXPECT_EQ(console.take(), expected);
  EXPECT_EQ(expected.find("value") , 40u);  // column 41
}

// With the switch set, whole and cut text are put in double quotes and a character in single
// quotes; numbers stay bare.
TEST(ConsoleUI, QuoteStringsSwitchQuotesTextAndCharacters) {
  CosClEnvironmentVariable quote("COS_CONSOLEUI_QUOTE_STRINGS", "yes");
  Console console;
  console.ui.format("Text", "value");
  console.ui.format("Part", "value", 2);
  console.ui.format("Char", 'c');
  console.ui.format("Number", (int32_t)1);
  quote.resetValue();
  EXPECT_EQ(console.take(),
            "  Text................................: \"value\"\n"
            "  Part................................: \"va\"\n"
            "  Char................................: 'c'\n"
            "  Number..............................: 1\n");
}

// A header with true ends its title with a colon. A null part of a message is left out, so "one",
// "two" and "four" are joined by ": ". warning and error put their own title before the parts,
// which are indented six columns.
TEST(ConsoleUI, HeadersAndMessageBlocks) {
  Console console;
  CosClConsoleUI& ui = console.ui;
  ui.header(console.out, "Title", false);
  ui.header(console.out, "Title", true);
  ui.msg(console.out, "one", "two", nullptr, "four");
  ui.formatHeader("Section");
  ui.horizontalBar();
  ui.info("Plain");
  ui.info("Listing", "Entries", "1", nullptr, "3");
  ui.warning("careful");
  ui.error("failed", "file");
  std::string r = kRule + "\n";
  EXPECT_EQ(console.take(),
            "\n" + r + "tool: Title\n" +
            "\n" + r + "tool: Title:\n    " + "  one: two: four\n" +
            "\n  Section\n  " + std::string(72, '-') + "\n" +
            r + "\n" +
            "\n" + r + "tool: Plain\n" +
            "\n" + r + "tool: Listing:\n      Entries: 1: 3\n" +
            "\n" + r + "tool: Warning:\n      careful\n" +
            "\n" + r + "tool: An error occurred:\n      failed: file\n");
}

// With false, an empty record writes nothing, and fields at UNKNOWN or NONE are left out. With
// true, the ID's number (0), UNKNOWN, NONE, the module and the line are all written. An empty
// cause gets no line. exception() writes a header and the context, then every field, including the
// number 202 and the cause.
TEST(ConsoleUI, ErrorRecordsAndExceptions) {
  Console console;
  CosClConsoleUI& ui = console.ui;
  ui.format(_CosStError(), false);  // nothing at all
  ui.format(_CosStError(CosEnErrorId::FILE_COULD_NOT_REMOVE, CosEnErrorClass::UNKNOWN), false);
  ui.format(_CosStUserError(CosEnErrorId::CONUI_USAGE, CosEnErrorClass::USER_ERROR,
                            CosEnErrorSeverity::NONE, CosEnErrorAction::TERMINATE),
            false);
  ui.format(CosClException("", "f.cpp:9", 9, CosEnErrorId::NO_ERROR, CosEnErrorClass::UNKNOWN,
                           CosEnErrorSeverity::NONE, CosEnErrorAction::IGNORE),
            true);
  ui.exception(CosClException("broken", "g.cpp:3", 3, CosEnErrorId::CONUI_ARG_MISSING,
                              CosEnErrorClass::USER_ERROR, CosEnErrorSeverity::FATAL,
                              CosEnErrorAction::ABORT),
               "while testing");
  EXPECT_EQ(console.take(),
            "  Error ID............................: FILE_COULD_NOT_REMOVE\n"
            "  Error ID............................: CONUI_USAGE\n"
            "  Error Class.........................: USER_ERROR\n"
            "  Recommended Action..................: TERMINATE\n"
            "  Error ID............................: NO_ERROR\n"
            "  Error ID............................: 0\n"
            "  Error Class.........................: UNKNOWN\n"
            "  Error Severity......................: NONE\n"
            "  Recommended Action..................: IGNORE\n"
            "  Exception occured in module.........: f.cpp:9\n"
            "  Exception occured in line...........: 9\n"
            "\n" + kRule + "\ntool: An exception occurred:\n"
            "      while testing\n"
            "  Error ID............................: CONUI_ARG_MISSING\n"
            "  Error ID............................: 202\n"
            "  Error Class.........................: USER_ERROR\n"
            "  Error Severity......................: FATAL\n"
            "  Recommended Action..................: ABORT\n"
            "  Cause for exception.................: broken\n"
            "  Exception occured in module.........: g.cpp:3\n"
            "  Exception occured in line...........: 3\n");
}

// After each "\n" the text is indented by two blanks. A final "\n" leaves only that indent. Empty
// text writes just an end of line. A "!" line is shown without its "!" unless hidden; a hidden
// last line writes no end of line. Usage mode drops parentheses and double quotes.
TEST(ConsoleUI, DisplayOfTaggedLinesUsageModeAndLineBreaks) {
  struct Case {
    bool hide;
    bool usageMode;
    char const* text;
    char const* expected;
  } const cases[] = {
      {false, false, "a\nb", "a\n  b\n"},
      {false, false, "a\nb\n", "a\n  b\n  "},      // no extra end of line
      {false, false, "", "\n"},
      {false, false, "!tagged\nplain", "tagged\n  plain\n"},
      {true, false, "!tagged\nplain", "plain\n"},
      {true, false, "a\n!tagged\nb", "a\n  b\n"},
      {true, false, "plain\n!tagged", "plain\n  "},  // ends hidden: no end of line
      {false, true, "(-i <x>) \"q\"", "-i <x> q\n"},
      {false, false, "(-i <x>) \"q\"", "(-i <x>) \"q\"\n"},
      // "@" in column 0 or 1: the column counts from 1 on the first line and
      // from 0 after each "\n"; "!" counts as a column.
      {false, false, "@a\n@b\nc@d", "\na\n  \nb\n  c\nd\n"},
      {false, false, "a@\n!@x", "a@\n  \nx\n"},
      {false, false, "!@x", "@x\n"},
  };
  for (auto const& c : cases) {
    Console console;
    if (c.hide) console.ui.hideTaggedLines();
    console.ui.display(console.out, c.text, 2, c.usageMode);
    EXPECT_EQ(console.take(), c.expected) << c.text;
  }
  // Disabled tagged lines are dropped like hidden ones; the indent of 0 leaves "y" unindented.
  Console disabled;
  disabled.ui.disableTaggedLines();
  disabled.ui.display(disabled.out, "!x\ny", 0, false);
  EXPECT_EQ(disabled.take(), "y\n");
}

TEST(ConsoleUI, ProgressMarksCycleAndStopClearsTheLine) {
  Console console;
  console.ui.progressStart();
  for (int i = 0; i < 5; ++i) console.ui.progressStep(i == 1 ? "step" : nullptr);
  console.ui.progressStop();
  EXPECT_EQ(console.take(),
            "\r | \r / step \r - \r \\ \r | \r" + std::string(80, ' ') + "\r");
}

// 20 bytes make two lines of 16. The offset is eight hex digits (0x10 on the second line). A wider
// gap follows the eighth byte. Missing bytes appear as "__" in the hex part and "_" in the
// character part.
TEST(ConsoleUI, DumpWritesOneLinePer16Bytes) {
  Console console;
  console.ui.dump("Data", "ABCDEFGHIJKLMNOPQRST", 20);
  EXPECT_EQ(console.take(),
            "\n  Data\n  " + std::string(72, '-') + "\n" +
            "  00000000: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50 | ABCDEFGHIJKLMNOP\n"
            "  00000010: 51 52 53 54 __ __ __ __  __ __ __ __ __ __ __ __ | QRST____________\n");
}

// getUsage is empty until setUsage. "-7" after -s is taken as a negative value for the 16-bit
// target. The switch asked as "-n" is found as well. Message 10 is not on the command line, so no
// switch and not quiet.
TEST(ConsoleUI, UsageTextAndArgumentQueries) {
  std::vector<char const*> argv = {"prog", "-i", "x", "-n", "'42", "-s", "-7", "w"};
  CosClConsoleUI ui((int)argv.size(), argv.data());
  ui.init(nullptr);
  EXPECT_STREQ(ui.getUsage(), "");
  ui.setUsage("(-i <name>) (-n <count>) (-s <small>) [<word>]", nullptr);
  EXPECT_STREQ(ui.getUsage(), "(-i <name>) (-n <count>) (-s <small>) [<word>]");
  char const* value = nullptr;
  EXPECT_TRUE(ui.hasArgString('i', value));
  EXPECT_STREQ(value, "x");
  EXPECT_FALSE(ui.hasArgString("p", value));
  int32_t number = 0;
  EXPECT_TRUE(ui.hasArgNumval("n", number));
  EXPECT_EQ(number, 42);  // after the leading apostrophe
  int16_t small = 0;
  EXPECT_TRUE(ui.hasArgNumval('s', small));
  EXPECT_EQ(small, -7);
  EXPECT_TRUE(ui.hasArgSwitch("-n"));
  EXPECT_FALSE(ui.hasArgSwitch(10u));  // message 10: "quiet"
  EXPECT_FALSE(ui.mustBeQuiet());
}

TEST(ConsoleUI, TitleAndTextsByMessageNumber) {
  std::vector<char const*> argv = {"/x/prog"};
  std::ostringstream out;
  // init with a title writes to standard output, not to a set stream, so cout is redirected. It is
  // restored before the checks, because out dies at the end of the test while cout would still
  // point at its buffer.
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  CosClConsoleUI ui((int)argv.size(), argv.data());
  ui.init(17u, 18u, nullptr, nullptr);  // "Usage", "Help"
  ui.handleUsageHelp(10u, 0u);         // usage text "quiet", no help
  CosClConsoleUI untitled((int)argv.size(), argv.data());
  // A zero title number writes no line, even with a subtitle number given.
  untitled.init(0u, 18u, nullptr, nullptr);  // no title: no subtitle either
  std::cout.rdbuf(old);
  EXPECT_EQ(out.str(), "\nprog - Usage   Help\n");
  EXPECT_STREQ(ui.getUsage(), "quiet");
}

// ---------------------------------------------------------------------------
// The test program

struct ProgramRun {
  std::string out, err;
  // Stays -1 when the program did not exit normally (see runProgram).
  int exitCode = -1;
};

// The child wrote through a duplicate of this descriptor, which shares its offset, so the offset
// sits at the end; rewinding first is what lets the whole output be read.
std::string readAll(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
  return text;
}

// Runs the test program as "/opt/tools/conprog.bin" (process name conprog)
// with `args`; `input` arrives through a pipe on standard input. With
// `noUsage` the program sets no usage text.
ProgramRun runProgram(std::vector<std::string> const& args, std::string const& input, bool quote,
                      bool noUsage) {
  // Temporary files rather than pipes take the output, so the child never blocks on a full pipe
  // while the parent waits for it.
  FILE* outFile = tmpfile();
  FILE* errFile = tmpfile();
  int in[2];
  EXPECT_EQ(pipe(in), 0);
  pid_t pid = fork();
  // The child drops both pipe ends after dup2, so the parent's write end is the only one. Closing
  // it gives end of input; with empty input that happens at once, as in prompts_end_of_input. Both
  // variables are set or removed explicitly, so the parent's environment cannot change a
  // transcript.
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(fileno(outFile), 1);
    dup2(fileno(errFile), 2);
    close(in[0]);
    close(in[1]);
    if (quote) {
      setenv("COS_CONSOLEUI_QUOTE_STRINGS", "on", 1);
    } else {
      unsetenv("COS_CONSOLEUI_QUOTE_STRINGS");
    }
    if (noUsage) {
      setenv("CONPROG_NO_USAGE", "1", 1);
    } else {
      unsetenv("CONPROG_NO_USAGE");
    }
    std::vector<char*> argv;
    // argv[0] is this path, not the binary's, so the process name in every transcript is
    // "conprog".
    argv.push_back(const_cast<char*>("/opt/tools/conprog.bin"));
    for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TI_CONSOLEUI_PROG, argv.data());
    // Reached only if execv fails; _exit skips the test framework's exit handlers in the forked
    // copy, and 127 will not match any expected code.
    _exit(127);
  }
  close(in[0]);
  if (!input.empty()) {
    EXPECT_EQ(write(in[1], input.data(), input.size()), (ssize_t)input.size());
  }
  close(in[1]);
  int status = 0;
  // The files are read only after the child has ended, so they hold all of its output.
  waitpid(pid, &status, 0);
  ProgramRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = readAll(fileno(outFile));
  run.err = readAll(fileno(errFile));
  fclose(outFile);
  fclose(errFile);
  return run;
}

// The library's compile date as "@LIBDATE@".
std::string normalised(std::string text) {
  // Each occurrence of the compile date becomes "@LIBDATE@", so transcripts stay the same across
  // rebuilds.
  std::string date = CosClConsoleUI::getLibraryCompileDate();
  for (size_t at; (at = text.find(date)) != std::string::npos;)
    text.replace(at, date.size(), "@LIBDATE@");
  return text;
}

std::string transcript(std::string const& name) {
  // Binary mode keeps bytes exact, including the carriage returns of progress marks. A missing
  // transcript reads as empty text.
  std::ifstream file(std::string(TI_TEST_DATA "/consoleui/") + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeTranscript(std::string const& name, std::string const& text) {
  std::ofstream file(std::string(TI_TEST_DATA "/consoleui/") + name, std::ios::binary);
  file << text;
}

TEST(ConsoleProgram, TranscriptsOfCommandLines) {
  struct Case {
    char const* name;
    std::vector<std::string> args;
    char const* input;
    bool quote;
    int exitCode;
    // Defaults to false, so only the row that sets it runs without a usage text.
    bool noUsage = false;
  } const cases[] = {
      {"help", {"-i", "books", "-h"}, "", false, 201},
      {"help_question", {"-?"}, "", false, 201},
      {"usage_error", {"-i", "books", "-z", "-v", "-v", "-v"}, "", false, 201},
      {"not_allowed", {"-i", "books", "-debug", "3"}, "", false, 201},
      {"quiet_fatal", {"-i", "books", "-quiet", "-p"}, "", false, 203},
      // A missing switch is a usage error when there is a usage to show.
      {"missing_argument", {"-v", "word"}, "", false, 201},
      {"missing_argument_no_usage", {"-v", "word"}, "", false, 202, true},
      {"value_expected", {"-i"}, "", false, 203},
      {"numeric_value_expected", {"-i", "books", "-n"}, "", false, 203},
      {"switch_is_no_number", {"-i", "books", "-n", "-v"}, "", false, 203},
      {"type_mismatch", {"-i", "books", "-n", "many"}, "", false, 204},
      {"type_mismatch_quoted", {"-i", "books", "-n", "'-x"}, "", false, 204},
      {"quiet", {"-quiet", "-i", "books", "-v", "w"}, "", false, 0},
      {"copyright", {"-copyright"}, "", false, 201},
      {"quiet_copyright", {"-quiet", "-copyright", "-i"}, "", false, 201},
      {"normal", {"-i", "books", "-p", "/data", "-n", "-5", "alpha", "-12"}, "", false, 0},
      {"normal_quoted", {"-i", "books", "-n", "'42", "-v"}, "", true, 0},
      {"prompts", {"-i", "books", "-ask"},
       "library\nabc\n2000\n-0\n7\nmaybe\ny\n\n", false, 0},
      {"prompts_defaults", {"-i", "books", "-n", "3", "-ask"}, "\n\n\n\n", false, 0},
      {"prompts_end_of_input", {"-i", "books", "-n", "0", "-ask"}, "", false, 203},
  };
  // Any value of the variable, not only 1, switches to rewriting; exit codes are still checked
  // then.
  bool update = getenv("TI_UPDATE_TRANSCRIPTS") != nullptr;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run = runProgram(c.args, c.input, c.quote, c.noUsage);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Both streams are normalised before being written or compared, so stored transcripts hold the
    // placeholder.
    std::string out = normalised(run.out), err = normalised(run.err);
    if (update) {
      writeTranscript(std::string(c.name) + ".out", out);
      writeTranscript(std::string(c.name) + ".err", err);
      continue;
    }
    EXPECT_EQ(out, transcript(std::string(c.name) + ".out"));
    EXPECT_EQ(err, transcript(std::string(c.name) + ".err"));
  }
}

}  // namespace
