/*
 * Checks how the repository builds its filter list from the built-in table, the user's filter
 * directory and a project's filter directory. The fixture writes real files below a temporary
 * directory and reads them through the real file system, while fakes answer where the project root
 * is and which files are trusted. A test sets up files and fakes first and then asks a repository,
 * because a repository reads its files once and keeps the list. The detector's call count shows
 * how often a list was built, and the trust store's notes show what was asked.
 */
#include "infrastructure/filters/file_system_filter_repository.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/sha256.h"
#include "infrastructure/filters/built_in_filters.h"
#include "infrastructure/system/system_file_system.h"
#include "test_support.h"

namespace drov::infrastructure::filters {
namespace {

using domain::filters::CompiledFilterDefinition;
using domain::filters::FilterScope;
using drov::testing::TempDir;

// Answers with a preset root, or throws when raise is set. The counter is mutable because Detect
// is const, and atomic because one test calls the repository from several threads.
class FakeDetector : public application::ports::IProjectRootDetector {
 public:
  std::optional<std::string> root;
  bool raise = false;
  mutable std::atomic<int> calls{0};

  std::optional<std::string> Detect(const std::string&) const override {
    ++calls;
    if (raise) {
      throw std::filesystem::filesystem_error("cannot list",
                                              std::make_error_code(std::errc::permission_denied));
    }
    return root;
  }
};

/// Trusts exactly the (root, file, hash) triples it was given and notes
/// every question.
class FakeTrustStore : public application::ports::ITrustStore {
 public:
  using Key = std::tuple<std::string, std::string, std::string>;
  std::set<Key> trusted;
  mutable std::vector<Key> asked;

  bool IsTrusted(const std::string& root, const std::string& file,
                 const std::string& hash) const override {
    asked.emplace_back(root, file, hash);
    return trusted.count({root, file, hash}) > 0;
  }
  // Reports success but records nothing; tests put their triples straight into trusted.
  common::Result<common::Unit> Grant(const domain::filters::TrustRecord&,
                                     std::stop_token) const override {
    return common::Result<common::Unit>::Ok(common::Unit{});
  }
  std::vector<domain::filters::TrustRecord> GetAll(std::stop_token) const override { return {}; }
};

// Builds a valid definition for the executable "tool". The extra text lands between two members,
// so it must bring its own leading comma, as in ,"scope":"ProjectLocal".
std::string FilterJson(const std::string& id, const std::string& extra = "") {
  return "{\"id\":\"" + id + "\",\"appliesTo\":[\"tool\"]" + extra +
         ",\"stages\":[{\"kind\":\"Replace\",\"pattern\":\"a\",\"replacement\":\"b\"}]}";
}

// The fake store compares hashes as plain strings, so the letter case must be the one the
// repository uses when it asks.
std::string UpperSha(const std::string& bytes) { return common::Sha256Hex(bytes, /*upper=*/true); }

class FileSystemFilterRepositoryTest : public ::testing::Test {
 protected:
  std::filesystem::path Home() const { return temp_.path() / "home"; }
  // Root and ProjectFile make up the trust keys, so their strings must match exactly what the
  // repository passes to IsTrusted; a different spelling of the same path would count as
  // untrusted.
  std::string Root() const { return (temp_.path() / "proj").string(); }
  std::string ProjectFile(const std::string& name) const {
    return Root() + "/.drov/filters/" + name;
  }
  std::filesystem::path WriteUser(const std::string& name, const std::string& content) const {
    return temp_.Write("home/.config/drov/filters/" + name, content);
  }
  std::filesystem::path WriteProject(const std::string& name, const std::string& content) const {
    return temp_.Write("proj/.drov/filters/" + name, content);
  }

  // Each call gives a new repository that has read nothing yet, which is how a test plays the next
  // process. All of them share the fixture's fakes, so call counts and questions add up across
  // repositories.
  FileSystemFilterRepository Repository() const {
    return FileSystemFilterRepository(trust_, detector_, files_, Home().string(),
                                      temp_.path().string());
  }

  /// The filters after the built-in ones, as "id/scope".
  static std::vector<std::string> Added(const std::vector<CompiledFilterDefinition>& all) {
    // Also checks, for each caller, that the built-in rows come first, in table order and with
    // their own scope.
    const auto& built_in = BuiltInFilters::All();
    EXPECT_GE(all.size(), built_in.size());
    // EXPECT_GE does not stop the test, so the loop is bounded by both sizes and can't read past a
    // list that came out too short.
    for (std::size_t i = 0; i < built_in.size() && i < all.size(); ++i) {
      EXPECT_EQ(all[i].id, built_in[i].id);
      EXPECT_EQ(all[i].scope, FilterScope::kBuiltIn);
    }
    std::vector<std::string> added;
    for (std::size_t i = built_in.size(); i < all.size(); ++i) {
      added.push_back(all[i].id + "/" +
                      std::string(domain::filters::FilterScopeName(all[i].scope).value_or("?")));
    }
    return added;
  }

