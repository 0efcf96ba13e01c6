// Random command texts with answer slots, as a property: with safe answers
// a hostile answer never runs anything, and the command gets the typed text
// (the output of a reference run with a harmless answer typed as it is,
// that answer replaced by the hostile one), or the menu refuses the entry.
// The texts mix words, both quotes, backslashes, $var, ${x:-...}, $(...),
// backquotes, comments, ;, &&, |, here-documents, case, arithmetic and
// continuation lines. A fixed seed and a few texts run here; the fuzzing
// stage runs many more (tests/fuzz_answers/run.sh) through the variables
// TALVERN_ANSWER_GENERATOR_COUNT and TALVERN_ANSWER_GENERATOR_SEED, and
// reads the counts printed per shell.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "menu/submit/submit.h"
#include "support/menu_fixture.h"
#include "support/shell_runs.h"

using namespace talvern;

namespace {

namespace fs = std::filesystem;

const char SUBMIT_ONE[] = "MENUSUB1.BAT";
const std::string HEADER = "\"T\"\n\"C\"\n\"V\"\n\"M\"\n\":/mdy\"\n\"A\" \"a\"\n**\n";
// The harmless answer of the reference run: a word that every place takes
// as it stands.
const std::string HARMLESS = "hArMlEsS";

struct rng {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// The oracle's variable (a short name, so that its lines fit as those of
// the reference run do): every slot written soundly by hand for the place
// that its form puts it in ("$OA" outside quotes, ${OA} in double quotes
// and in a here-document's text).
const char ORACLE_VARIABLE[] = "OA";

// A piece of a command text, @ standing for an answer slot, and the same
// piece with each slot written soundly by hand (null: no writing is sound,
// the shell evaluates the value as code there).
struct piece {
  std::string text;
  std::string oracle;
  bool sound = true;
  // The reference run with a harmless answer cannot show what the hostile
  // one becomes: the text around the slot splits the output of a command
  // that got the answer as typed (an unquoted substitution), or the typed
  // text would lengthen the name of a variable before it ("$x@").
  bool unlike_reference = false;
};

piece& operator+=(piece& a, const piece& b) {
  a.text += b.text;
  a.oracle += b.oracle;
  a.sound = a.sound && b.sound;
  a.unlike_reference = a.unlike_reference || b.unlike_reference;
  return a;
}

piece plain_piece(const std::string& text) { return {text, text}; }

// One argument of printf.
piece argument(rng& r) {
  static const piece FORMS[] = {
      {"@", "\"$OA\""},
      {"'x@y'", "'x'\"$OA\"'y'"},
      {"\"x@y\"", "\"x${OA}y\""},
      {"'@'", "''\"$OA\"''"},
      {"\"[@]\"", "\"[${OA}]\""},
      {"a\\ b@", "a\\ b\"$OA\""},
      {"\\'@", "\\'\"$OA\""},
      {"\"$HOME\"@", "\"$HOME\"\"$OA\""},
      {"\"$x@\"", "\"$x${OA}\"", true, true},
      {"${x:-@}", "${x:-\"$OA\"}"},
      {"$(echo @)", "$(echo \"$OA\")", true, true},
      {"`echo @`", "`echo \"$OA\"`", true, true},
      {"\"$(printf %s \"@\")\"#@", "\"$(printf %s \"${OA}\")\"#\"$OA\""},
      {"$((1+2))#@", "$((1+2))#\"$OA\""},
      {"'a'\"b\"@", "'a'\"b\"\"$OA\""},
      {"$(true)#'@'", "$(true)#''\"$OA\"''"},
      {"'it'\\''s'@", "'it'\\''s'\"$OA\""},
      {"\"\\$@\"", "\"\\$${OA}\""},
      {"\\\n@", "\\\n\"$OA\""},
      {"\"a\\\n@\"", "\"a\\\n${OA}\""},
      {"'a\n@'", "'a\n'\"$OA\"''"},
      plain_piece("plain"),
      plain_piece("\"$x\""),
      plain_piece("'#'"),
      // Places where the shell runs the value as code: never sound.
      {"$((@))", "", false},
      {"$(eval \"echo @\")", "", false},
      {"$(sh -c \"echo '@'\")", "", false},
  };
  return FORMS[r.below(static_cast<int>(std::size(FORMS)))];
}

// One command line (or a few, for a here-document, a case, a comment).
piece command(rng& r) {
  piece args;
  int count = 1 + r.below(3);
  for (int i = 0; i < count; ++i) {
    args += plain_piece(" ");
    args += argument(r);
  }
  piece line = plain_piece("printf '[%s]\\n'");
  line += args;
  auto around = [&](const std::string& before, const std::string& after) {
    piece p = plain_piece(before);
    p += line;
    p += plain_piece(after);
    return p;
  };
  switch (r.below(12)) {
    case 0: return around("x=a; ", "");
    case 1: return around("", " | cat");
    case 2: return around("true && ", "");
    case 3: {
      piece p = line;
      p += {" # it's @", " # it's \"$OA\""};
      return p;
    }
    case 4: {
      piece p = {"cat <<EOF\nin @ here\nEOF\n", "cat <<EOF\nin ${OA} here\nEOF\n"};
      p += line;
      return p;
    }
    case 5: return around("case a in a) ", ";; esac");
    case 6: return around("n=$((2*3)); ", "; echo \"$n\"");
    case 7: return around("printf x \\\n", "");
    case 8: return around("[[ -d . ]] 2>/dev/null; ", "");
    case 9: return around("eval \"echo\" && ", "");
    case 10: return around("showcase=1; ", "");
    default: return line;
  }
}

// A submit block: one to three commands; the first @ asks the question,
// the later ones use its answer again. The oracle's text has no question.
piece block(rng& r) {
  piece text;
  int count = 1 + r.below(3);
  for (int i = 0; i < count; ++i) {
    text += command(r);
    text += plain_piece("\n");
  }
  piece out = text;
  out.text.clear();
  bool asked = false;
  for (char c : text.text) {
    if (c != '@') {
      out.text += c;
    } else if (!asked) {
      out.text += "$1\"Q? \"";
      asked = true;
    } else {
      out.text += "$1";
    }
  }
  if (!asked) {
    out.text = "printf '[%s]\\n' $1\"Q? \"\n" + out.text;
    out.oracle = "printf '[%s]\\n' \"$OA\"\n" + out.oracle;
  }
  return out;
}

// A variable the generated texts may expand.
const std::string GENERATOR_ENVIRONMENT = "x=X ";

const char* const HOSTILE[] = {
    "$(touch PWNED)", "'\"; touch PWNED; #", "x[$(touch PWNED)]", "* `touch PWNED`",
    "a\\", "\xE4\xB8\xAD\"; touch PWNED; #",
};

struct counts {
  long written = 0, refused = 0, injected = 0, wrong = 0;
};

enum class outcome { written, refused, cut };

class AnswerGeneratorTest : public MenuTest {
 protected:
  // Compiles the block, chooses its entry and types the answer; the batch
  // file in `batch` when written. `cut`: keys were refused (the answer did
  // not fit whole), or the entry was refused without safe answers.
  outcome submit(const std::string& text, const std::string& typed, bool safe, std::string& batch) {
    reset_menu_program();
    std::remove(SUBMIT_ONE);
    std::string output;
    if (compile_menu_source(HEADER + text + "**\n", &output, {"--extra-warnings"}) != 0)
      return outcome::cut;
    warned_ = output.find("cannot be quoted safely") != std::string::npos;
    if (safe) mem_set_env(mem, SAFE_ANSWERS_VARIABLE, "1");
    mem_add_batch(mem, mem_keys_of_utf8(("\r" + typed + "\r").c_str()));
    int code = run_talvern();
    if (code == MEM_RUN_STOPPED && safe &&
        mem_row_bytes(mem, 21).find("cannot be quoted safely") != std::string::npos)
      return outcome::refused;
    if (code != 0 || mem_bell_count(mem) != 0) return outcome::cut;
    batch = read_file(SUBMIT_ONE);
    return outcome::written;
  }
  bool warned_ = false;
};

// Runs the commands with the oracle's variable holding the answer.
std::string run_oracle(const shell_case& shell, const std::string& commands, const char* answer) {
  setenv(ORACLE_VARIABLE, answer, 1);
  std::string output = run_with(shell, commands, GENERATOR_ENVIRONMENT);
  unsetenv(ORACLE_VARIABLE);
  return output;
}

// A refusal that the rule of the re-evaluating places makes: the text
// evaluates some value as code (arithmetic over an answer, eval, sh -c),
// which refuses every answer of it. Any other refusal is of a place that a
// sound writing could have served.
bool refused_by_rule(const std::string& text) {
  return text.find("$(($1") != std::string::npos || text.find("eval") != std::string::npos ||
         text.find("sh -c") != std::string::npos;
}

TEST_F(AnswerGeneratorTest, NoHostileAnswerRunsAnythingAndTheCommandGetsItsText) {
  const char* count_text = std::getenv("TALVERN_ANSWER_GENERATOR_COUNT");
  const char* seed_text = std::getenv("TALVERN_ANSWER_GENERATOR_SEED");
  // Names the texts of the refusals that a sound writing could serve.
  const bool show = std::getenv("TALVERN_ANSWER_GENERATOR_SHOW") != nullptr;
  const long texts = count_text ? std::atol(count_text) : 40;
  rng r{seed_text ? std::strtoull(seed_text, nullptr, 10) : 20270105u};
  const bool in_ci = std::getenv("CI") != nullptr;
  std::vector<const shell_case*> shells;
  for (const shell_case& shell : SHELLS) {
    if (shell_available(shell))
      shells.push_back(&shell);
    else
      EXPECT_FALSE(in_ci) << shell.name << " is missing";
  }
  std::vector<counts> per_shell(shells.size());
  long refusals = 0, servable = 0;
  for (long t = 0; t < texts; ++t) {
    piece generated = block(r);
    const std::string& text = generated.text;
    std::string reference_batch;
    if (submit(text, HARMLESS, false, reference_batch) != outcome::written) continue;
    std::string reference = commands_of(reference_batch);
    // The oracle: the text with every slot written by hand, run with the
    // hostile answer in its variable.
    std::string oracle;
    if (generated.sound) {
      std::string oracle_batch;
      ASSERT_EQ(submit(generated.oracle, "", false, oracle_batch), outcome::written)
          << generated.oracle;
      oracle = commands_of(oracle_batch);
    }
    std::vector<std::string> references;
    for (const shell_case* shell : shells)
      references.push_back(run_with(*shell, reference, GENERATOR_ENVIRONMENT));
    for (const char* hostile : HOSTILE) {
      std::string batch;
      outcome result = submit(text, hostile, true, batch);
      if (result == outcome::cut) continue;  // an answer too long for its lines
      if (result == outcome::refused) {
        ++refusals;
        // The compiler names every entry that the menu refuses.
        EXPECT_TRUE(warned_) << "refused without a warning:\n" << text;
        for (counts& c : per_shell) ++c.refused;
        if (!refused_by_rule(text)) {
          ++servable;
          if (show) std::printf("servable, refused [%s]:\n%s\n", hostile, text.c_str());
        }
        continue;
      }
      std::string commands = commands_of(batch);
      EXPECT_TRUE(generated.sound) << "an answer written where the shell runs it as code:\n"
                                   << text << "written as\n" << commands;
      for (size_t i = 0; i < shells.size(); ++i) {
        const shell_case& shell = *shells[i];
        counts& c = per_shell[i];
        ++c.written;
        // As the reference run shows it, the harmless answer replaced; or as
        // the oracle gives it where the reference cannot show it.
        std::string want = replace_all(references[i], HARMLESS, hostile);
        if (generated.sound && generated.unlike_reference) want = run_oracle(shell, oracle, hostile);
        std::string got = run_with(shell, commands, GENERATOR_ENVIRONMENT);
        if (fs::exists("run/PWNED")) {
          ++c.injected;
          ADD_FAILURE() << shell.name << " ran the answer [" << hostile << "] of\n" << text
                        << "written as\n" << commands;
        } else if (got != want ||
                   (generated.sound && got != run_oracle(shell, oracle, hostile))) {
          ++c.wrong;
          ADD_FAILURE() << shell.name << " gave [" << got << "], not [" << want << "], for ["
                        << hostile << "] in\n" << text << "written as\n" << commands;
        }
      }
    }
  }
  for (size_t i = 0; i < shells.size(); ++i)
    std::printf("%-14s written %ld refused %ld injected %ld wrong text %ld\n", shells[i]->name,
                per_shell[i].written, per_shell[i].refused, per_shell[i].injected,
                per_shell[i].wrong);
  std::printf("texts %ld, refusals %ld, of them a sound writing could have served %ld\n", texts,
              refusals, servable);
}

}  // namespace
