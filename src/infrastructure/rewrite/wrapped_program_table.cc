// The table of wrapped programs and of the options each may carry (see
// wrapped_programs.h). Every option is listed in its exact spelling; only
// options that read, list, filter, format or choose what to build and test
// are here. Left out on purpose, among others: whatever writes a file of its
// own (`sort -o`, `tree -o`, `--output`, `--junitxml`), runs another program
// or loads code (`find -exec`, `rg --pre`, `fd -x`, `git grep -O`,
// `--plugin`, `--require`, `gcc -wrapper`), reads options or patterns from a
// file (`grep -f`, `@file`), follows links (`-L`, `-R`), follows output that
// never ends (`tail -f`, `--watch`, `logs -f`), fixes files in place
// (`--fix`, `--write`, `-a`), and every global option of a tool whose
// subcommands are listed (`git -C`, `docker -H`, `kubectl --kubeconfig`).

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "infrastructure/rewrite/wrapped_programs.h"

namespace drov::infrastructure::rewrite {

namespace {

// The lists keep several options a line; clang-format would give each its own.
// clang-format off

using K = ValueKind;
using Words = std::string_view[];

constexpr CommandRules Getopt(std::span<const OptionRule> options) { return {options}; }

// One list of options from several: what subcommands share, and their own.
template <std::size_t... N>
constexpr std::array<OptionRule, (N + ...)> Join(const OptionRule (&... parts)[N]) {
  std::array<OptionRule, (N + ...)> joined{};
  auto out = joined.begin();
  ((out = std::copy(std::begin(parts), std::end(parts), out)), ...);
  return joined;
}
constexpr CommandRules WordOptions(std::span<const OptionRule> options) {
  return {options, OptionSyntax::kWords};
}

// --- Version control: git's reading subcommands, each first after `git` ---

constexpr Words kGitColor = {"always", "never", "auto"};
constexpr Words kGitUntracked = {"no", "normal", "all"};
constexpr Words kGitPorcelain = {"v1", "v2"};
constexpr OptionRule kGitStatus[] = {
    {"-s"}, {"--short"}, {"-b"}, {"--branch"}, {"--porcelain", K::kWord, kGitPorcelain, true},
    {"--long"}, {"-v"}, {"-u", K::kWord, kGitUntracked, true},
    {"--untracked-files", K::kWord, kGitUntracked, true}, {"--ignored"}, {"--no-renames"},
    {"--ahead-behind"}, {"--no-ahead-behind"},
};
// What diff, log and show share for the changes they print.
constexpr OptionRule kGitDiffOutput[] = {
    {"-p"}, {"--patch"}, {"-s"}, {"--no-patch"}, {"--stat"}, {"--shortstat"}, {"--numstat"},
    {"--name-only"}, {"--name-status"}, {"--summary"}, {"--raw"}, {"-U", K::kNumber},
    {"--unified", K::kNumber}, {"-w"}, {"--ignore-all-space"}, {"-b"}, {"--ignore-space-change"},
    {"--ignore-blank-lines"}, {"-M"}, {"--find-renames"}, {"--no-renames"},
    {"--color", K::kWord, kGitColor, true}, {"--no-color"}, {"--word-diff"}, {"--minimal"},
    {"--patience"}, {"--histogram"}, {"--diff-filter", K::kPattern}, {"--relative"}, {"--abbrev"},
    {"--full-index"}, {"--binary"}, {"--check"}, {"-R"}, {"--no-prefix"},
};
constexpr OptionRule kGitDiffOwn[] = {
    {"--cached"}, {"--staged"}, {"--merge-base"}, {"-q"}, {"--quiet"}, {"--exit-code"},
};
constexpr auto kGitDiff = Join(kGitDiffOutput, kGitDiffOwn);
// What log and show share for the commits they print.
constexpr OptionRule kGitCommitOutput[] = {
    {"--oneline"}, {"--format", K::kPattern}, {"--pretty", K::kPattern, {}, true},
    {"--abbrev-commit"}, {"--no-abbrev-commit"}, {"--decorate"}, {"--no-decorate"},
    {"--date", K::kPattern}, {"--show-signature"}, {"--notes"}, {"--no-notes"},
};
constexpr OptionRule kGitLogOwn[] = {
    {"-n", K::kNumber}, {"--max-count", K::kNumber}, {"--skip", K::kNumber}, {"--graph"}, {"--all"},
    {"--branches"}, {"--tags"}, {"--remotes"}, {"--reverse"}, {"--merges"}, {"--no-merges"},
    {"--first-parent"}, {"--follow"}, {"--author", K::kPattern}, {"--committer", K::kPattern},
    {"--grep", K::kPattern}, {"-i"}, {"--regexp-ignore-case"}, {"--all-match"}, {"--invert-grep"},
    {"-E"}, {"-F"}, {"--since", K::kPattern}, {"--after", K::kPattern}, {"--until", K::kPattern},
    {"--before", K::kPattern}, {"-S", K::kPattern}, {"-G", K::kPattern}, {"--pickaxe-all"},
    {"--left-right"}, {"--cherry-pick"}, {"--topo-order"}, {"--date-order"},
    {"--simplify-by-decoration"},
};
constexpr auto kGitLog = Join(kGitDiffOutput, kGitCommitOutput, kGitLogOwn);
constexpr auto kGitShow = Join(kGitDiffOutput, kGitCommitOutput);
constexpr OptionRule kGitBlame[] = {
    {"-L", K::kPattern}, {"-w"}, {"-s"}, {"-e"}, {"--show-email"}, {"-l"}, {"-t"}, {"-n"}, {"-f"},
    {"-p"}, {"--porcelain"}, {"--line-porcelain"}, {"--date", K::kPattern},
};
constexpr OptionRule kGitGrep[] = {
    {"-n"}, {"--line-number"}, {"-i"}, {"--ignore-case"}, {"-w"}, {"--word-regexp"}, {"-v"},
    {"--invert-match"}, {"-l"}, {"--files-with-matches"}, {"-L"}, {"--files-without-match"}, {"-c"},
    {"--count"}, {"-h"}, {"-H"}, {"-o"}, {"--only-matching"}, {"-q"}, {"--quiet"}, {"-E"},
    {"--extended-regexp"}, {"-F"}, {"--fixed-strings"}, {"-G"}, {"-P"}, {"-I"}, {"--cached"},
    {"--untracked"}, {"--heading"}, {"--break"}, {"--full-name"}, {"-e", K::kPattern}, {"--and"},
    {"--or"}, {"--not"}, {"--all-match"}, {"-A", K::kNumber}, {"-B", K::kNumber},
    {"-C", K::kNumber}, {"--after-context", K::kNumber}, {"--before-context", K::kNumber},
    {"--context", K::kNumber}, {"-m", K::kNumber}, {"--max-count", K::kNumber},
    {"--max-depth", K::kNumber}, {"--color", K::kWord, kGitColor, true}, {"--no-color"},
};
constexpr OptionRule kGitLsFiles[] = {
    {"-c"}, {"--cached"}, {"-m"}, {"--modified"}, {"-d"}, {"--deleted"}, {"-o"}, {"--others"},
    {"--exclude-standard"}, {"-s"}, {"--stage"}, {"-u"}, {"--unmerged"}, {"-z"}, {"--full-name"},
    {"--directory"}, {"--no-empty-directory"}, {"-t"}, {"-v"}, {"--deduplicate"}, {"--eol"},
};
constexpr OptionRule kGitShortlog[] = {
    {"-s"}, {"--summary"}, {"-n"}, {"--numbered"}, {"-e"}, {"--email"}, {"--since", K::kPattern},
    {"--until", K::kPattern}, {"--all"}, {"--no-merges"},
};
constexpr CommandForm kGit[] = {
    {"status", Getopt(kGitStatus)}, {"diff", Getopt(kGitDiff)},
    {"log", {kGitLog, OptionSyntax::kGetopt, /*counts=*/true}}, {"show", Getopt(kGitShow)},
    {"blame", Getopt(kGitBlame)}, {"grep", {kGitGrep, OptionSyntax::kGetopt, /*counts=*/true}},
    {"ls-files", Getopt(kGitLsFiles)}, {"shortlog", Getopt(kGitShortlog)},
};

// --- Reading and listing ---

constexpr Words kColor = {"always", "never", "auto", "yes", "no", "force", "tty", "if-tty", "none"};
constexpr Words kLsSort = {"none", "size", "time", "version", "extension", "width"};
constexpr OptionRule kLs[] = {
    {"-l"}, {"-a"}, {"-A"}, {"-h"}, {"-t"}, {"-r"}, {"-S"}, {"-R"}, {"-1"}, {"-d"}, {"-F"}, {"-p"},
    {"-i"}, {"-s"}, {"-n"}, {"-o"}, {"-g"}, {"-G"}, {"-X"}, {"-U"}, {"-v"}, {"-c"}, {"-u"}, {"-C"},
    {"-m"}, {"-x"}, {"-Q"}, {"-k"}, {"--all"}, {"--almost-all"}, {"--human-readable"},
    {"--reverse"}, {"--recursive"}, {"--directory"}, {"--classify"}, {"--inode"}, {"--size"},
    {"--numeric-uid-gid"}, {"--group-directories-first"}, {"--full-time"}, {"--si"},
    {"--color", K::kWord, kColor, true}, {"--sort", K::kWord, kLsSort}, {"-I", K::kPattern},
    {"--ignore", K::kPattern}, {"--hide", K::kPattern}, {"--time-style", K::kPattern},
};
constexpr OptionRule kTree[] = {
    {"-a"}, {"-d"}, {"-f"}, {"-i"}, {"-F"}, {"-s"}, {"-h"}, {"-D"}, {"-C"}, {"-n"}, {"-p"}, {"-u"},
    {"-g"}, {"-Q"}, {"-N"}, {"-r"}, {"-t"}, {"-v"}, {"-L", K::kNumber}, {"-I", K::kPattern},
    {"-P", K::kPattern}, {"--dirsfirst"}, {"--noreport"}, {"--gitignore"}, {"--prune"},
    {"--matchdirs"}, {"--ignore-case"}, {"--du"},
};
constexpr Words kFindTypes = {"f", "d", "l", "p", "s", "b", "c", "f,d", "d,f"};
constexpr Words kRegexTypes = {"findutils-default", "emacs", "posix-basic", "posix-egrep",
                               "posix-extended", "egrep", "grep", "awk"};
constexpr OptionRule kFind[] = {
    {"-name", K::kPattern}, {"-iname", K::kPattern}, {"-path", K::kPattern},
    {"-ipath", K::kPattern}, {"-wholename", K::kPattern}, {"-regex", K::kPattern},
    {"-iregex", K::kPattern}, {"-regextype", K::kWord, kRegexTypes}, {"-lname", K::kPattern},
    {"-type", K::kWord, kFindTypes}, {"-xtype", K::kWord, kFindTypes}, {"-maxdepth", K::kNumber},
    {"-mindepth", K::kNumber}, {"-size", K::kPattern}, {"-mtime", K::kPattern},
    {"-mmin", K::kPattern}, {"-atime", K::kPattern}, {"-amin", K::kPattern},
    {"-ctime", K::kPattern}, {"-cmin", K::kPattern}, {"-newer", K::kPath}, {"-perm", K::kPattern},
    {"-user", K::kPattern}, {"-group", K::kPattern}, {"-links", K::kPattern},
    {"-printf", K::kPattern}, {"-empty"}, {"-executable"}, {"-readable"}, {"-writable"},
    {"-nouser"}, {"-nogroup"}, {"-print"}, {"-print0"}, {"-ls"}, {"-prune"}, {"-quit"}, {"-depth"},
    {"-xdev"}, {"-mount"}, {"-true"}, {"-false"}, {"-not"}, {"-a"}, {"-and"}, {"-o"}, {"-or"},
    {"-daystart"}, {"-noleaf"},
};
constexpr Words kFdTypes = {"f", "file", "d", "directory", "l", "symlink", "x", "executable",
                            "e", "empty", "s", "socket", "p", "pipe"};
constexpr OptionRule kFd[] = {
    {"-t", K::kWord, kFdTypes}, {"--type", K::kWord, kFdTypes}, {"-e", K::kPattern},
    {"--extension", K::kPattern}, {"-H"}, {"--hidden"}, {"-I"}, {"--no-ignore"}, {"-u"},
    {"--unrestricted"}, {"-d", K::kNumber}, {"--max-depth", K::kNumber},
    {"--min-depth", K::kNumber}, {"--exact-depth", K::kNumber}, {"-g"}, {"--glob"}, {"-F"},
    {"--fixed-strings"}, {"-i"}, {"--ignore-case"}, {"-s"}, {"--case-sensitive"}, {"-a"},
    {"--absolute-path"}, {"-p"}, {"--full-path"}, {"-E", K::kPattern}, {"--exclude", K::kPattern},
    {"-0"}, {"--print0"}, {"--max-results", K::kNumber}, {"-1"}, {"-q"}, {"--quiet"},
    {"--color", K::kWord, kColor}, {"-c", K::kWord, kColor},
};
constexpr OptionRule kDu[] = {
    {"-s"}, {"-h"}, {"-a"}, {"-c"}, {"-k"}, {"-m"}, {"-b"}, {"-x"}, {"-d", K::kNumber},
    {"--max-depth", K::kNumber}, {"--summarize"}, {"--human-readable"}, {"--all"}, {"--total"},
    {"--apparent-size"}, {"--si"}, {"--one-file-system"}, {"--exclude", K::kPattern}, {"--time"},
    {"--inodes"},
};
constexpr OptionRule kDf[] = {
    {"-h"}, {"-H"}, {"-T"}, {"-i"}, {"-l"}, {"-k"}, {"-m"}, {"-a"}, {"-P"}, {"--human-readable"},
    {"--si"}, {"--print-type"}, {"--inodes"}, {"--local"}, {"--all"}, {"--total"},
};
constexpr OptionRule kPs[] = {
    {"-e"}, {"-f"}, {"-F"}, {"-A"}, {"-a"}, {"-x"}, {"-l"}, {"-w"}, {"-H"}, {"-u", K::kPattern},
    {"-o", K::kPattern}, {"-p", K::kPattern}, {"-C", K::kPattern}, {"--sort", K::kPattern},
    {"--forest"}, {"--no-headers"},
};
constexpr OptionRule kStat[] = {
    {"-c", K::kPattern}, {"--format", K::kPattern}, {"--printf", K::kPattern}, {"-t"}, {"--terse"},
    {"-f"}, {"--file-system"},
};
constexpr OptionRule kFile[] = {
    {"-b"}, {"--brief"}, {"-i"}, {"--mime"}, {"--mime-type"}, {"--mime-encoding"}, {"-k"},
    {"--keep-going"}, {"-N"}, {"--no-pad"}, {"-E"},
};
constexpr OptionRule kCat[] = {
    {"-n"}, {"-b"}, {"-s"}, {"-A"}, {"-E"}, {"-T"}, {"-v"}, {"-e"}, {"-t"}, {"--number"},
    {"--number-nonblank"}, {"--squeeze-blank"}, {"--show-all"}, {"--show-ends"}, {"--show-tabs"},
    {"--show-nonprinting"},
};
constexpr OptionRule kHead[] = {
    {"-n", K::kNumber}, {"-c", K::kNumber}, {"--lines", K::kNumber}, {"--bytes", K::kNumber},
    {"-q"}, {"-v"}, {"--quiet"}, {"--silent"}, {"--verbose"}, {"-z"}, {"--zero-terminated"},
};
constexpr OptionRule kWc[] = {
    {"-l"}, {"-w"}, {"-c"}, {"-m"}, {"-L"}, {"--lines"}, {"--words"}, {"--bytes"}, {"--chars"},
    {"--max-line-length"},
};
constexpr Words kBinaryFiles = {"binary", "text", "without-match"};
constexpr OptionRule kGrep[] = {
    {"-r"}, {"--recursive"}, {"-n"}, {"--line-number"}, {"-i"}, {"--ignore-case"}, {"-l"},
    {"--files-with-matches"}, {"-L"}, {"--files-without-match"}, {"-c"}, {"--count"}, {"-v"},
    {"--invert-match"}, {"-w"}, {"--word-regexp"}, {"-x"}, {"--line-regexp"}, {"-o"},
    {"--only-matching"}, {"-h"}, {"--no-filename"}, {"-H"}, {"--with-filename"}, {"-s"},
    {"--no-messages"}, {"-q"}, {"--quiet"}, {"--silent"}, {"-E"}, {"--extended-regexp"}, {"-F"},
    {"--fixed-strings"}, {"-G"}, {"--basic-regexp"}, {"-P"}, {"--perl-regexp"}, {"-I"}, {"-a"},
    {"--text"}, {"-b"}, {"--byte-offset"}, {"-T"}, {"--initial-tab"}, {"-Z"}, {"--null"}, {"-z"},
    {"--null-data"}, {"-U"}, {"--binary"}, {"--line-buffered"}, {"-e", K::kPattern},
    {"--regexp", K::kPattern}, {"-A", K::kNumber}, {"-B", K::kNumber}, {"-C", K::kNumber},
    {"--after-context", K::kNumber}, {"--before-context", K::kNumber}, {"--context", K::kNumber},
    {"-m", K::kNumber}, {"--max-count", K::kNumber}, {"--include", K::kPattern},
    {"--exclude", K::kPattern}, {"--exclude-dir", K::kPattern}, {"--color", K::kWord, kColor, true},
    {"--colour", K::kWord, kColor, true}, {"--binary-files", K::kWord, kBinaryFiles},
};
constexpr Words kRgSort = {"path", "modified", "accessed", "created", "none"};
constexpr OptionRule kRg[] = {
    {"-n"}, {"--line-number"}, {"-N"}, {"--no-line-number"}, {"-i"}, {"--ignore-case"}, {"-S"},
    {"--smart-case"}, {"-s"}, {"--case-sensitive"}, {"-w"}, {"--word-regexp"}, {"-x"},
    {"--line-regexp"}, {"-l"}, {"--files-with-matches"}, {"--files-without-match"}, {"-c"},
    {"--count"}, {"--count-matches"}, {"-v"}, {"--invert-match"}, {"-F"}, {"--fixed-strings"},
    {"-o"}, {"--only-matching"}, {"-U"}, {"--multiline"}, {"-P"}, {"--pcre2"}, {"-u"}, {"--hidden"},
    {"--no-ignore"}, {"--no-ignore-vcs"}, {"--files"}, {"--no-heading"}, {"--heading"}, {"-H"},
    {"--with-filename"}, {"-I"}, {"--no-filename"}, {"--column"}, {"--vimgrep"}, {"--json"},
    {"--stats"}, {"-p"}, {"--pretty"}, {"-q"}, {"--quiet"}, {"-a"}, {"--text"}, {"-0"}, {"--null"},
    {"--trim"}, {"-e", K::kPattern}, {"--regexp", K::kPattern}, {"-g", K::kPattern},
    {"--glob", K::kPattern}, {"--iglob", K::kPattern}, {"-t", K::kPattern}, {"--type", K::kPattern},
    {"-T", K::kPattern}, {"--type-not", K::kPattern}, {"-A", K::kNumber}, {"-B", K::kNumber},
    {"-C", K::kNumber}, {"--after-context", K::kNumber}, {"--before-context", K::kNumber},
    {"--context", K::kNumber}, {"-m", K::kNumber}, {"--max-count", K::kNumber}, {"-d", K::kNumber},
    {"--max-depth", K::kNumber}, {"-j", K::kNumber}, {"--threads", K::kNumber}, {"-M", K::kNumber},
    {"--max-columns", K::kNumber}, {"--max-filesize", K::kPattern}, {"-r", K::kPattern},
    {"--replace", K::kPattern}, {"--sort", K::kWord, kRgSort}, {"--sortr", K::kWord, kRgSort},
    {"--color", K::kWord, kColor},
};
constexpr OptionRule kDiff[] = {
    {"-u"}, {"-U", K::kNumber}, {"--unified", K::kNumber}, {"-c"}, {"-C", K::kNumber}, {"-r"},
    {"--recursive"}, {"-q"}, {"--brief"}, {"-s"}, {"--report-identical-files"}, {"-N"},
    {"--new-file"}, {"-w"}, {"--ignore-all-space"}, {"-b"}, {"--ignore-space-change"}, {"-B"},
    {"--ignore-blank-lines"}, {"-i"}, {"--ignore-case"}, {"-y"}, {"--side-by-side"}, {"-a"},
    {"--text"}, {"--strip-trailing-cr"}, {"-p"}, {"--show-c-function"}, {"-x", K::kPattern},
    {"--exclude", K::kPattern}, {"--color", K::kWord, kColor, true}, {"-W", K::kNumber},
    {"--width", K::kNumber}, {"--suppress-common-lines"},
};
constexpr OptionRule kCmp[] = {
    {"-s"}, {"--silent"}, {"--quiet"}, {"-l"}, {"--verbose"}, {"-b"}, {"--print-bytes"},
    {"-n", K::kNumber}, {"--bytes", K::kNumber},
};
constexpr OptionRule kSort[] = {
    {"-n"}, {"-r"}, {"-u"}, {"-h"}, {"-V"}, {"-f"}, {"-b"}, {"-g"}, {"-M"}, {"-s"}, {"-c"}, {"-C"},
    {"-d"}, {"-i"}, {"-R"}, {"-z"}, {"-k", K::kPattern}, {"--key", K::kPattern},
    {"-t", K::kPattern}, {"--field-separator", K::kPattern}, {"--numeric-sort"}, {"--reverse"},
    {"--unique"}, {"--human-numeric-sort"}, {"--version-sort"}, {"--ignore-case"}, {"--stable"},
    {"--general-numeric-sort"}, {"--check"},
};

// --- Builds ---

constexpr OptionRule kMake[] = {
    {"-j", K::kNumber, {}, true}, {"--jobs", K::kNumber, {}, true}, {"-k"}, {"--keep-going"},
    {"-s"}, {"--silent"}, {"--quiet"}, {"-B"}, {"--always-make"}, {"-n"}, {"--dry-run"},
    {"--just-print"}, {"-q"}, {"--question"}, {"-i"}, {"--ignore-errors"}, {"-w"},
    {"--print-directory"}, {"--no-print-directory"}, {"-C", K::kPath}, {"--directory", K::kPath},
    {"-f", K::kPath}, {"--file", K::kPath}, {"--makefile", K::kPath},
};
constexpr OptionRule kCmakeBuild[] = {
    {"--target", K::kPattern}, {"-t", K::kPattern}, {"-j", K::kNumber}, {"--parallel", K::kNumber},
    {"--config", K::kPattern}, {"--clean-first"}, {"-v"}, {"--verbose"},
};
constexpr Words kCtestNoTests = {"error", "ignore"};
constexpr OptionRule kCtest[] = {
    {"--output-on-failure"}, {"-R", K::kPattern}, {"--tests-regex", K::kPattern},
    {"-E", K::kPattern}, {"--exclude-regex", K::kPattern}, {"-L", K::kPattern},
    {"--label-regex", K::kPattern}, {"-LE", K::kPattern}, {"--label-exclude", K::kPattern},
    {"-j", K::kNumber}, {"--parallel", K::kNumber}, {"-V"}, {"--verbose"}, {"-VV"},
    {"--extra-verbose"}, {"-N"}, {"--show-only"}, {"--rerun-failed"}, {"--test-dir", K::kPath},
    {"-C", K::kPattern}, {"--build-config", K::kPattern}, {"--timeout", K::kNumber},
    {"--stop-on-failure"}, {"-Q"}, {"--quiet"}, {"--progress"},
    {"--no-tests", K::kWord, kCtestNoTests}, {"-I", K::kPattern},
};
constexpr OptionRule kNinja[] = {
    {"-C", K::kPath}, {"-j", K::kNumber}, {"-k", K::kNumber}, {"-l", K::kNumber}, {"-v"},
    {"--verbose"}, {"-n"}, {"--quiet"},
};
constexpr Words kCargoMessageFormat = {"human", "short", "json"};
constexpr Words kCargoColor = {"auto", "always", "never"};
constexpr OptionRule kCargo[] = {
    {"--release"}, {"-r"}, {"-p", K::kPattern}, {"--package", K::kPattern}, {"--workspace"},
    {"--all"}, {"--exclude", K::kPattern}, {"--lib"}, {"--bins"}, {"--bin", K::kPattern},
    {"--tests"}, {"--test", K::kPattern}, {"--benches"}, {"--bench", K::kPattern}, {"--examples"},
    {"--example", K::kPattern}, {"--all-targets"}, {"--doc"}, {"--no-run"}, {"--no-fail-fast"},
    {"--features", K::kPattern}, {"-F", K::kPattern}, {"--all-features"}, {"--no-default-features"},
    {"--target", K::kPattern}, {"--profile", K::kPattern}, {"-j", K::kNumber},
    {"--jobs", K::kNumber}, {"-q"}, {"--quiet"}, {"-v"}, {"-vv"}, {"--verbose"}, {"--locked"},
    {"--offline"}, {"--frozen"}, {"--message-format", K::kWord, kCargoMessageFormat},
    {"--color", K::kWord, kCargoColor}, {"--keep-going"}, {"--timings"}, {"--no-deps"},
    {"--document-private-items"}, {"-i", K::kPattern}, {"--invert", K::kPattern},
    {"-e", K::kPattern}, {"--edges", K::kPattern}, {"-d"}, {"--duplicates"},
    {"--depth", K::kNumber},
};
// What follows `--` goes to the test binary or to clippy.
constexpr CommandRules kCargoRules = {kCargo, OptionSyntax::kGetopt, false, /*double_dash=*/false};
constexpr CommandForm kCargoForms[] = {
    {"build", kCargoRules}, {"check", kCargoRules}, {"test", kCargoRules}, {"clippy", kCargoRules},
    {"doc", kCargoRules}, {"bench", kCargoRules}, {"tree", kCargoRules},
};
constexpr Words kGoMod = {"readonly", "vendor", "mod"};
constexpr Words kGoBool = {"true", "false", "auto"};
// The build flags every listed go subcommand shares.
constexpr OptionRule kGoBuildFlags[] = {
    {"-v"}, {"-x"}, {"-a"}, {"-race"}, {"-trimpath"}, {"-tags", K::kPattern}, {"-p", K::kNumber},
    {"-mod", K::kWord, kGoMod}, {"-modcacherw"}, {"-buildvcs", K::kWord, kGoBool}, {"-cover"},
};
constexpr OptionRule kGoBuildOwn[] = {{"-o", K::kPath}};
constexpr OptionRule kGoTestOwn[] = {
    {"-run", K::kPattern}, {"-skip", K::kPattern}, {"-count", K::kNumber}, {"-short"},
    {"-timeout", K::kPattern}, {"-bench", K::kPattern}, {"-benchtime", K::kPattern}, {"-benchmem"},
    {"-json"}, {"-failfast"}, {"-parallel", K::kNumber}, {"-cpu", K::kPattern},
    {"-list", K::kPattern}, {"-vet", K::kPattern}, {"-covermode", K::kPattern},
    {"-shuffle", K::kPattern},
};
constexpr OptionRule kGoVetOwn[] = {{"-json"}};
constexpr OptionRule kGoListOwn[] = {
    {"-m"}, {"-json"}, {"-f", K::kPattern}, {"-deps"}, {"-e"}, {"-find"}, {"-test"},
};
constexpr auto kGoBuild = Join(kGoBuildFlags, kGoBuildOwn);
constexpr auto kGoTest = Join(kGoBuildFlags, kGoTestOwn);
constexpr auto kGoVet = Join(kGoBuildFlags, kGoVetOwn);
constexpr auto kGoList = Join(kGoBuildFlags, kGoListOwn);
constexpr CommandForm kGo[] = {
    {"build", WordOptions(kGoBuild)}, {"test", WordOptions(kGoTest)}, {"vet", WordOptions(kGoVet)},
    {"list", WordOptions(kGoList)},
};
constexpr Words kDotnetVerbosity = {"q", "quiet", "m", "minimal", "n", "normal", "d", "detailed",
                                    "diag", "diagnostic"};
constexpr OptionRule kDotnet[] = {
    {"-c", K::kPattern}, {"--configuration", K::kPattern}, {"-f", K::kPattern},
    {"--framework", K::kPattern}, {"--no-restore"}, {"--no-build"}, {"--no-dependencies"},
    {"--nologo"}, {"-v", K::kWord, kDotnetVerbosity}, {"--verbosity", K::kWord, kDotnetVerbosity},
    {"--filter", K::kPattern}, {"--list-tests"}, {"--blame"},
};
constexpr CommandForm kDotnetForms[] = {
    {"build", WordOptions(kDotnet)},
    {"test", WordOptions(kDotnet)},
};
constexpr Words kMavenGoals = {"validate", "compile", "test-compile", "test", "package", "verify"};
constexpr OptionRule kMaven[] = {
    {"-q"}, {"--quiet"}, {"-B"}, {"--batch-mode"}, {"-o"}, {"--offline"}, {"-e"}, {"--errors"},
    {"-X"}, {"--debug"}, {"-pl", K::kPattern}, {"--projects", K::kPattern}, {"-am"},
    {"--also-make"}, {"-T", K::kPattern}, {"--threads", K::kPattern}, {"-ntp"},
    {"--no-transfer-progress"}, {"-fae"}, {"--fail-at-end"}, {"-ff"}, {"--fail-fast"},
    {"-DskipTests"}, {"-Dmaven.test.skip=true"},
};
constexpr CommandForm kMavenForms[] = {
    {"", {kMaven, OptionSyntax::kWords, false, true, false, kMavenGoals}},
};
constexpr Words kGradleTasks = {"build", "test", "check", "assemble"};
constexpr Words kGradleConsole = {"plain", "auto", "rich", "verbose"};
constexpr OptionRule kGradle[] = {
    {"-q"}, {"--quiet"}, {"-i"}, {"--info"}, {"--offline"}, {"-s"}, {"--stacktrace"},
    {"--no-daemon"}, {"--continue"}, {"--parallel"}, {"--console", K::kWord, kGradleConsole},
    {"-x", K::kPattern}, {"--exclude-task", K::kPattern}, {"--tests", K::kPattern},
};
constexpr CommandForm kGradleForms[] = {
    {"", {kGradle, OptionSyntax::kWords, false, true, false, kGradleTasks}},
};
// A package manager's own options are its configuration (`--script-shell`
// among them), and what follows `--` goes to the script: only these pass.
constexpr OptionRule kPackageManager[] = {
    {"-s"}, {"--silent"}, {"--if-present"}, {"--json"}, {"--long"}, {"--all"},
    {"--depth", K::kNumber},
};
constexpr CommandRules kPackageManagerRules = {kPackageManager, OptionSyntax::kWords, false, false};
constexpr CommandForm kNpm[] = {
    {"test", kPackageManagerRules}, {"t", kPackageManagerRules}, {"run", kPackageManagerRules},
    {"run-script", kPackageManagerRules}, {"ls", kPackageManagerRules},
    {"list", kPackageManagerRules}, {"outdated", kPackageManagerRules},
};
constexpr CommandForm kPnpm[] = {
    {"test", kPackageManagerRules}, {"t", kPackageManagerRules}, {"run", kPackageManagerRules},
    {"ls", kPackageManagerRules}, {"list", kPackageManagerRules},
    {"outdated", kPackageManagerRules},
};
constexpr CommandForm kYarn[] = {
    {"test", kPackageManagerRules}, {"run", kPackageManagerRules}, {"list", kPackageManagerRules},
    {"outdated", kPackageManagerRules}, {"why", kPackageManagerRules},
};

// --- Compilers ---

constexpr OptionRule kTsc[] = {
    {"--noEmit"}, {"-p", K::kPath}, {"--project", K::kPath}, {"--pretty"}, {"--strict"},
    {"--skipLibCheck"}, {"--listFiles"}, {"--listFilesOnly"}, {"--extendedDiagnostics"},
    {"--diagnostics"}, {"--noErrorTruncation"}, {"--showConfig"}, {"--target", K::kPattern},
    {"--version"}, {"-v"},
};
constexpr OptionRule kCc[] = {
    {"-c"}, {"-o", K::kPath}, {"-g"}, {"-Wall"}, {"-Wextra"}, {"-Werror"}, {"-Wpedantic"},
    {"-pedantic"}, {"-fsyntax-only"}, {"-O0"}, {"-O1"}, {"-O2"}, {"-O3"}, {"-Os"}, {"-Og"},
    {"-std", K::kPattern}, {"-I", K::kPath}, {"-D", K::kPattern}, {"-l", K::kPattern}, {"-pthread"},
    {"-fPIC"}, {"--version"},
};

// --- Test runners ---

constexpr Words kPytestTraceback = {"auto", "long", "short", "line", "native", "no"};
constexpr OptionRule kPytest[] = {
    {"-x"}, {"--exitfirst"}, {"-q"}, {"--quiet"}, {"-v"}, {"--verbose"}, {"-s"}, {"-l"},
    {"--showlocals"}, {"-k", K::kPattern}, {"-m", K::kPattern},
    {"--tb", K::kWord, kPytestTraceback}, {"--maxfail", K::kNumber}, {"--lf"}, {"--last-failed"},
    {"--ff"}, {"--failed-first"}, {"--co"}, {"--collect-only"}, {"-r", K::kPattern},
    {"--no-header"}, {"--no-summary"}, {"--durations", K::kNumber}, {"-n", K::kPattern},
    {"--disable-warnings"}, {"--strict-markers"}, {"--color", K::kWord, kColor},
};
constexpr OptionRule kUnittest[] = {
    {"-v"}, {"--verbose"}, {"-q"}, {"--quiet"}, {"-f"}, {"--failfast"}, {"-b"}, {"--buffer"},
    {"-k", K::kPattern}, {"--locals"},
};
constexpr Words kMypyFollowImports = {"normal", "silent", "skip", "error"};
constexpr OptionRule kMypy[] = {
    {"--strict"}, {"--ignore-missing-imports"}, {"--no-error-summary"}, {"--pretty"},
    {"--show-error-codes"}, {"--show-column-numbers"},
    {"--follow-imports", K::kWord, kMypyFollowImports}, {"-p", K::kPattern},
    {"--package", K::kPattern}, {"-m", K::kPattern}, {"--module", K::kPattern},
    {"--python-version", K::kPattern}, {"--no-incremental"}, {"--check-untyped-defs"},
    {"--disallow-untyped-defs"}, {"--warn-unused-ignores"}, {"--no-color-output"},
    {"--explicit-package-bases"}, {"--namespace-packages"},
};
constexpr CommandForm kPytestForms[] = {{"", Getopt(kPytest)}};
constexpr CommandForm kPython[] = {
    {"-m pytest", Getopt(kPytest)}, {"-m unittest", Getopt(kUnittest)}, {"-m mypy", Getopt(kMypy)},
};
constexpr OptionRule kJest[] = {
    {"--ci"}, {"-t", K::kPattern}, {"--testNamePattern", K::kPattern}, {"-i"}, {"--runInBand"},
    {"--silent"}, {"--verbose"}, {"--bail"}, {"--passWithNoTests"}, {"--listTests"}, {"--coverage"},
    {"--watchAll=false"}, {"--watch=false"}, {"--detectOpenHandles"}, {"--forceExit"},
    {"--maxWorkers", K::kPattern}, {"--testPathPattern", K::kPattern}, {"--onlyChanged"}, {"-o"},
    {"--no-cache"}, {"--json"},
};
constexpr OptionRule kVitest[] = {
    {"--run"}, {"-t", K::kPattern}, {"--testNamePattern", K::kPattern}, {"--reporter", K::kPattern},
    {"--coverage"}, {"--silent"}, {"--passWithNoTests"}, {"--bail", K::kNumber}, {"--no-color"},
};
constexpr OptionRule kMocha[] = {
    {"-R", K::kPattern}, {"--reporter", K::kPattern}, {"-g", K::kPattern}, {"--grep", K::kPattern},
    {"-t", K::kNumber}, {"--timeout", K::kNumber}, {"-b"}, {"--bail"}, {"--recursive"}, {"--exit"},
};

// --- Linters ---

constexpr Words kEslintFormats = {"stylish", "json", "compact", "unix", "tap", "junit"};
constexpr OptionRule kEslint[] = {
    {"--ext", K::kPattern}, {"--max-warnings", K::kNumber}, {"-f", K::kWord, kEslintFormats},
    {"--format", K::kWord, kEslintFormats}, {"--quiet"}, {"--cache"},
    {"--report-unused-disable-directives"}, {"--no-error-on-unmatched-pattern"}, {"--color"},
    {"--no-color"}, {"--no-warn-ignored"},
};
constexpr OptionRule kPrettier[] = {{"--check"}, {"-c"}, {"--list-different"}, {"-l"}};
constexpr Words kPylintFormats = {"text", "parseable", "colorized", "json", "msvs"};
constexpr Words kYesNo = {"y", "n", "yes", "no"};
constexpr OptionRule kPylint[] = {
    {"--disable", K::kPattern}, {"--enable", K::kPattern}, {"-E"}, {"--errors-only"},
    {"--output-format", K::kWord, kPylintFormats}, {"-j", K::kNumber}, {"--jobs", K::kNumber},
    {"--score", K::kWord, kYesNo}, {"--reports", K::kWord, kYesNo},
    {"--recursive", K::kWord, kYesNo},
};
constexpr OptionRule kFlake8[] = {
    {"--max-line-length", K::kNumber}, {"--select", K::kPattern}, {"--ignore", K::kPattern},
    {"--extend-ignore", K::kPattern}, {"--extend-select", K::kPattern}, {"--count"},
    {"--statistics"}, {"--show-source"}, {"--exclude", K::kPattern},
    {"--max-complexity", K::kNumber}, {"-q"}, {"--quiet"},
};
constexpr Words kRuffFormats = {"concise", "full", "json", "json-lines", "junit", "grouped",
                                "github", "gitlab", "pylint", "rdjson", "azure", "sarif"};
constexpr OptionRule kRuffCheck[] = {
    {"--select", K::kPattern}, {"--ignore", K::kPattern}, {"--extend-select", K::kPattern},
    {"--statistics"}, {"--output-format", K::kWord, kRuffFormats}, {"-q"}, {"--quiet"},
    {"--no-cache"}, {"--exit-zero"}, {"--show-fixes"}, {"--target-version", K::kPattern},
    {"--line-length", K::kNumber}, {"--preview"},
};
constexpr CommandForm kRuff[] = {{"check", WordOptions(kRuffCheck)}};
constexpr Words kRubocopFormats = {"progress", "simple", "clang", "emacs", "json", "offenses",
                                   "worst", "files", "quiet", "pacman", "github", "tap"};
constexpr OptionRule kRubocop[] = {
    {"-f", K::kWord, kRubocopFormats}, {"--format", K::kWord, kRubocopFormats},
    {"--only", K::kPattern}, {"--except", K::kPattern}, {"-D"}, {"--display-cop-names"}, {"-P"},
    {"--parallel"}, {"-E"}, {"--extra-details"}, {"-S"}, {"--display-style-guide"}, {"--no-color"},
};
constexpr OptionRule kGolangciRun[] = {
    {"--timeout", K::kPattern}, {"-E", K::kPattern}, {"--enable", K::kPattern}, {"-D", K::kPattern},
    {"--disable", K::kPattern}, {"--new-from-rev", K::kPattern}, {"--new"}, {"-v"}, {"--verbose"},
};
constexpr CommandForm kGolangci[] = {{"run", Getopt(kGolangciRun)}};
constexpr Words kShellcheckSeverity = {"error", "warning", "info", "style"};
constexpr Words kShellcheckFormats = {"checkstyle", "diff", "gcc", "json", "json1", "quiet", "tty"};
constexpr Words kShellcheckShells = {"sh", "bash", "dash", "ksh", "busybox"};
constexpr OptionRule kShellcheck[] = {
    {"-S", K::kWord, kShellcheckSeverity}, {"--severity", K::kWord, kShellcheckSeverity},
    {"-f", K::kWord, kShellcheckFormats}, {"--format", K::kWord, kShellcheckFormats},
    {"-e", K::kPattern}, {"--exclude", K::kPattern}, {"-s", K::kWord, kShellcheckShells},
    {"--shell", K::kWord, kShellcheckShells}, {"-a"}, {"--check-sourced"}, {"-o", K::kPattern},
    {"--enable", K::kPattern},
};

// --- Containers and clusters: reading subcommands only ---

constexpr OptionRule kDockerPs[] = {
    {"-a"}, {"--all"}, {"-q"}, {"--quiet"}, {"-n", K::kNumber}, {"--last", K::kNumber}, {"-l"},
    {"--latest"}, {"--no-trunc"}, {"-s"}, {"--size"}, {"--format", K::kPattern},
    {"-f", K::kPattern}, {"--filter", K::kPattern},
};
constexpr OptionRule kDockerLogs[] = {
    {"--tail", K::kPattern}, {"-n", K::kPattern}, {"--since", K::kPattern},
    {"--until", K::kPattern}, {"-t"}, {"--timestamps"}, {"--details"},
};
constexpr OptionRule kDockerImages[] = {
    {"-a"}, {"--all"}, {"-q"}, {"--quiet"}, {"--no-trunc"}, {"--digests"},
    {"--format", K::kPattern}, {"-f", K::kPattern}, {"--filter", K::kPattern},
};
constexpr OptionRule kDockerInspect[] = {
    {"-f", K::kPattern}, {"--format", K::kPattern}, {"--type", K::kPattern}, {"-s"}, {"--size"},
};
constexpr OptionRule kDockerFormat[] = {{"-f", K::kPattern}, {"--format", K::kPattern}};
constexpr CommandForm kDocker[] = {
    {"ps", Getopt(kDockerPs)}, {"logs", Getopt(kDockerLogs)}, {"images", Getopt(kDockerImages)},
    {"inspect", Getopt(kDockerInspect)}, {"version", Getopt(kDockerFormat)},
    {"info", Getopt(kDockerFormat)},
};
constexpr Words kKubectlOutput = {"wide", "json", "yaml", "name"};
// What every listed kubectl subcommand takes: where to look.
constexpr OptionRule kKubectlCommon[] = {
    {"-n", K::kPattern}, {"--namespace", K::kPattern}, {"-A"}, {"--all-namespaces"},
    {"--context", K::kPattern}, {"--request-timeout", K::kPattern},
};
constexpr OptionRule kKubectlGetOwn[] = {
    {"-o", K::kWord, kKubectlOutput}, {"--output", K::kWord, kKubectlOutput}, {"-l", K::kPattern},
    {"--selector", K::kPattern}, {"--field-selector", K::kPattern}, {"--show-labels"},
    {"--sort-by", K::kPattern}, {"--no-headers"}, {"-L", K::kPattern},
    {"--label-columns", K::kPattern}, {"--show-kind"}, {"--chunk-size", K::kNumber},
};
constexpr OptionRule kKubectlDescribeOwn[] = {
    {"-l", K::kPattern}, {"--selector", K::kPattern}, {"--show-events"},
};
constexpr OptionRule kKubectlLogsOwn[] = {
    {"--tail", K::kNumber}, {"--since", K::kPattern}, {"-c", K::kPattern},
    {"--container", K::kPattern}, {"-p"}, {"--previous"}, {"--timestamps"}, {"--all-containers"},
    {"-l", K::kPattern}, {"--selector", K::kPattern}, {"--prefix"},
};
constexpr OptionRule kKubectlTopOwn[] = {
    {"--containers"}, {"--sort-by", K::kPattern}, {"-l", K::kPattern}, {"--selector", K::kPattern},
    {"--no-headers"},
};
constexpr OptionRule kKubectlOtherOwn[] = {
    {"-o", K::kWord, kKubectlOutput}, {"--output", K::kWord, kKubectlOutput}, {"--client"},
    {"--recursive"}, {"--api-group", K::kPattern}, {"--namespaced"},
};
constexpr auto kKubectlGet = Join(kKubectlCommon, kKubectlGetOwn);
constexpr auto kKubectlDescribe = Join(kKubectlCommon, kKubectlDescribeOwn);
constexpr auto kKubectlLogs = Join(kKubectlCommon, kKubectlLogsOwn);
constexpr auto kKubectlTop = Join(kKubectlCommon, kKubectlTopOwn);
constexpr auto kKubectlOther = Join(kKubectlCommon, kKubectlOtherOwn);
constexpr CommandForm kKubectl[] = {
    {"get", Getopt(kKubectlGet)}, {"describe", Getopt(kKubectlDescribe)},
    {"logs", Getopt(kKubectlLogs)}, {"top", Getopt(kKubectlTop)},
    {"version", Getopt(kKubectlOther)}, {"explain", Getopt(kKubectlOther)},
    {"api-resources", Getopt(kKubectlOther)}, {"api-versions", Getopt(kKubectlOther)},
};

// Forms of programs without subcommands.
constexpr CommandForm kLsForms[] = {{"", Getopt(kLs)}};
constexpr CommandForm kTreeForms[] = {{"", Getopt(kTree)}};
constexpr CommandForm kFindForms[] = {{"", WordOptions(kFind)}};
constexpr CommandForm kFdForms[] = {{"", Getopt(kFd)}};
constexpr CommandForm kDuForms[] = {{"", Getopt(kDu)}};
constexpr CommandForm kDfForms[] = {{"", Getopt(kDf)}};
constexpr CommandForm kPsForms[] = {{"", Getopt(kPs)}};
constexpr CommandForm kStatForms[] = {{"", Getopt(kStat)}};
constexpr CommandForm kFileForms[] = {{"", Getopt(kFile)}};
constexpr CommandForm kCatForms[] = {{"", Getopt(kCat)}};
constexpr CommandForm kHeadForms[] = {{"", {kHead, OptionSyntax::kGetopt, /*counts=*/true}}};
constexpr CommandForm kWcForms[] = {{"", Getopt(kWc)}};
constexpr CommandForm kGrepForms[] = {{"", {kGrep, OptionSyntax::kGetopt, /*counts=*/true}}};
constexpr CommandForm kRgForms[] = {{"", Getopt(kRg)}};
constexpr CommandForm kDiffForms[] = {{"", Getopt(kDiff)}};
constexpr CommandForm kCmpForms[] = {{"", Getopt(kCmp)}};
constexpr CommandForm kSortForms[] = {{"", Getopt(kSort)}};
constexpr CommandForm kMakeForms[] = {
    {"", {kMake, OptionSyntax::kGetopt, false, true, /*assignments=*/true}},
};
constexpr CommandForm kCmake[] = {
    {"--build", {kCmakeBuild, OptionSyntax::kWords, false, /*double_dash=*/false}},
};
constexpr CommandForm kCtestForms[] = {{"", WordOptions(kCtest)}};
constexpr CommandForm kNinjaForms[] = {{"", Getopt(kNinja)}};
constexpr CommandForm kTscForms[] = {{"", WordOptions(kTsc)}};
constexpr CommandForm kCcForms[] = {{"", WordOptions(kCc)}};
constexpr CommandForm kJestForms[] = {{"", WordOptions(kJest)}};
constexpr CommandForm kVitestForms[] = {{"", WordOptions(kVitest)}};
constexpr CommandForm kMochaForms[] = {{"", WordOptions(kMocha)}};
constexpr CommandForm kEslintForms[] = {{"", WordOptions(kEslint)}};
constexpr CommandForm kPrettierForms[] = {{"", WordOptions(kPrettier)}};
constexpr CommandForm kMypyForms[] = {{"", Getopt(kMypy)}};
constexpr CommandForm kPylintForms[] = {{"", WordOptions(kPylint)}};
constexpr CommandForm kFlake8Forms[] = {{"", WordOptions(kFlake8)}};
constexpr CommandForm kRubocopForms[] = {{"", Getopt(kRubocop)}};
constexpr CommandForm kShellcheckForms[] = {{"", Getopt(kShellcheck)}};

constexpr WrappedProgram kTable[] = {
    // Version control: reading subcommands only.
    {"git", kGit},
    // Reading and listing.
    {"ls", kLsForms},
    {"tree", kTreeForms},
    {"find", kFindForms},
    {"fd", kFdForms},
    {"fdfind", kFdForms},
    {"du", kDuForms},
    {"df", kDfForms},
    {"ps", kPsForms},
    {"stat", kStatForms},
    {"file", kFileForms},
    {"cat", kCatForms},
    {"head", kHeadForms},
    {"tail", kHeadForms},
    {"wc", kWcForms},
    {"grep", kGrepForms},
    {"egrep", kGrepForms},
    {"fgrep", kGrepForms},
    {"rg", kRgForms},
    {"diff", kDiffForms},
    {"cmp", kCmpForms},
    {"sort", kSortForms},
    // Builds.
    {"make", kMakeForms},
    {"cmake", kCmake},
    {"ctest", kCtestForms},
    {"ninja", kNinjaForms},
    {"cargo", kCargoForms},
    {"go", kGo},
    {"dotnet", kDotnetForms},
    {"mvn", kMavenForms},
    {"gradle", kGradleForms},
    {"npm", kNpm},
    {"pnpm", kPnpm},
    {"yarn", kYarn},
    // Compilers.
    {"tsc", kTscForms},
    {"gcc", kCcForms},
    {"g++", kCcForms},
    {"cc", kCcForms},
    {"c++", kCcForms},
    {"clang", kCcForms},
    {"clang++", kCcForms},
    // Test runners.
    {"pytest", kPytestForms},
    {"python", kPython},
    {"python3", kPython},
    {"jest", kJestForms},
    {"vitest", kVitestForms},
    {"mocha", kMochaForms},
    // Linters.
    {"eslint", kEslintForms},
    {"prettier", kPrettierForms},
    {"mypy", kMypyForms},
    {"pylint", kPylintForms},
    {"flake8", kFlake8Forms},
    {"ruff", kRuff},
    {"rubocop", kRubocopForms},
    {"golangci-lint", kGolangci},
    {"shellcheck", kShellcheckForms},
    // Containers and clusters: reading subcommands only.
    {"docker", kDocker},
    {"kubectl", kKubectl},
};

// clang-format on

}  // namespace

const WrappedProgram* FindWrappedProgram(std::string_view program) {
  for (const WrappedProgram& entry : kTable) {
    if (entry.name == program) return &entry;
  }
  return nullptr;
}

}  // namespace drov::infrastructure::rewrite