  TempDir temp_;
  FakeDetector detector_;
  FakeTrustStore trust_;
  system::SystemFileSystem files_;
};

TEST_F(FileSystemFilterRepositoryTest, WithoutFilterFilesTheListIsTheBuiltInTable) {
  auto repository = Repository();
  // The number is fixed here, so adding or removing a built-in filter means changing it too.
  EXPECT_EQ(repository.GetAll().size(), 67u);
  EXPECT_TRUE(Added(repository.GetAll()).empty());
  // GetAll ran twice, but only the first call looked for the project root.
  EXPECT_EQ(detector_.calls, 1);
}

// A wrapped command asks only for its executable's filters; they must be
// exactly the whole list's, in its order, built-in rows and files alike.
TEST_F(FileSystemFilterRepositoryTest, FiltersOfOneExecutableAreTheWholeListsOnes) {
  WriteUser("a-tool.json", FilterJson("for-tool"));
  // This definition has no appliesTo list, unlike those from FilterJson, so both forms are
  // compared.
  WriteUser("b-every.json",
            "{\"id\":\"every\",\"stages\":[{\"kind\":\"Replace\",\"pattern\":\"a\"}]}");
  // Two repositories are used so that one is first asked through GetForExecutable and the other
  // through GetAll.
  auto repository = Repository();
  auto whole = Repository();
  for (const char* executable : {"true", "git", "pnpm", "python3", "tool", "docker", ""}) {
    std::vector<std::string> expected;
    for (const CompiledFilterDefinition& filter : whole.GetAll()) {
      if (filter.AppliesTo(executable)) expected.push_back(filter.id);
    }
    std::vector<std::string> got;
    for (const CompiledFilterDefinition* filter : repository.GetForExecutable(executable)) {
      got.push_back(filter->id);
    }
    EXPECT_EQ(got, expected) << "executable '" << executable << "'";
  }
  // The files are read once, whichever list asks first.
  const int walks = detector_.calls;
  repository.GetAll();
  EXPECT_EQ(detector_.calls, walks);
  EXPECT_EQ(walks, 2);  // one for each repository
}

TEST_F(FileSystemFilterRepositoryTest, UserFilesJoinAsUserFiltersAndBrokenOnesAreSkipped) {
  // The file claims ProjectLocal but is expected as UserGlobal: the scope comes from the directory
  // it was found in, not from its content.
  WriteUser("mine.json", FilterJson("mine", ",\"scope\":\"ProjectLocal\""));
  WriteUser("null.json", "null");
  WriteUser("broken.json", "{\"id\":");
  WriteUser("empty.json", "");
  WriteUser("trailing-comma.json", "{\"id\":\"x\",}");
  WriteUser("bad-regex.json",
            "{\"id\":\"bad\",\"stages\":[{\"kind\":\"Replace\",\"pattern\":\"(unclosed\"}]}");
  // This file and the nested one hold valid definitions, so only the extension and the
  // subdirectory keep them out.
  WriteUser("notes.txt", FilterJson("txt"));
  WriteUser("nested/deep.json", FilterJson("deep"));
  // A leading UTF-8 byte order mark must not make a valid file count as broken.
  temp_.Write("home/.config/drov/filters/bom.json", "\xEF\xBB\xBF" + FilterJson("bom"));

  std::vector<std::string> added = Added(Repository().GetAll());
  // Sorting keeps the order in which the files were read out of the comparison.
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, (std::vector<std::string>{"bom/UserGlobal", "mine/UserGlobal"}));
}

TEST_F(FileSystemFilterRepositoryTest, ProjectFilesCountOnlyWhenTrustedForTheirCurrentBytes) {
  detector_.root = Root();
  WriteUser("user.json", FilterJson("user"));
  const std::string trusted_bytes = FilterJson("trusted");
  WriteProject("trusted.json", trusted_bytes);
  WriteProject("stranger.json", FilterJson("stranger"));
  // Only one of the two project files gets a triple, so the stranger has to be asked about and
  // then left out.
  trust_.trusted.insert({Root(), ProjectFile("trusted.json"), UpperSha(trusted_bytes)});

  EXPECT_EQ(Added(Repository().GetAll()),
            (std::vector<std::string>{"user/UserGlobal", "trusted/ProjectLocal"}));
  // Each project file is asked about with the hash of the bytes it was read from.
  std::set<FakeTrustStore::Key> asked(trust_.asked.begin(), trust_.asked.end());
  EXPECT_EQ(asked.count({Root(), ProjectFile("trusted.json"), UpperSha(trusted_bytes)}), 1u);
  EXPECT_EQ(asked.count({Root(), ProjectFile("stranger.json"), UpperSha(FilterJson("stranger"))}),
            1u);

  // One byte changed: the next process leaves the file out.
  std::string edited = trusted_bytes;
  // The first quoted "a" is the stage's pattern, and + 1 steps over the quote to the letter. The
  // JSON stays valid and just as long, so only the changed hash can exclude the file.
  edited[edited.find("\"a\"") + 1] = 'c';
  WriteProject("trusted.json", edited);
  EXPECT_EQ(Added(Repository().GetAll()), std::vector<std::string>{"user/UserGlobal"});
}

// A filter file that is no regular file of sane size is skipped, and so is a
// project's that a link takes outside the project, even when trusted.
TEST_F(FileSystemFilterRepositoryTest, FilesThatAreNoSaneRegularFileAreSkipped) {
  namespace fs = std::filesystem;
  detector_.root = Root();
  TempDir outside;
  const std::string far_bytes = FilterJson("far");
  const fs::path far = outside.Write("far.json", far_bytes);
  // These good files must survive next to the bad ones. They are written first because that also
  // creates the directories the links and pipes go into.
  WriteUser("user.json", FilterJson("user"));
  WriteProject("project.json", FilterJson("project"));
  trust_.trusted.insert({Root(), ProjectFile("project.json"), UpperSha(FilterJson("project"))});
  // The linked file is trusted under its project path and real hash, so a missing trust record
  // can't be the reason it is skipped.
  trust_.trusted.insert({Root(), ProjectFile("far.json"), UpperSha(far_bytes)});
  for (const fs::path& directory :
       {Home() / ".config" / "drov" / "filters", fs::path(Root()) / ".drov" / "filters"}) {
    // Reading this to its end would never finish, and opening a pipe without a writer blocks, so a
    // missing check shows up as a hanging test.
    fs::create_symlink("/dev/zero", directory / "zero.json");
    ASSERT_EQ(::mkfifo((directory / "fifo.json").c_str(), 0600), 0);
    // Valid JSON followed by 2 MiB of spaces (2 << 20 = 2,097,152 bytes), so the size alone rules
    // it out.
    std::ofstream(directory / "big.json") << FilterJson("big") << std::string(2u << 20, ' ');
  }
  fs::create_symlink(far, ProjectFile("far.json"));

  std::vector<std::string> added = Added(Repository().GetAll());
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, (std::vector<std::string>{"project/ProjectLocal", "user/UserGlobal"}));
}

TEST_F(FileSystemFilterRepositoryTest, AProjectFilterDirectoryLinkedOutsideIsNotLoaded) {
  namespace fs = std::filesystem;
  detector_.root = Root();
  TempDir outside;
  const std::string bytes = FilterJson("far");
  outside.Write("filters/far.json", bytes);
  // Only the parent is created, because the filters directory itself has to be the link. The file
  // behind it is regular and trusted, which leaves its location as the reason to skip it.
  fs::create_directories(fs::path(Root()) / ".drov");
  fs::create_directory_symlink(outside.path() / "filters", fs::path(Root()) / ".drov" / "filters");
  trust_.trusted.insert({Root(), ProjectFile("far.json"), UpperSha(bytes)});

  EXPECT_TRUE(Added(Repository().GetAll()).empty());
}

TEST_F(FileSystemFilterRepositoryTest, AProjectRootThatCannotBeFoundLeavesProjectFiltersOut) {
  detector_.raise = true;
  WriteUser("user.json", FilterJson("user"));
  EXPECT_EQ(Added(Repository().GetAll()), std::vector<std::string>{"user/UserGlobal"});
  // Without a root there are no project files to ask about, while the user's filters still load.
  EXPECT_TRUE(trust_.asked.empty());
}

TEST_F(FileSystemFilterRepositoryTest, GetByIdPrefersTheFirstFilterWithThatExactId) {
  // A user file that reuses a built-in id does not replace the built-in filter. Both stay in the
  // list, and the built-in one is found first unless a scope is given.
  WriteUser("shadow.json", FilterJson("git-status"));
  auto repository = Repository();

  const CompiledFilterDefinition* any = repository.GetById("git-status", std::nullopt);
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(any->scope, FilterScope::kBuiltIn);
  const CompiledFilterDefinition* user = repository.GetById("git-status", FilterScope::kUserGlobal);
  ASSERT_NE(user, nullptr);
  // The built-in filter has the same id, so the executable list from FilterJson shows that the
  // user's file was found.
  EXPECT_EQ(user->applies_to, std::vector<std::string>{"tool"});
  EXPECT_EQ(repository.GetById("Git-Status", std::nullopt), nullptr);
  EXPECT_EQ(repository.GetById("git-status", FilterScope::kProjectLocal), nullptr);
}

TEST_F(FileSystemFilterRepositoryTest, ConcurrentFirstCallersShareOneBuild) {
  auto repository = Repository();
  const std::vector<CompiledFilterDefinition>* seen[4] = {};
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    // Each thread writes its own array element, so no lock is needed. The captured reference names
    // that element and stays valid after the loop step ends.
    threads.emplace_back([&repository, &slot] { slot = &repository.GetAll(); });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(detector_.calls, 1);
  // Equal addresses show that the callers got the same list, not equal copies. Reading the slots
  // is fine only after the joins.
  for (const auto* list : seen) EXPECT_EQ(list, seen[0]);
}

}  // namespace
}  // namespace drov::infrastructure::filters
